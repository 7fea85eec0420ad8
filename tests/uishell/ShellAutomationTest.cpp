// The shell and the framework in a real program on the headless display, driven through the
// automation channel: the menu bar's keys, the drop-down menu and its submenu, relabelling, a
// nested modal dialog and screenshots are checked in process (FrameworkTest).
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using testing_support::FindInTree;

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

// Reads the rect as [left, top, right, bottom] and returns its integer centre, e.g. [0, 294, 120,
// 320] gives x 60, y 307.
json CentreOf(const json& rect) {
  return {{"x", (rect[0].get<int>() + rect[2].get<int>()) / 2}, {"y", (rect[1].get<int>() + rect[3].get<int>()) / 2}};
}

class ShellProgram : public ::testing::Test {
 protected:
  void Start(const std::string& screen) {
    // Starts the demo with automation on, the headless display and the given screen size, then
    // connects to it by its pid.
    demo_.emplace(testing_support::TestProgram("uishell_demo"), std::vector<std::string>{},
                  std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + screen});
    client_.emplace(testing_support::ConnectToProgram(demo_->pid()));
    // Waits up to 500 tries of 10 ms until the visible "Tools" key shows that the menu bar is up.
    for (int tries = 0; tries < 500 && !Key("Tools"); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Key("Tools"));
  }

  // Asks for a fresh tree on every call, so each lookup sees the current windows; a reply without
  // "windows" gives an empty array.
  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  std::optional<json> Key(const std::string& label) {
    return FindInTree(Tree(), [&](const json& w) { return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true; });
  }
  std::optional<json> MenuItem(const std::string& text) {
    std::optional<json> found;
    // The walk's own result is not used: the predicate keeps the matching item in `found` and
    // stops at the first window whose menu holds the text.
    FindInTree(Tree(), [&](const json& w) {
      if (!w.contains("menu")) return false;
      for (const json& item : w["menu"]) {
        if (item["text"] == text) found = item;
      }
      return found.has_value();
    });
    return found;
  }
  std::optional<json> Window(const std::string& text) {
    return FindInTree(Tree(), [&](const json& w) { return w["text"] == text && w["visible"] == true; });
  }
  bool WaitFor(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 500; ++tries) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Told() {
    const auto line = FindInTree(Tree(), [](const json& w) { return w["class"] == "STATIC" && w["id"] == 100; });
    return line ? (*line)["text"].get<std::string>() : "";
  }
  void Tap(const json& rect) {
    json request = CentreOf(rect);
    request["command"] = "tap";
    ASSERT_EQ(client_->Request(request)["ok"], true);
  }
  void TapKey(const std::string& label) {
    const auto key = Key(label);
    ASSERT_TRUE(key) << label;
    Tap((*key)["rect"]);
  }
  void TapItem(const std::string& text) {
    const auto item = MenuItem(text);
    ASSERT_TRUE(item) << text;
    Tap((*item)["rect"]);
  }

  std::optional<ChildProgram> demo_;
  std::optional<AutomationClient> client_;
};

TEST_F(ShellProgram, TheToolsKeyOpensItsMenuAndASubmenuItemReachesTheWindow) {
  Start("240x320");
  // At 240x320 the key takes the left half of the bottom 26 rows.
  EXPECT_EQ((*Key("Tools"))["rect"], json({0, 294, 120, 320}));
  TapKey("Tools");
  // "popup 0" and "popup 1" are the positions the demo reads from WM_INITMENUPOPUP: "Tools" first
  // on the bar, "Card Operations" second in its menu.
  EXPECT_EQ(Told(), "popup 0");
  const auto about = MenuItem("About");
  ASSERT_TRUE(about);
  EXPECT_EQ((*about)["checked"], true);
  EXPECT_TRUE(MenuItem("Card Operations").value()["popup"]);
  TapItem("Card Operations");
  EXPECT_EQ(Told(), "popup 1");
  TapItem("Dismount");
  EXPECT_EQ(Told(), "card 32816");
  EXPECT_FALSE(MenuItem("New Card"));  // every menu closed
}

TEST_F(ShellProgram, ANestedModalDialogDisablesTheDialogBelowUntilItEnds) {
  Start("240x320");
  TapKey("Tools");
  TapItem("New Card");
  ASSERT_TRUE(WaitFor([&] { return Window("More").has_value(); }));
  Tap((*Window("More"))["rect"]);
  ASSERT_TRUE(WaitFor([&] { return Window("Inner").has_value(); }));
  // While "Inner" runs, both dialogs below it are disabled.
  EXPECT_EQ((*Window("Confirm"))["enabled"], false);
  EXPECT_EQ((*Window("Velnor Demo"))["enabled"], false);
  ASSERT_EQ(client_->Request({{"command", "key"}, {"name", "Escape"}})["ok"], true);
  ASSERT_TRUE(WaitFor([&] { return !Window("Inner").has_value(); }));
  EXPECT_EQ((*Window("Confirm"))["enabled"], true);
  TapKey("Done");
  // This is what OnNewCard reports once Done has ended the confirmation with 1 and Escape has
  // ended the inner dialog with 2.
  ASSERT_TRUE(WaitFor([&] { return Told() == "confirm 1 inner 2"; })) << Told();
  EXPECT_EQ((*Window("Velnor Demo"))["enabled"], true);
}

TEST_F(ShellProgram, AboutRelabelsTheExitKeyAndTheRelabelledKeyEndsTheProgram) {
  Start("240x320");
  TapKey("Tools");
  TapItem("About");
  EXPECT_EQ(Told(), "about");
  // After "About" the key that read "Exit" reads "Done"; tapping it ends the main dialog and with
  // it the program.
  EXPECT_FALSE(Key("Exit"));
  try {
    TapKey("Done");
  } catch (const AutomationError&) {
    // the program may end before it answers
  }
  EXPECT_EQ(demo_->Wait(), 0);
}

}  // namespace
