// The card list in a program of its own on the headless display, driven through the automation
// channel as a person would: taps on cards, blank rows and empty space, tap-and-hold menus and
// their commands, and taps on the column header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using testing_support::FindInTree;

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

// Each test starts its own host program with the screen size from the test parameter, then reads
// everything back through the host's window tree. Static control 101 carries the list's status as
// JSON: rows with texts, selection, focus and rects, and the list, header and columns. Static
// control 100 carries the text checked after a menu command.
class CardListProgram : public ::testing::TestWithParam<std::string> {
 protected:
  void Start() {
    // The host gets automation, the headless display and the parameter's screen size through its
    // environment; it is started with no arguments.
    host_.emplace(testing_support::TestProgram("cardlist_host"), std::vector<std::string>{},
                  std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + GetParam()});
    client_.emplace(testing_support::ConnectToProgram(host_->pid()));
    // Polls up to 500 times with 10 ms between tries, about five seconds, until control 101 holds
    // text, so no helper reads a status the host has not yet written.
    for (int tries = 0; tries < 500 && Status().is_null(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Status().is_null());
    // Pixel offsets in the helpers are written for 240x320 and doubled on 480x640.
    scale_ = GetParam() == "240x320" ? 1 : 2;
  }

  // Every helper asks for a fresh tree, so each read sees the host's state after the last command;
  // a reply without "windows" gives an empty array.
  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  std::string StaticText(int id) {
    const auto line = FindInTree(Tree(), [&](const json& w) { return w["class"] == "STATIC" && w["id"] == id; });
    // A missing control gives an empty string, which Status turns into null JSON.
    return line ? (*line)["text"].get<std::string>() : "";
  }
  std::string Told() { return StaticText(100); }
  // The host's description of its list.
  json Status() {
    const std::string text = StaticText(101);
    // Text that is not valid JSON makes json::parse throw.
    return text.empty() ? json() : json::parse(text);
  }
  // Names of the selected rows.
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    const json status = Status();
    for (const json& row : status["rows"]) {
      // Only rows whose "selected" is exactly true count, and each row is named by its first text.
      if (row["selected"] == true) names.push_back(row["texts"][0]);
    }
    return names;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const json status = Status();
    for (const json& row : status["rows"]) names.push_back(row["texts"][0]);
    return names;
  }
  // Rects are arrays of left, top, right and bottom, which is how OnRow and TapItem take their
  // middles.
  json RowRect(int row) { return Status()["rows"][row]["rect"]; }
  // The texts of the open popup menu's items; empty when none is open.
  std::vector<std::string> MenuTexts() {
    std::vector<std::string> texts;
    FindInTree(Tree(), [&](const json& w) {
      // Only the first visible window with a menu is read; returning true ends the search there.
      if (!w.contains("menu") || w.value("visible", false) != true) return false;
      for (const json& item : w["menu"]) texts.push_back(item["text"]);
      return true;
    });
    return texts;
  }
  std::optional<json> MenuItem(const std::string& text) {
    std::optional<json> found;
    // This search does not check visibility; it stops at the first menu holding the text.
    FindInTree(Tree(), [&](const json& w) {
      if (!w.contains("menu")) return false;
      for (const json& item : w["menu"]) {
        if (item["text"] == text) found = item;
      }
      return found.has_value();
    });
    return found;
  }
  void Send(const std::string& command, int x, int y) {
    const json answer = client_->Request({{"command", command}, {"x", x}, {"y", y}});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
  }
  // Taps or holds a little right of a row's left edge, on its name.
  void OnRow(const std::string& command, int row) {
    const json rect = RowRect(row);
    // For a rect of [0, 40, 240, 60] on 240x320 this taps (30, 50); on 480x640 the offset is 60.
    Send(command, rect[0].get<int>() + 30 * scale_, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void TapItem(const std::string& text) {
    const auto item = MenuItem(text);
    ASSERT_TRUE(item) << text;
    const json rect = (*item)["rect"];
    Send("tap", (rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void Shot(const std::string& name) {
    const char* folder = std::getenv("VELNOR_SHOTS");
    // Screenshots are taken only when VELNOR_SHOTS names a folder, as for example
    // cardlist-taps-240x320.png.
    if (folder == nullptr) return;
    const std::string path = (std::filesystem::path(folder) / (name + "-" + GetParam() + ".png")).string();
    EXPECT_EQ(client_->Request({{"command", "shot"}, {"path", path}})["ok"], true);
  }

  std::optional<ChildProgram> host_;
  std::optional<AutomationClient> client_;
  int scale_ = 1;
};

TEST_P(CardListProgram, TapsOnBlankRowsAndEmptySpaceLeaveTheSelection) {
  Start();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Delta"}));
  OnRow("tap", 5);  // a blank row
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Delta"}));
  OnRow("tap", 1);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Bravo"}));
  // Below the last whole row, inside the list.
  const json list = Status()["list"];
  // The tap lands two pixels (four on VGA) above the list's bottom edge.
  Send("tap", list[0].get<int>() + 30 * scale_, list[3].get<int>() - 2 * scale_);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Bravo"}));
  OnRow("tap", 4);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Bravo"}));
  Shot("cardlist-taps");
}

TEST_P(CardListProgram, HoldOnAnUnmountedCardWithoutPasswordOffersMountDeleteAndProperties) {
  Start();
  // A hold selects and focuses the row as well as opening its menu.
  OnRow("hold", 1);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Mount", "Delete", "Properties.."}));
  const json row = Status()["rows"][1];
  EXPECT_EQ(row["selected"], true);
  EXPECT_EQ(row["focused"], true);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Bravo"}));
  Shot("cardlist-menu-unmounted");
  TapItem("Mount");
  EXPECT_EQ(Told(), "message 3000");
  // Tapping a command closes the menu.
  EXPECT_TRUE(MenuTexts().empty());
}

TEST_P(CardListProgram, HoldOnAMountedCardWithPasswordOffersEveryCardCommand) {
  Start();
  OnRow("hold", 0);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Dismount", "Delete", "Explore", "Change Password...", "Properties.."}));
  Shot("cardlist-menu-mounted");
  TapItem("Change Password...");
  EXPECT_EQ(Told(), "message 3002");
  // The earlier command closed the menu, so it is opened again before the next command.
  OnRow("hold", 0);
  TapItem("Explore");
  EXPECT_EQ(Told(), "message 3008");
}

TEST_P(CardListProgram, HoldOnABlankRowOpensNoMenu) {
  Start();
  OnRow("hold", 4);
  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Delta"}));
}

TEST_P(CardListProgram, TwoTapsOnTheCardHeaderSortAscendingThenDescendingAboveTheBlankRows) {
  Start();
  const json status = Status();
  const json header = status["header"];
  const int cardColumn = status["columns"][0].get<int>();
  const int y = (header[1].get<int>() + header[3].get<int>()) / 2;
  // The rows after the three cards are blank, and they stay below the cards in both sort orders.
  const std::size_t rows = status["rows"].size();
  std::vector<std::string> expected{"Bravo", "Charlie", "Delta"};
  expected.resize(rows, "blank");

  // Tapping halfway across the first column's width keeps the tap inside the card column's header.
  Send("tap", header[0].get<int>() + cardColumn / 2, y);
  EXPECT_EQ(Names(), expected);
  Shot("cardlist-sorted");
  Send("tap", header[0].get<int>() + cardColumn / 2, y);
  // The descending order swaps Bravo and Delta, while Charlie stays in the middle.
  std::swap(expected[0], expected[2]);
  EXPECT_EQ(Names(), expected);
  // The mounted card's record moved with it.
  EXPECT_EQ(Status()["rows"][0]["value"], 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, CardListProgram, ::testing::Values("240x320", "480x640"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // The suites are named QVGA and VGA instead of by the raw screen sizes.
                           return param.param == "240x320" ? std::string("QVGA") : std::string("VGA");
                         });

}  // namespace
