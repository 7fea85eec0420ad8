// Finding a directory entry by path on images that mtools filled: long names of mixed case and
// short-only names, the FAT12/16 root region and the FAT32 root cluster, folders over several
// clusters, a volume label spelled like a folder, and a long name that does not belong to the
// entry after it.
#include "engine/storagecard/DirEntryLookup.h"

#include <gtest/gtest.h>

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "tests/engine/storagecard/CardImages.h"
#include "tests/engine/storagecard/StorageCardDoubles.h"

namespace storagecard_test {
namespace {

using engine::FatTableEditor;

constexpr std::size_t kCardFileBytes = 512;

class DirEntryLookupTest : public ::testing::TestWithParam<ImagePlan> {
 protected:
  std::unique_ptr<FatTableEditor> OpenEditor(const CardImage& image) {
    return FatTableEditor::Open(std::make_unique<BlockDevicePartition>(image.Open()), prompt, waits.Wait());
  }

  // The 32 bytes of the entry at the place, read from the image file.
  static std::vector<std::byte> EntryAt(const CardImage& image, const engine::DirEntryPlace& place) {
    const std::vector<std::byte> bytes = image.Bytes();
    const std::size_t at = std::size_t{place.sector} * 512 + std::size_t{place.index} * 32;
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 32)};
  }

  storage_test::Scratch scratch;
  ScriptedPrompt prompt;
  WaitCounter waits;
};

struct Expected {
  std::u16string path;
  std::u16string shortName;  // empty: not found
  bool folder = false;
};

TEST_P(DirEntryLookupTest, FindsByLongAndShortNamesWithoutRegardToCase) {
  const CardImage image(scratch, GetParam());
  image.PutCardFile("Photos.nbl");
  image.MakeFolder("BACKUP.OLD");
  image.PutFile("BACKUP.OLD/CARD.NBL", std::vector<std::byte>(100, std::byte{7}));
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);

  const std::vector<Expected> cases{
      {u"Velnor\\Data\\Photos.nbl", u"PHOTOS.NBL"},
      {u"VELNOR\\data\\pHoToS.NbL", u"PHOTOS.NBL"},
      {u"Velnor\\Data\\Photos.nbl\\", u"PHOTOS.NBL"},
      {u"\\Velnor\\Data\\Photos.nbl", u"PHOTOS.NBL"},
      {u"backup.old\\card.nbl", u"CARD.NBL"},
      {u"Velnor\\Data", u"DATA", true},
      {u"Velnor\\Data\\Missing.nbl", u""},
      {u"Velnor\\Data\\Photos.nbl\\inside", u""},
      {u"Velnor\\Photos.nbl", u""},
      {u"Elsewhere\\Data\\Photos.nbl", u""},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
    platform::SetLastError(0);
    const std::optional<engine::DirEntryPlace> place = engine::FindFileEntry(*editor, c.path);
    if (c.shortName.empty()) {
      EXPECT_FALSE(place);
      EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
      continue;
    }
    ASSERT_TRUE(place);
    const std::vector<std::byte> entry = EntryAt(image, *place);
    EXPECT_EQ(engine::ShortEntryName(entry), c.shortName);
    EXPECT_EQ((platform::Load8(entry, 11) & 0x10) != 0, c.folder);
    if (!c.folder && c.shortName == u"PHOTOS.NBL") {
      EXPECT_EQ(platform::Load32(entry, 28), kCardFileBytes);
    }
  }
  EXPECT_TRUE(prompt.asked.empty());
}

// Forty card files with long names in a folder of one-sector clusters: the folder's chain is
// followed, and long names that begin in one sector and end in the next are read whole.
TEST_P(DirEntryLookupTest, FollowsAFolderOverManyClusters) {
  const CardImage image(scratch, GetParam());
  image.MakeFolder("Velnor");
  image.MakeFolder("Velnor/Data");
  for (int i = 0; i < 40; ++i) {
    image.PutFile("Velnor/Data/Card file number " + std::to_string(i) + ".nbl",
                  std::vector<std::byte>(static_cast<std::size_t>(i) + 1, std::byte{1}));
  }
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 40; ++i) {
    const std::u16string path = u"velnor\\data\\CARD FILE NUMBER " + platform::Utf8ToUtf16(std::to_string(i)) + u".NBL";
    const std::optional<engine::DirEntryPlace> place = engine::FindFileEntry(*editor, path);
    ASSERT_TRUE(place) << i;
    EXPECT_EQ(platform::Load32(EntryAt(image, *place), 28), static_cast<std::uint32_t>(i) + 1) << i;
  }
}

