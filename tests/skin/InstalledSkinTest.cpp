// The skin and sounds that the build installs, read back through the toolkit as the windows
// read them.
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <cctype>
#include <string>
#include <cstring>

#include "platform/core/Text.h"
#include "platform/files/File.h"
#include "platform/sound/Sound.h"
#include "skin/PackIndex.h"
#include "skin/SkinConfig.h"
#include "skin/SkinImages.h"
#include "skin/SoundCues.h"
#include "tests/support/TempDevice.h"

namespace {

using testing_support::TempDevice;

// The four names are keys handed to CSkinConfig::SkinPath to get file paths. The mask pair is read
// only when maskData is set, and the height is always checked.
struct PackImage {
  const char16_t* data;
  const char16_t* index;
  const char16_t* maskData;  // null: the image has no mask
  const char16_t* maskIndex;
  std::uint32_t number;
  int width;  // 0: any
  int height;
};

class InstalledSkin : public ::testing::TestWithParam<PackImage> {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no case runs without the
  // environment variable.
  void SetUp() override { ASSERT_NE(std::getenv("VELNOR_BIN"), nullptr); }
  TempDevice temp_;
};

TEST_P(InstalledSkin, ImageAndMaskLoad) {
  const PackImage& image = GetParam();
  CSkinConfig skin(kInstallationFolder, temp_.device());
  ASSERT_TRUE(skin.IsOpen());
  CSkinBitmap bitmap;
  ASSERT_TRUE(LoadSkinImage(bitmap, skin.SkinPath(image.index), image.number, skin.SkinPath(image.data), temp_.device()));
  ASSERT_FALSE(bitmap.IsEmpty());
  if (image.width != 0) {
    EXPECT_EQ(bitmap.width(), image.width);
  }
  EXPECT_EQ(bitmap.height(), image.height);
  if (image.maskData == nullptr) return;
  SkinMask mask;
  ASSERT_TRUE(LoadSkinMask(skin.SkinPath(image.maskIndex), image.number, skin.SkinPath(image.maskData), mask,
                           temp_.device()));
  // The mask holds one byte per pixel of the image.
  EXPECT_EQ(mask.size(), static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()));
}

// The bar entries come in pairs: 240 and 320 wide at height 30, each doubled at the next number.
// These are the header widths the layout tests use at scales 1 and 2.
const PackImage kHeaderImages[] = {
    {u"BAR", u"BAR_INDEX", nullptr, nullptr, 0, 240, 30},
    {u"BAR", u"BAR_INDEX", nullptr, nullptr, 1, 480, 60},
    {u"BAR", u"BAR_INDEX", nullptr, nullptr, 2, 320, 30},
    {u"BAR", u"BAR_INDEX", nullptr, nullptr, 3, 640, 60},
    {u"ICON24", u"ICON24_INDEX", u"ICON24_ALPHA", u"ICON24_ALPHA_INDEX", 0, 24, 24},
    {u"ICON24", u"ICON24_INDEX", u"ICON24_ALPHA", u"ICON24_ALPHA_INDEX", 20, 24, 24},
    {u"ICON48", u"ICON48_INDEX", u"ICON48_ALPHA", u"ICON48_ALPHA_INDEX", 0, 48, 48},
    {u"ICON48", u"ICON48_INDEX", u"ICON48_ALPHA", u"ICON48_ALPHA_INDEX", 20, 48, 48},
    {u"ICON16", u"ICON16_INDEX", u"ICON16_ALPHA", u"ICON16_ALPHA_INDEX", 0, 16, 16},
    {u"ICON16", u"ICON16_INDEX", u"ICON16_ALPHA", u"ICON16_ALPHA_INDEX", 1, 16, 16},
    {u"ICON32", u"ICON32_INDEX", u"ICON32_ALPHA", u"ICON32_ALPHA_INDEX", 0, 32, 32},
    {u"ICON32", u"ICON32_INDEX", u"ICON32_ALPHA", u"ICON32_ALPHA_INDEX", 1, 32, 32},
    {u"ICON32", u"ICON32_INDEX", u"ICON32_ALPHA", u"ICON32_ALPHA_INDEX", 2, 32, 32},
    {u"ICON64", u"ICON64_INDEX", u"ICON64_ALPHA", u"ICON64_ALPHA_INDEX", 0, 64, 64},
    {u"LOGO_DATA", u"LOGO_DATA_INDEX", nullptr, nullptr, 0, 200, 64},
    {u"LOGO_DATA", u"LOGO_DATA_INDEX", nullptr, nullptr, 1, 400, 128},
};
// Keeps only the letters and digits of the data name and appends the number, so ICON24 image 20
// becomes ICON24_20. The names stay unique within each suite, as gtest requires.
std::string ImageName(const ::testing::TestParamInfo<PackImage>& info) {
  std::string name;
  for (const char16_t* c = info.param.data; *c != 0; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name.push_back(static_cast<char>(*c));
  }
  return name + "_" + std::to_string(info.param.number);
}

INSTANTIATE_TEST_SUITE_P(HeadersIconsAndLogo, InstalledSkin, ::testing::ValuesIn(kHeaderImages), ImageName);

