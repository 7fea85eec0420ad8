// A real program on the headless display, driven through its automation channel by the client
// library and by uictl.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

// The first window (depth first) with this text; nothing when there is none.
std::optional<json> FindByText(const json& windows, const std::string& text) {
  // Recurses into each window's "children" array before moving to the next sibling, so a match
  // deep in the first subtree wins over a later top-level one.
  for (const json& window : windows) {
    if (window["text"] == text) return window;
    if (auto found = FindByText(window["children"], text)) return found;
  }
  return std::nullopt;
}

class AutomationTest : public ::testing::Test {
 protected:
  // Starts the demo headless on a 240x320 screen with automation on, then connects; the loop polls
  // the tree every 10 ms, up to 500 times (about 5 s), until the main window's title shows.
  AutomationTest()
      : demo_(testing_support::TestProgram("uiwindow_demo"), {},
              {"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=240x320"}),
        client_(testing_support::ConnectToProgram(demo_.pid())) {
    // The channel opens before the program's window exists; input sent earlier would be lost.
    for (int tries = 0; tries < 500 && !FindByText(Tree(), "Velnor demo"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  json Tree() {
    const json answer = client_.Request({{"command", "tree"}});
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    // A reply without "windows" yields an empty array, so the lookups that follow find nothing
    // instead of throwing.
    return answer.value("windows", json::array());
  }
  // A reply without "ok" counts as a refusal.
  bool Ok(const json& request) { return client_.Request(request).value("ok", false); }

  ChildProgram demo_;
  AutomationClient client_;
};

TEST_F(AutomationTest, TheTreeShowsTheWindowsWithTheirPlacesAndStates) {
  ASSERT_TRUE(Ok({{"command", "idle"}}));
  const json windows = Tree();
  ASSERT_EQ(windows.size(), 1u);
  const json& main = windows[0];
  EXPECT_EQ(main["class"], "DemoMain");
  EXPECT_EQ(main["text"], "Velnor demo");
  EXPECT_EQ(main["rect"], json({0, 0, 240, 320}));
  EXPECT_EQ(main["visible"], true);
  EXPECT_EQ(main["active"], true);
  ASSERT_EQ(main["children"].size(), 3u);
  const std::optional<json> check = FindByText(windows, "Check me");
  ASSERT_TRUE(check);
  EXPECT_EQ((*check)["rect"], json({20, 60, 220, 90}));
  EXPECT_EQ((*check)["checked"], false);
  EXPECT_EQ((*check)["enabled"], true);
}

TEST_F(AutomationTest, ATapTogglesTheCheckBoxAndGivesItTheFocus) {
  // (100, 75) lies inside the check box rect (20, 60)-(220, 90), so each tap toggles it: false,
  // then true, then false.
  ASSERT_TRUE(Ok({{"command", "tap"}, {"x", 100}, {"y", 75}}));
  const std::optional<json> check = FindByText(Tree(), "Check me");
  ASSERT_TRUE(check);
  EXPECT_EQ((*check)["checked"], true);
  EXPECT_EQ((*check)["focus"], true);
  ASSERT_TRUE(Ok({{"command", "tap"}, {"x", 100}, {"y", 75}}));
  EXPECT_EQ(FindByText(Tree(), "Check me").value()["checked"], false);
}

TEST_F(AutomationTest, AHoldIsAPressHeldStillAndADragOffTheBoxCancelsIt) {
  // The drag starts on the box but ends at y 250, below its bottom at 90, so it must not toggle; a
  // 200 ms hold at the same point then does.
  ASSERT_TRUE(Ok({{"command", "drag"}, {"x1", 100}, {"y1", 75}, {"x2", 100}, {"y2", 250}}));
  EXPECT_EQ(FindByText(Tree(), "Check me").value()["checked"], false);
  ASSERT_TRUE(Ok({{"command", "hold"}, {"x", 100}, {"y", 75}, {"ms", 200}}));
  EXPECT_EQ(FindByText(Tree(), "Check me").value()["checked"], true);
}

TEST_F(AutomationTest, TextAndKeysReachTheFocusedField) {
  ASSERT_TRUE(Ok({{"command", "tap"}, {"x", 100}, {"y", 125}}));
  // The text holds a non-ASCII letter, which must come back intact through the tree's JSON.
  ASSERT_TRUE(Ok({{"command", "text"}, {"text", "pass wört"}}));
  EXPECT_TRUE(FindByText(Tree(), "pass wört"));
  ASSERT_TRUE(Ok({{"command", "key"}, {"name", "Return"}}));
  ASSERT_TRUE(Ok({{"command", "key"}, {"name", "4"}}));
  ASSERT_TRUE(Ok({{"command", "key"}, {"name", "2"}}));
  EXPECT_TRUE(FindByText(Tree(), "42"));
  // An unknown key name and an unknown command are both answered, with ok set to false.
  const json refused = client_.Request({{"command", "key"}, {"name", "NoSuchKey"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(client_.Request({{"command", "fly"}})["ok"], false);
}

TEST_F(AutomationTest, AScreenshotIsAPngOfTheScreen) {
  const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                     ("velnor-shot-" + std::to_string(demo_.pid()) + ".png");
  ASSERT_TRUE(Ok({{"command", "tap"}, {"x", 100}, {"y", 75}}));
  const json answer = client_.Request({{"command", "shot"}, {"path", shot.string()}});
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["width"], 240);
  EXPECT_EQ(answer["height"], 320);
  std::ifstream file(shot, std::ios::binary);
  char signature[8] = {};
  file.read(signature, 8);
  // A PNG file begins with one byte and then the letters "PNG", so bytes 1 to 3 are compared.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  // Setting VELNOR_KEEP_SHOT leaves the image in the temporary directory for inspection.
  if (!std::getenv("VELNOR_KEEP_SHOT")) std::filesystem::remove(shot);
}

TEST_F(AutomationTest, RotationTurnsTheScreenAndTheProgramFollows) {
  ASSERT_TRUE(Ok({{"command", "rotate"}}));
  const json status = client_.Request({{"command", "status"}});
  // Rotating swaps the 240x320 screen to 320x240, and the main window is resized to fill it.
  EXPECT_EQ(status["screen"], json({{"width", 320}, {"height", 240}}));
  EXPECT_EQ(Tree()[0]["rect"], json({0, 0, 320, 240}));
}

TEST_F(AutomationTest, TappingCloseEndsTheProgram) {
  // The program may end before it answers; either way it must end cleanly.
  try {
    // Any AutomationError from the lost connection is ignored; Wait then has to report exit code
    // 0.
    client_.Request({{"command", "tap"}, {"x", 100}, {"y", 175}});
  } catch (const AutomationError&) {
  }
  EXPECT_EQ(demo_.Wait(), 0);
}

TEST_F(AutomationTest, UictlDrivesTheOneAutomatedProgram) {
  const auto uictl = testing_support::InstalledProgram("uictl");
  // Without --pid or --title, uictl picks the one automated program; exit code 1 means the target
  // was not found or refused the command, and 2 means bad arguments.
  const auto tree = testing_support::Run(uictl, {"tree"});
  EXPECT_EQ(tree.exitCode, 0);
  EXPECT_NE(tree.output.find("\"Velnor demo\""), std::string::npos);
  EXPECT_EQ(testing_support::Run(uictl, {"--title", "Velnor demo", "tap", "100", "75"}).exitCode, 0);
  EXPECT_EQ(FindByText(Tree(), "Check me").value()["checked"], true);
  EXPECT_EQ(testing_support::Run(uictl, {"--pid", std::to_string(demo_.pid()), "key", "Bogus"}).exitCode, 1);
  EXPECT_EQ(testing_support::Run(uictl, {"--title", "Nobody", "tree"}).exitCode, 1);
  EXPECT_EQ(testing_support::Run(uictl, {"tap", "x"}).exitCode, 2);
  EXPECT_EQ(testing_support::Run(uictl, {}).exitCode, 2);
}

}  // namespace
