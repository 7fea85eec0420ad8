// The rules behind the resize dialog and the folder browser that need no window: the arrows'
// step, how the size field is read, where the resize dialog sits, which files the browser
// lists, and how a device folder is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Text.h"
#include "shell/FolderBrowser.h"
#include "shell/FolderListing.h"
#include "shell/ResizeDialog.h"
#include "skin/ScreenDetection.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::RECT;
using platform::Utf16ToUtf8;

struct StepCase {
  const char16_t* text;
  int delta;
  std::optional<std::u16string> expected;
};

TEST(ResizeArrows, StepUpToFourThousandNinetyFiveAndDownToOneAndIgnoreAnEmptyField) {
  const StepCase cases[] = {
      {u"1", -1, u"2"},        // the up arrow: the control's reversed default range proposes -1
      {u"1", 0, u"2"},         // a step of 0 counts as upwards too
      {u"4094", -1, u"4095"},
      {u"4095", -1, u"4095"},  // the upper bound holds
      {u"9000", -1, u"9000"},  // above it the up arrow leaves the number, rewritten
      {u"9000", 1, u"8999"},
      {u"2", 1, u"1"},         // the down arrow
      {u"1", 1, u"1"},         // the lower bound holds
      {u"0", 1, u"0"},
      {u"-7", -1, u"-6"},
      {u"", -1, std::nullopt},  // an empty field ignores both arrows
      {u"", 1, std::nullopt},
      {u"abc", -1, u"1"},      // no number reads as 0
      {u" 12MB", 1, u"11"},    // the digits after blanks, up to the first other character
  };
  for (const StepCase& test : cases) {
    SCOPED_TRACE(Utf16ToUtf8(test.text) + " " + std::to_string(test.delta));
    EXPECT_EQ(SteppedSizeText(test.text, test.delta), test.expected);
  }
}

TEST(ResizeField, ReadsTheDecimalNumberAtItsStartAndZeroForNone) {
  const std::pair<const char16_t*, std::int64_t> cases[] = {
      {u"51", 51},    {u"0051", 51}, {u"  4096", 4096}, {u"+8", 8}, {u"-3", -3},
      {u"12 MB", 12}, {u"", 0},      {u"MB", 0},        {u"-", 0},  {u"\t7", 7},
      {u"4095.9", 4095},  // no fractions
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    EXPECT_EQ(ResizeMegabytesOf(text), expected);
  }
  // Far outside the bounds stays outside them, never wrapping round into them.
  EXPECT_GT(ResizeMegabytesOf(u"99999999999999999999999999"), 4095);
  EXPECT_GT(ResizeMegabytesOf(u"4294967297"), 4095);  // 2^32 + 1
  EXPECT_LT(ResizeMegabytesOf(u"-99999999999999999999999999"), 1);
}

TEST(ResizeDialogPlace, OverTheMainWindowWiderInLandscape) {
  struct Case {
    int scale;
    int layoutClass;
    RECT expected;
  };
  const Case cases[] = {
      {1, kLayoutPortrait, {10, 78, 230, 182}},
      {2, kLayoutPortrait, {20, 156, 460, 364}},
      {1, kLayoutLandscape, {40, 78, 280, 182}},
      {2, kLayoutLandscape, {80, 156, 560, 364}},
      {1, kLayoutSquare, {10, 78, 230, 182}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.scale) + " " + std::to_string(test.layoutClass));
    const RECT place = ResizeDialogPlacement(test.scale, test.layoutClass);
    EXPECT_EQ(place.left, test.expected.left);
    EXPECT_EQ(place.top, test.expected.top);
    EXPECT_EQ(place.right, test.expected.right);
    EXPECT_EQ(place.bottom, test.expected.bottom);
  }
}

TEST(FolderBrowserFilter, ListsFilesWhoseExtensionOccursInTheFilterInAnyLetterCase) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"Photos.nbl", true},  {u"Photos.NBL", true}, {u"Photos.Nbl", true},
      {u"x.bl", true},        {u"x.nb", true},       {u"x.n", true},  // fragments of the filter pass too
      {u"x.lbn", false},      {u"x.nbx", false},     {u"notes.txt", false},
      {u"Card.sys", false},   {u"a.sys.nbl", true},  {u"a.nbl.sys", false},  // the last full stop counts
      {u"nbl", true},         {u"readme", false},  // without a full stop the whole name is compared
  };
  for (const auto& [name, passes] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    EXPECT_EQ(CFolderBrowser::PassesFilter(name, u".nbl"), passes);
  }
}

class FolderListing : public ::testing::Test {
 protected:
  void MakeFile(const std::filesystem::path& relative) {
    const std::filesystem::path path = device_.root() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  std::map<std::string, bool> List(std::u16string_view folder, bool& readable) {
    std::map<std::string, bool> entries;
    readable = VisitFolder(device_.device(), folder, [&](const FolderEntry& entry) {
      entries[Utf16ToUtf8(entry.name)] = entry.folder;
      return true;
    });
    return entries;
  }

  testing_support::TempDevice device_;
};

TEST_F(FolderListing, GivesFilesAndFoldersInAnyLetterCaseAndLeavesLinksOut) {
  MakeFile("My Documents/Cards/Photos.nbl");
  MakeFile("My Documents/notes.txt");
  std::filesystem::create_directories(device_.root() / "My Documents/Empty");
  std::filesystem::create_symlink("/etc", device_.root() / "My Documents/outside");
  std::filesystem::create_symlink("notes.txt", device_.root() / "My Documents/alias.nbl");
  bool readable = false;
  const std::map<std::string, bool> expected{{"Cards", true}, {"Empty", true}, {"notes.txt", false}};
  EXPECT_EQ(List(u"\\my documents", readable), expected);
  EXPECT_TRUE(readable);
  EXPECT_EQ(List(u"\\My Documents\\", readable), expected);
  EXPECT_EQ(List(u"\\", readable), (std::map<std::string, bool>{{"My Documents", true}}));
  EXPECT_EQ(List(u"", readable), (std::map<std::string, bool>{{"My Documents", true}}));
}

TEST_F(FolderListing, AMissingFileOrRefusedPathCannotBeRead) {
  MakeFile("Cards/Photos.nbl");
  std::filesystem::create_symlink(device_.root() / "Cards", device_.root() / "Linked");
  for (const char16_t* path : {u"\\Missing", u"\\Cards\\Photos.nbl", u"\\Cards\\..\\Cards", u"\\Linked"}) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    bool readable = true;
    EXPECT_TRUE(List(path, readable).empty());
    EXPECT_FALSE(readable);
  }
}

TEST_F(FolderListing, StopsAtTheFirstEntryThatAnswersFalse) {
  for (const char* name : {"a.nbl", "b.nbl", "c.nbl", "d.nbl"}) MakeFile(std::string("Cards/") + name);
  int visited = 0;
  EXPECT_TRUE(VisitFolder(device_.device(), u"\\Cards", [&](const FolderEntry&) { return ++visited < 2; }));
  EXPECT_EQ(visited, 2);
}

TEST(FolderListingPaths, OneBackslashBetweenFolderAndName) {
  EXPECT_EQ(JoinDevicePath(u"\\", u"Cards"), u"\\Cards");
  EXPECT_EQ(JoinDevicePath(u"\\My Documents", u"Cards"), u"\\My Documents\\Cards");
  EXPECT_EQ(JoinDevicePath(u"\\My Documents\\", u"Cards"), u"\\My Documents\\Cards");
  EXPECT_EQ(JoinDevicePath(u"", u"\\"), u"\\");
}

}  // namespace