constexpr const char16_t* kTitle = u"Img_Nimbrel_Text_Data";
constexpr const char16_t* kTitleIndex = u"Img_Nimbrel_Text_Index";
constexpr const char16_t* kTitleMask = u"Img_Nimbrel_Text_Alpha_Data";
constexpr const char16_t* kTitleMaskIndex = u"Img_Nimbrel_Text_Alpha_Index";

std::vector<PackImage> TitleElements() {
  std::vector<PackImage> elements;
  // Each even number is paired with the next odd one at twice the height, 18 and 36; widths are
  // left unchecked.
  for (std::uint32_t number : {2u, 4u, 6u, 8u, 10u, 12u, 14u, 102u}) {
    elements.push_back({kTitle, kTitleIndex, kTitleMask, kTitleMaskIndex, number, 0, 18});
    elements.push_back({kTitle, kTitleIndex, kTitleMask, kTitleMaskIndex, number + 1, 0, 36});
  }
  return elements;
}
INSTANTIATE_TEST_SUITE_P(TitleStrip, InstalledSkin, ::testing::ValuesIn(TitleElements()), ImageName);

// The message box's packs: even numbers in the normal files, odd ones in the "_VGA" files.
TEST(InstalledMessageBoxSkin, BothResolutionsLoad) {
  TempDevice temp;
  CSkinConfig skin(kInstallationFolder, temp.device());
  for (const int scale : {1, 2}) {
    const auto variant = [&](std::u16string_view key) {
      const std::u16string value = skin.Lookup(key);
      return skin.skinFolder() + (scale == 2 ? HighResolutionName(value) : value);
    };
    // Scale 2 reads the odd entries from the high-resolution files: 1, 3 and 5 for the frames.
    const std::uint32_t odd = scale == 2 ? 1 : 0;
    for (const std::uint32_t number : {0u, 2u, 4u}) {
      CSkinBitmap frame;
      ASSERT_TRUE(LoadSkinImage(frame, variant(u"bmsb24_index"), number + odd, variant(u"bmsb24"), temp.device()));
      EXPECT_FALSE(frame.IsEmpty());
      // Frame 0 is 36 tall and the others 26, all doubled at scale 2.
      EXPECT_EQ(frame.height(), (number == 0 ? 36 : 26) * scale);
    }
    for (const std::uint32_t number : {0u, 2u, 4u, 6u}) {
      CSkinBitmap icon;
      ASSERT_TRUE(LoadSkinImage(icon, variant(u"bmsb32_index"), number + odd, variant(u"bmsb32"), temp.device()));
      EXPECT_EQ(icon.width(), 28 * scale);
      SkinMask mask;
      ASSERT_TRUE(LoadSkinMask(variant(u"bmsb32_alpindex"), number + odd, variant(u"bmsb32_alp"), mask, temp.device()));
      // One byte per pixel of a 28 x 28 picture: 784 bytes at scale 1, 3136 at scale 2.
      EXPECT_EQ(mask.size(), static_cast<std::size_t>(28 * 28 * scale * scale));
      // The corners are transparent, the middle opaque: a round picture.
      EXPECT_EQ(mask.front(), 0);
      // The centre pixel: at scale 1, 392 + 14 = 406 is row 14, column 14 of 28; at scale 2, 1568
      // + 28 = 1596 is row 28, column 28 of 56.
      EXPECT_EQ(mask[mask.size() / 2 + static_cast<std::size_t>(14 * scale)], 255);
    }
  }
}

TEST(InstalledSounds, EveryKindHasAWavFile) {
  TempDevice temp;
  for (const std::uint32_t type : {0x10u, 0x20u, 0x30u, 0x40u}) {
    const std::u16string file = SoundFileFor(type, kInstallationFolder, temp.device());
    std::optional<platform::File> wav = platform::File::Open(temp.device(), file, "rb");
    ASSERT_TRUE(wav) << platform::Utf16ToUtf8(file);
    std::array<std::byte, 12> header{};
    // A WAV file starts with RIFF, a 4-byte size and then WAVE, so 12 bytes cover both tags.
    ASSERT_EQ(wav->Read(header), header.size());
    EXPECT_EQ(std::memcmp(header.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(header.data() + 8, "WAVE", 4), 0);
  }
  // SDL takes them as WAV: they play on the dummy audio device.
  ::setenv("VELNOR_DEVICE", temp.folder().c_str(), 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Only three of the four kinds are played, and the asynchronous call must accept each of them.
  for (const std::uint32_t type : {0x10u, 0x20u, 0x30u}) {
    const std::u16string file = SoundFileFor(type, kInstallationFolder, temp.device());
    EXPECT_TRUE(platform::PlaySoundW(file.c_str(), nullptr, platform::SND_FILENAME | platform::SND_ASYNC));
  }
  platform::PlaySoundW(nullptr, nullptr, 0);
  ::unsetenv("SDL_AUDIODRIVER");
  // Each kind has its own sound.
  EXPECT_NE(SoundFileFor(0x10, kInstallationFolder, temp.device()), SoundFileFor(0x20, kInstallationFolder, temp.device()));
  // The first kind's file is compared with the second and third only.
  EXPECT_NE(SoundFileFor(0x10, kInstallationFolder, temp.device()), SoundFileFor(0x30, kInstallationFolder, temp.device()));
}

}  // namespace
