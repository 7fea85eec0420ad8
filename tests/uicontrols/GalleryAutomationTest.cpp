// The gallery on the headless display, driven as a person would through the automation
// channel: typing, stepping, picking, header clicks, tap-and-hold, tree expansion, and pictures
// of every control at scale 1 and 2 compared with reference pictures.
//
// The comparison is loose on purpose: a pixel counts as different only when a colour channel
// differs by more than kChannelTolerance, and a picture passes while at most kDifferentShare of
// its pixels differ. A change of font hinting moves a few edge pixels of the text; a control
// drawn in the wrong place or colour changes far more. VELNOR_UPDATE_REFERENCE=1 rewrites the
// reference pictures instead of comparing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/support/Picture.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using testing_support::FindInTree;

using platform::AutomationClient;
using platform::AutomationError;
using platform::AutomationTarget;
using nlohmann::json;
using testing_support::ChildProgram;

constexpr int kChannelTolerance = 64;
// For example, a 240x320 picture has 76,800 pixels and may differ in up to 1,536 of them. At
// 480x640 the limit is 6,144.
constexpr double kDifferentShare = 0.02;

using testing_support::Picture;
using testing_support::ReadPng;


// The parameter is a screen size. Each test starts its own gallery process with automation, the
// headless display and that screen, then connects a client to it.
class GalleryTest : public ::testing::TestWithParam<std::string> {
 protected:
  GalleryTest()
      : gallery_(testing_support::InstalledProgram("velnor-gallery"), {},
                 {"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + Screen()}),
        client_(testing_support::ConnectToProgram(gallery_.pid())) {
    // Waits up to 500 tries of 10 ms for status control 299 to appear in the tree. If it never
    // appears, Status() throws on the empty optional and the test fails.
    for (int tries = 0; tries < 500 && !ById(299); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::string Screen() const { return GetParam(); }
  // Only the 480x640 screen uses scale 2. Pixel offsets into controls are multiplied by it.
  int Scale() const { return Screen() == "480x640" ? 2 : 1; }

  json Tree() {
    const json answer = client_.Request({{"command", "tree"}});
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    // When the answer has no windows, the result is an empty array, so lookups find nothing.
    return answer.value("windows", json::array());
  }
  std::optional<json> ById(int id) {
    // ComboLBox windows are skipped even when their id matches, so an id lookup finds the control
    // and not a drop-down list popup.
    return FindInTree(Tree(), [&](const json& window) { return window.value("id", 0) == id && window["class"] != "ComboLBox"; });
  }
  std::optional<json> ByClass(const std::string& name) {
    return FindInTree(Tree(), [&](const json& window) { return window["class"] == name; });
  }
  std::string Status() { return ById(299).value().value("text", ""); }

  void Ok(const json& request) {
    const json answer = client_.Request(request);
    // An ASSERT inside a helper returns only from the helper. The test goes on, but it is marked
    // as failed.
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
  }
  // Taps the middle of a screen rectangle.
  void TapIn(const json& rect) {
    // Integer midpoint of the rectangle, given as left, top, right, bottom.
    Ok({{"command", "tap"},
        {"x", (rect[0].get<int>() + rect[2].get<int>()) / 2},
        {"y", (rect[1].get<int>() + rect[3].get<int>()) / 2}});
  }
  void TapControl(int id) { TapIn(ById(id).value()["rect"]); }
  void Type(const std::string& text) { Ok({{"command", "text"}, {"text", text}}); }
  // Control 110 brings up the page holding the list (201), its header and the tree (202).
  void ToLists() { TapControl(110); }

  void CompareWithReference(const std::string& name) {
    // For example, "fields-240x320.png".
    const std::string file = name + "-" + Screen() + ".png";
    const std::filesystem::path shot =
        std::filesystem::temp_directory_path() / ("velnor-gallery-" + std::to_string(gallery_.pid()) + "-" + file);
    Ok({{"command", "idle"}});
    Ok({{"command", "shot"}, {"path", shot.string()}});
    const std::filesystem::path reference = std::filesystem::path(VELNOR_CONTROLS_REFERENCE_DIR) / file;
    // In update mode the shot overwrites the reference, so the comparison that follows compares
    // the shot with itself.
    if (std::getenv("VELNOR_UPDATE_REFERENCE") != nullptr) {
      std::filesystem::copy_file(shot, reference, std::filesystem::copy_options::overwrite_existing);
    }
    const auto taken = ReadPng(shot);
    const auto expected = ReadPng(reference);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    EXPECT_LE(testing_support::DifferentShare(*taken, *expected, 0, kChannelTolerance), kDifferentShare)
        << "compare " << shot << " with " << reference;
    // A shot is kept when the test fails, so it can be compared with the reference by hand.
    if (!HasFailure()) std::filesystem::remove(shot);
  }

  ChildProgram gallery_;
  AutomationClient client_;
};

// The tap focuses edit 101, typing appends 'X' to 'Photos', and BackSpace removes it again.
TEST_P(GalleryTest, TypingIntoAnEditTellsEnChange) {
  TapControl(101);
  EXPECT_EQ(Status(), "EN_SETFOCUS 101");
  Type("X");
  EXPECT_EQ(Status(), "EN_CHANGE 101 PhotosX");
  EXPECT_EQ(ById(101).value()["text"], "PhotosX");
  Ok({{"command", "key"}, {"name", "BackSpace"}});
  EXPECT_EQ(ById(101).value()["text"], "Photos");
}

// A password field is reported only as flagged with its length. The typed text must not appear
// anywhere in the serialised tree.
TEST_P(GalleryTest, APasswordIsReportedOnlyByItsLength) {
  TapControl(102);
  Type("hunter2");
  const json field = ById(102).value();
  EXPECT_EQ(field["password"], true);
  EXPECT_EQ(field["textLength"], 7);
  EXPECT_EQ(Status(), "EN_CHANGE 102 7 characters");
  EXPECT_EQ(Tree().dump().find("hunter2"), std::string::npos);
}

// Taps two pixels (times the scale) inside the top and bottom edges of the spin hit its up and
// down arrows. From 1, up gives 2. Two downs report -1 each, but the value stops at 1.
TEST_P(GalleryTest, TheSpinStepsTheSizeByTheSignOfEachStep) {
  const json spin = ById(104).value();
  const auto& rect = spin["rect"];
  const int x = (rect[0].get<int>() + rect[2].get<int>()) / 2;
  const int top = rect[1].get<int>();
  const int bottom = rect[3].get<int>();
  Ok({{"command", "tap"}, {"x", x}, {"y", top + 2 * Scale()}});
  EXPECT_EQ(Status(), "UDN_DELTAPOS 104 +1");
  EXPECT_EQ(ById(103).value()["text"], "2");
  for (int step = 0; step < 2; ++step) Ok({{"command", "tap"}, {"x", x}, {"y", bottom - 2 * Scale()}});
  EXPECT_EQ(Status(), "UDN_DELTAPOS 104 -1");
  EXPECT_EQ(ById(103).value()["text"], "1");  // the gallery stops at 1, as the wizard does
  // The arrow keys in the field step the spin too.
  TapControl(103);
  // The Up key in the focused field raises the value from 1 to 2.
  Ok({{"command", "key"}, {"name", "Up"}});
  EXPECT_EQ(ById(103).value()["text"], "2");
}

// The tap opens the popup list of seven items. Tapping the fifth item, '1 hour', closes the popup
// and selects index 4.
TEST_P(GalleryTest, PickingFromTheDropDownListTellsCbnSelChange) {
  TapControl(105);
  const std::optional<json> popup = ByClass("ComboLBox");
  ASSERT_TRUE(popup);
  EXPECT_EQ(ById(105).value()["dropped"], true);
  const json& items = (*popup)["items"];
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[4]["text"], "1 hour");
  TapIn(items[4]["rect"]);
  EXPECT_FALSE(ByClass("ComboLBox"));
  EXPECT_EQ(ById(105).value()["selection"], 4);
  EXPECT_EQ(Status(), "CBN_SELCHANGE 105 1 hour");
}

TEST_P(GalleryTest, ACheckBoxTogglesOnATap) {
  TapControl(106);
  EXPECT_EQ(ById(106).value()["checked"], true);
  EXPECT_EQ(Status(), "BN_CLICKED 106 checked");
  TapControl(106);
  EXPECT_EQ(ById(106).value()["checked"], false);
}

// A tap 20 pixels (scaled) in from the header's left edge lands on column 0. The sort is ascending
// by name, and column 1 is still titled Size.
TEST_P(GalleryTest, AHeaderTapSortsTheListThroughReflection) {
  ToLists();
  const json header = ByClass("SysHeader32").value();
  const auto& rect = header["rect"];
  Ok({{"command", "tap"}, {"x", rect[0].get<int>() + 20 * Scale()}, {"y", (rect[1].get<int>() + rect[3].get<int>()) / 2}});
  EXPECT_EQ(Status(), "LVN_COLUMNCLICK 201 0 ascending");
  const json rows = ById(201).value()["rows"];
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0]["texts"][0], "A card with a rather long name");
  EXPECT_EQ(rows[3]["texts"][0], "Photos");
  EXPECT_EQ(ById(201).value()["columns"][1]["text"], "Size");
}

// A 900 ms hold on row 1 selects it and sends the context notification. A plain tap on row 2
// selects it, while the status still shows the earlier notification. A tap on row 4 leaves row 2
// selected.
TEST_P(GalleryTest, HoldingARowReachesTheListAsItsContextNotification) {
  ToLists();
  const json rows = ById(201).value()["rows"];
  const auto& row = rows[1]["rect"];
  const int x = row[0].get<int>() + 30 * Scale();
  const int y = (row[1].get<int>() + row[3].get<int>()) / 2;
  Ok({{"command", "hold"}, {"x", x}, {"y", y}, {"ms", 900}});
  EXPECT_EQ(Status(), "GN_CONTEXTMENU 201 row 1 Documents");
  EXPECT_EQ(ById(201).value()["rows"][1]["selected"], true);
  // A plain tap selects without the context notification.
  const auto& other = rows[2]["rect"];
  Ok({{"command", "tap"}, {"x", x}, {"y", (other[1].get<int>() + other[3].get<int>()) / 2}});
  EXPECT_EQ(Status(), "GN_CONTEXTMENU 201 row 1 Documents");
  EXPECT_EQ(ById(201).value()["rows"][2]["selected"], true);
  // Blank rows take no tap.
  const auto& blank = rows[4]["rect"];
  Ok({{"command", "tap"}, {"x", x}, {"y", (blank[1].get<int>() + blank[3].get<int>()) / 2}});
  EXPECT_EQ(ById(201).value()["rows"][2]["selected"], true);
}

TEST_P(GalleryTest, ExpandingATreeNodeFillsIt) {
  ToLists();
  const auto items = ById(202).value()["items"];
  ASSERT_GE(items.size(), 2u);
  // The JSON string "\\" is a single backslash, the root item's text.
  EXPECT_EQ(items[0]["text"], "\\");
  EXPECT_EQ(items[0]["expanded"], true);
  EXPECT_EQ(items[1]["text"], "My Documents");
  EXPECT_EQ(items[1]["hasChildren"], true);
  // The tap selects My Documents, and the Right key then expands it, adding its children at level
  // 2.
  TapIn(items[1]["rect"]);
  EXPECT_EQ(Status(), "TVN_SELCHANGED 202 My Documents");
  Ok({{"command", "key"}, {"name", "Right"}});
  EXPECT_EQ(Status(), "TVN_ITEMEXPANDING 202 My Documents");
  const auto after = ById(202).value()["items"];
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[1]["expanded"], true);
  EXPECT_EQ(after[1]["selected"], true);
  EXPECT_EQ(after[2]["text"], "Cards");
  EXPECT_EQ(after[2]["level"], 2);
  EXPECT_EQ(after[3]["text"], "notes.nbl");
}

// Each picture test first brings the gallery into a known state, then compares a screenshot with
// the reference for the current screen.
TEST_P(GalleryTest, TheFieldsPageLooksAsItShould) {
  TapControl(101);
  CompareWithReference("fields");
}

TEST_P(GalleryTest, TheOpenDropDownListLooksAsItShould) {
  TapControl(105);
  CompareWithReference("dropdown");
}

TEST_P(GalleryTest, TheListsPageLooksAsItShould) {
  ToLists();
  const auto items = ById(202).value()["items"];
  TapIn(items[1]["rect"]);
  Ok({{"command", "key"}, {"name", "Right"}});
  // The tree is expanded and the first row selected, so the reference picture shows both states.
  const json rows = ById(201).value()["rows"];
  TapIn(rows[0]["rect"]);
  CompareWithReference("lists");
}

INSTANTIATE_TEST_SUITE_P(Screens, GalleryTest, ::testing::Values("240x320", "480x640"),
                         [](const ::testing::TestParamInfo<std::string>& test) {
                           // Names the instances Scale1 and Scale2 after the screen parameter.
                           return "Scale" + std::string(test.param == "480x640" ? "2" : "1");
                         });

}  // namespace
