/*
 * Tests how CSkinConfig reads interfaces\Default.inf below a skin folder on a TempDevice and turns
 * its keys into device paths. For a high-resolution screen it inserts _VGA into file names through
 * HighResolutionName. FindPackEntry lookups are checked against index files built by IndexBytes
 * from number, offset and size triples. Device::Resolve is checked for mapping "\Program
 * Files\Velnor" onto the folder named by VELNOR_BIN while keeping the usual path rules. The screen
 * size and the environment are process-wide, so fixtures put them back in TearDown.
 */
#include "skin/SkinConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/window/Screen.h"
#include "skin/PackIndex.h"
#include "skin/ScreenDetection.h"
#include "tests/skin/SkinTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using skin_test::IndexBytes;
using skin_test::WriteFile;
using testing_support::TempDevice;

// The suffix goes before the last full stop, even one that follows a folder separator. A name with
// no full stop, or only a leading one, gets the suffix at the end.
TEST(HighResolutionName, GoesBeforeTheLastFullStopOrAtTheEnd) {
  EXPECT_EQ(HighResolutionName(u"msgbox.dat"), u"msgbox_VGA.dat");
  EXPECT_EQ(HighResolutionName(u"msg.box.dat"), u"msg.box_VGA.dat");
  EXPECT_EQ(HighResolutionName(u"msgbox"), u"msgbox_VGA");
  // A full stop as the first character is no extension.
  EXPECT_EQ(HighResolutionName(u".hidden"), u".hidden_VGA");
  EXPECT_EQ(HighResolutionName(u"sub\\pack.dat"), u"sub\\pack_VGA.dat");
}

class SkinConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file defines BAR in upper case, and SkinPath(u"bar") still finds it, so key lookup
    // ignores case.
    WriteFile(temp_.root() / "Velnor Test" / "interfaces" / "Default.inf",
              "BAR=bar.dat\nbmsb24=msgbox.dat\nbmsb32_index=msgicons\n");
  }
  void TearDown() override { platform::SetScreenSize({240, 320}); }
  TempDevice temp_;
};

TEST_F(SkinConfigTest, PathsLieInTheSkinFolder) {
  CSkinConfig skin(u"\\Velnor Test\\", temp_.device());
  EXPECT_TRUE(skin.IsOpen());
  EXPECT_EQ(skin.SkinPath(u"bar"), u"\\Velnor Test\\interfaces\\bar.dat");
  // A missing key gives the interfaces folder itself, with its trailing backslash, rather than an
  // error.
  EXPECT_EQ(skin.SkinPath(u"missing"), u"\\Velnor Test\\interfaces\\");
}

TEST_F(SkinConfigTest, ResolutionAwarePathsAtEachScale) {
  platform::SetScreenSize({240, 320});
  CSkinConfig normal(u"\\Velnor Test\\", temp_.device());
  // The value "msgicons" has no extension, so at scale 2 the suffix is appended at its end.
  EXPECT_EQ(normal.ResolutionSkinPath(u"bmsb24", u""), u"\\Velnor Test\\interfaces\\msgbox.dat");
  EXPECT_EQ(normal.ResolutionSkinPath(u"bmsb32_index", u""), u"\\Velnor Test\\interfaces\\msgicons");

  platform::SetScreenSize({480, 640});
  // A new configuration is built after the size changes, so the 480 x 640 screen is in force when
  // it is constructed.
  CSkinConfig high(u"\\Velnor Test\\", temp_.device());
  EXPECT_EQ(high.ResolutionSkinPath(u"bmsb24", u""), u"\\Velnor Test\\interfaces\\msgbox_VGA.dat");
  EXPECT_EQ(high.ResolutionSkinPath(u"bmsb32_index", u""), u"\\Velnor Test\\interfaces\\msgicons_VGA");
  // A missing key gives the default, never in its high-resolution form.
  EXPECT_EQ(high.ResolutionSkinPath(u"bmsb32_alp", u"fallback.dat"), u"\\Velnor Test\\interfaces\\fallback.dat");
  // With an empty default, a missing key again yields just the folder path.
  EXPECT_EQ(high.ResolutionSkinPath(u"bmsb32_alp", u""), u"\\Velnor Test\\interfaces\\");
}

TEST_F(SkinConfigTest, AMissingConfigurationIsCreatedEmpty) {
  // Only the interfaces folder exists. Opening creates an empty Default.inf in it, and every key
  // then resolves to the bare folder.
  std::filesystem::create_directories(temp_.root() / "Bare" / "interfaces");
  CSkinConfig skin(u"\\Bare\\", temp_.device());
  EXPECT_TRUE(skin.IsOpen());
  EXPECT_TRUE(std::filesystem::exists(temp_.root() / "Bare" / "interfaces" / "Default.inf"));
  EXPECT_EQ(skin.SkinPath(u"BAR"), u"\\Bare\\interfaces\\");
}

TEST_F(SkinConfigTest, AMissingSkinFolderLeavesEveryKeyEmpty) {
  // Without the folder nothing is created and IsOpen is false. LastErrorText reports
  // CIniFile::kNotOpen, while lookups still return the folder path.
  CSkinConfig skin(u"\\Absent\\", temp_.device());
  EXPECT_FALSE(skin.IsOpen());
  EXPECT_EQ(skin.SkinPath(u"BAR"), u"\\Absent\\interfaces\\");
  EXPECT_EQ(skin.LastErrorText(), CIniFile::kNotOpen);
}