TEST_P(DirEntryLookupTest, AVolumeLabelSpelledLikeAFolderHidesNothing) {
  ImagePlan plan = GetParam();
  plan.extra.insert(plan.extra.end(), {"-n", "VELNOR"});
  const CardImage image(scratch, plan);
  image.PutCardFile("Photos.nbl");
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(engine::FindFileEntry(*editor, u"Velnor\\Data\\Photos.nbl"));
}

// A long name whose checksum is not that of the short entry after it is not that entry's name:
// the entry is found by its short name alone.
TEST_P(DirEntryLookupTest, ALongNameOfAnotherEntryIsNotBelieved) {
  const CardImage image(scratch, GetParam());
  image.MakeFolder("Velnor");
  image.MakeFolder("Velnor/Data");
  image.PutFile("Velnor/Data/Holiday Photos.nbl", std::vector<std::byte>(kCardFileBytes, std::byte{1}));
  std::optional<engine::DirEntryPlace> place;
  {
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
    ASSERT_NE(editor, nullptr);
    place = engine::FindFileEntry(*editor, u"Velnor\\Data\\Holiday Photos.nbl");
    ASSERT_TRUE(place);
    ASSERT_GT(place->index, 0u);
    EXPECT_EQ(engine::ShortEntryName(EntryAt(image, *place)), u"HOLIDA~1.NBL");
    // While its long name holds, an entry answers to that name alone.
    EXPECT_FALSE(engine::FindFileEntry(*editor, u"Velnor\\Data\\holida~1.nbl"));
  }
  const std::shared_ptr<platform::storage::BlockDevice> disk = image.Open();
  std::vector<std::byte> sector(512);
  ASSERT_TRUE(disk->Read(place->sector, 1, sector).ok());
  const std::size_t longEntry = std::size_t{place->index - 1} * 32;
  ASSERT_EQ(platform::Load8(sector, longEntry + 11), 0x0F);
  platform::Store8(sector, longEntry + 13, static_cast<std::uint8_t>(platform::Load8(sector, longEntry + 13) ^ 0x55));
  ASSERT_TRUE(disk->Write(place->sector, 1, sector).ok());

  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(engine::FindFileEntry(*editor, u"Velnor\\Data\\Holiday Photos.nbl"));
  const std::optional<engine::DirEntryPlace> byShortName =
      engine::FindFileEntry(*editor, u"Velnor\\Data\\HOLIDA~1.NBL");
  ASSERT_TRUE(byShortName);
  EXPECT_EQ(byShortName->sector, place->sector);
  EXPECT_EQ(byShortName->index, place->index);
}

INSTANTIATE_TEST_SUITE_P(Images, DirEntryLookupTest,
                         ::testing::Values(ImagePlan{"mkfs12", Maker::Mkfs, 12, 2048, 512, {}},
                                           ImagePlan{"mkfs16", Maker::Mkfs, 16, 16384, 512, {}},
                                           ImagePlan{"mkfs32", Maker::Mkfs, 32, 40000, 512, {}},
                                           ImagePlan{"ours12", Maker::Formatter, 12, 2048, 512, {}},
                                           ImagePlan{"ours16", Maker::Formatter, 16, 16384, 512, {}},
                                           ImagePlan{"ours32", Maker::Formatter, 32, 65536, 512, {}}),
                         [](const ::testing::TestParamInfo<ImagePlan>& tested) { return tested.param.name; });

TEST(ShortEntryName, NameAndExtension) {
  const auto entry = [](const char (&name)[12]) {
    std::vector<std::byte> bytes(32);
    for (std::size_t i = 0; i < 11; ++i) bytes[i] = static_cast<std::byte>(name[i]);
    return bytes;
  };
  EXPECT_EQ(engine::ShortEntryName(entry("PHOTOS  NBL")), u"PHOTOS.NBL");
  EXPECT_EQ(engine::ShortEntryName(entry("DATA       ")), u"DATA");
  EXPECT_EQ(engine::ShortEntryName(entry("A       B  ")), u"A.B");
  EXPECT_EQ(engine::ShortEntryName(entry(".          ")), u".");
  std::vector<std::byte> kanji = entry("\x05" "BC     TXT");
  // A name beginning with 0xE5 is stored with 0x05; the device's code page makes it U+00E5.
  EXPECT_EQ(engine::ShortEntryName(kanji), u"\u00E5BC.TXT");
}

}  // namespace
}  // namespace storagecard_test