TEST(PackIndex, FindsTheFirstMatchingEntryInAnyOrder) {
  TempDevice temp;
  // Number 7 appears twice, and the first entry, at offset 100, wins. Entry 0 sits at offset 0, so
  // only found tells it apart. A missing number gives found false, with offset and size both
  // 0xFFFFFFFF.
  WriteFile(temp.root() / "pack.idx", IndexBytes({{7, 100, 20}, {0, 0, 100}, {7, 500, 1}}));
  EXPECT_EQ(FindPackEntry(u"\\pack.idx", 7, temp.device()).offset, 100u);
  const PackEntry zero = FindPackEntry(u"\\pack.idx", 0, temp.device());
  EXPECT_TRUE(zero.found);
  EXPECT_EQ(zero.size, 100u);
  const PackEntry absent = FindPackEntry(u"\\pack.idx", 3, temp.device());
  EXPECT_FALSE(absent.found);
  EXPECT_EQ(absent.offset, 0xFFFFFFFFu);
  EXPECT_EQ(absent.size, 0xFFFFFFFFu);
  EXPECT_FALSE(FindPackEntry(u"\\missing.idx", 0, temp.device()).found);
}

TEST(PackIndex, ACutLastEntryIsNotFound) {
  TempDevice temp;
  std::vector<std::uint8_t> bytes = IndexBytes({{1, 0, 10}, {2, 10, 10}});
  // Dropping one byte truncates the second entry. That entry is then not found, while the complete
  // first entry still is.
  bytes.resize(bytes.size() - 1);
  WriteFile(temp.root() / "pack.idx", bytes);
  EXPECT_TRUE(FindPackEntry(u"\\pack.idx", 1, temp.device()).found);
  EXPECT_FALSE(FindPackEntry(u"\\pack.idx", 2, temp.device()).found);
}

TEST(PackIndex, ReadsIndexesLongerThanOneBlock) {
  TempDevice temp;
  std::vector<skin_test::IndexEntry> entries;
  // Entry i has offset 10 i, so number 999 is expected at 9990 and number 256 at 2560, both far
  // from the start of the index.
  for (std::uint32_t i = 0; i < 1000; ++i) entries.push_back({i, i * 10, 10});
  WriteFile(temp.root() / "pack.idx", IndexBytes(entries));
  EXPECT_EQ(FindPackEntry(u"\\pack.idx", 999, temp.device()).offset, 9990u);
  EXPECT_EQ(FindPackEntry(u"\\pack.idx", 256, temp.device()).offset, 2560u);
}

// The device sees the install folder as "\Program Files\Velnor\".
class InstallFolderMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves any earlier VELNOR_BIN so TearDown can restore it. An earlier value that is an empty
    // string is restored as unset.
    const char* previous = std::getenv("VELNOR_BIN");
    if (previous != nullptr) previous_ = previous;
    install_ = temp_.folder() / "bin";
    std::filesystem::create_directories(install_ / "interfaces");
    ::setenv("VELNOR_BIN", install_.c_str(), 1);
  }
  void TearDown() override {
    if (previous_.empty()) {
      ::unsetenv("VELNOR_BIN");
    } else {
      ::setenv("VELNOR_BIN", previous_.c_str(), 1);
    }
  }
  TempDevice temp_;
  std::filesystem::path install_;
  std::string previous_;
};

TEST_F(InstallFolderMapping, ResolvesBelowTheInstallFolder) {
  WriteFile(install_ / "interfaces" / "Default.inf", "BAR=bar.dat\n");
  const platform::Device& device = temp_.device();
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Velnor\\interfaces\\Default.inf"),
            install_ / "interfaces" / "Default.inf");
  // The install prefix matches regardless of case, but the result uses the real folder names from
  // install_.
  EXPECT_EQ(device.Resolve(u"\\PROGRAM FILES\\velnor\\INTERFACES\\default.inf"),
            install_ / "interfaces" / "Default.inf");
  // The prefix without a trailing separator maps to the install folder itself.
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Velnor"), install_);
  CSkinConfig skin(kInstallationFolder, device);
  // kInstallationFolder goes through the mapping, but skin paths stay in their device form.
  EXPECT_EQ(skin.SkinPath(u"BAR"), u"\\Program Files\\Velnor\\interfaces\\bar.dat");
}

TEST_F(InstallFolderMapping, OtherFoldersStayOnTheDevice) {
  const platform::Device& device = temp_.device();
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Other\\a.txt"), temp_.root() / "Program Files" / "Other" / "a.txt");
  // Only the folder named exactly Velnor under Program Files is mapped. Velnor2 and a Velnor at
  // the root stay below the device root.
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Velnor2\\a.txt"), temp_.root() / "Program Files" / "Velnor2" / "a.txt");
  EXPECT_EQ(device.Resolve(u"\\Velnor\\a.txt"), temp_.root() / "Velnor" / "a.txt");
  // The rules of every device path hold here too.
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Velnor\\..\\..\\secret"), std::nullopt);
  // The link inside the install folder leads outside it, and Resolve refuses any path that passes
  // through it.
  std::filesystem::create_symlink("/etc", install_ / "link");
  EXPECT_EQ(device.Resolve(u"\\Program Files\\Velnor\\link\\passwd"), std::nullopt);
}

}  // namespace
