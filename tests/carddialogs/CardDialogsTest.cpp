// The enter-password dialog and the About box in a real program on the headless display,
// driven through automation as a user would: typing, tapping the menu bar, the Return and
// Escape keys, a rotation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

constexpr int kPasswordField = 13380;

std::optional<json> Find(const json& windows, const std::function<bool(const json&)>& match) {
  for (const json& window : windows) {
    if (match(window)) return window;
    if (auto found = Find(window["children"], match)) return found;
  }
  return std::nullopt;
}

class CardDialogs : public ::testing::Test {
 protected:
  void Start(const std::string& screen) {
    screen_ = screen;
    probe_.emplace(testing_support::TestProgram("carddialogs_probe"), std::vector<std::string>{},
                   std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + screen});
    for (int tries = 0;; ++tries) {
      try {
        client_.emplace(AutomationClient::Connect(AutomationTarget{probe_->pid(), std::nullopt}));
        break;
      } catch (const AutomationError&) {
        ASSERT_LT(tries, 500);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    for (int tries = 0; tries < 500 && !Key("Password"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Key("Password"));
  }

  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  std::optional<json> Key(const std::string& label) {
    return Find(Tree(), [&](const json& w) { return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true; });
  }
  std::optional<json> Field() {
    return Find(Tree(), [](const json& w) { return w["class"] == "EDIT" && w["id"] == kPasswordField; });
  }
  // The visible top-level window with that caption.
  std::optional<json> Dialog() {
    for (const json& window : Tree()) {
      if (window["text"] == "Velnor" && window["visible"] == true) return window;
    }
    return std::nullopt;
  }
  bool InputPanelShown() {
    const auto panel = Find(Tree(), [](const json& w) { return w["class"] == "SipWndClass"; });
    return panel && (*panel)["visible"] == true;
  }
  std::string Told() {
    const auto line = Find(Tree(), [](const json& w) { return w["class"] == "STATIC" && w["id"] == 100; });
    return line ? (*line)["text"].get<std::string>() : "";
  }
  void Request(json request) { ASSERT_EQ(client_->Request(request)["ok"], true) << request.dump(); }
  void TapAt(int x, int y) { Request({{"command", "tap"}, {"x", x}, {"y", y}}); }
  void Tap(const json& rect) {
    TapAt((rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void TapKey(const std::string& label) {
    const auto key = Key(label);
    ASSERT_TRUE(key) << label;
    Tap((*key)["rect"]);
  }
  void Type(const std::string& text) { Request({{"command", "text"}, {"text", text}}); }
  void Press(const std::string& name) { Request({{"command", "key"}, {"name", name}}); }
  // Saved only when VELNOR_SHOTS names a folder: pictures to look at, not to compare.
  void Shot(const std::string& name) {
    if (const char* folder = std::getenv("VELNOR_SHOTS"); folder != nullptr) {
      Request({{"command", "shot"}, {"path", (std::filesystem::path(folder) / (name + "-" + screen_ + ".png")).string()}});
    }
  }

  std::string screen_;
  std::optional<ChildProgram> probe_;
  std::optional<AutomationClient> client_;
};

TEST_F(CardDialogs, DoneHandsBackTheTypedPasswordWhichTheWindowTreeNeverShows) {
  Start("240x320");
  TapKey("Password");
  const auto field = Field();
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["focus"], true);  // ready for typing at once
  EXPECT_TRUE(InputPanelShown());
  Type("S3cret #1");
  Shot("enter-password");
  const json tree = Tree();
  EXPECT_EQ(tree.dump().find("S3cret"), std::string::npos);
  const auto typed = Field();
  ASSERT_TRUE(typed);
  EXPECT_EQ((*typed)["password"], true);
  EXPECT_EQ((*typed)["textLength"], 9);
  TapKey("Done");
  EXPECT_EQ(Told(), "password 1 [S3cret #1]");
  EXPECT_FALSE(Field());
  EXPECT_FALSE(InputPanelShown());  // put away with the dialog
}

TEST_F(CardDialogs, CancelHandsBackNothingEvenAfterTyping) {
  Start("240x320");
  TapKey("Password");
  Type("half typed");
  TapKey("Cancel");
  EXPECT_EQ(Told(), "password 2 []");
  EXPECT_FALSE(InputPanelShown());
  // Escape, the hardware cancel key, is Cancel too.
  TapKey("Password");
  Type("more");
  Press("Escape");
  EXPECT_EQ(Told(), "password 2 []");
}

TEST_F(CardDialogs, DoneWithAnEmptyFieldEndsWithIdokAndAnEmptyPassword) {
  Start("240x320");
  TapKey("Password");
  TapKey("Done");
  EXPECT_EQ(Told(), "password 1 []");
}

TEST_F(CardDialogs, ReturnInAnEmptyFieldKeepsTheDialogOpenAndPutsTheFocusBackInTheField) {
  Start("240x320");
  TapKey("Password");
  // A tap beside the field hides the input panel and takes the focus from the field.
  const auto field = Field();
  ASSERT_TRUE(field);
  TapAt(4, (*field)["rect"][3].get<int>() + 40);
  EXPECT_FALSE(InputPanelShown());
  EXPECT_EQ((*Field())["focus"], false);
  Press("Return");
  ASSERT_TRUE(Dialog());
  EXPECT_EQ((*Field())["focus"], true);
  EXPECT_TRUE(InputPanelShown());
  EXPECT_EQ(Told(), "ready");
  // With text in it, Return is Done.
  Type("pa55");
  Press("Return");
  EXPECT_EQ(Told(), "password 1 [pa55]");
  EXPECT_FALSE(Field());
}

TEST_F(CardDialogs, EnterPasswordDialogFillsTheScreenBetweenTheBars) {
  for (const auto& [screen, place] : {std::pair{"240x320", json{0, 26, 240, 294}}, std::pair{"480x640", json{0, 52, 480, 588}},
                                       std::pair{"320x240", json{0, 26, 320, 214}}}) {
    SCOPED_TRACE(screen);
    Start(screen);
    TapKey("Password");
    const auto dialog = Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ((*dialog)["rect"], place);
    const auto field = Field();
    ASSERT_TRUE(field);
    // The field stays on the dialog, right of its label.
    EXPECT_GT((*field)["rect"][0].get<int>(), place[2].get<int>() / 4);
    EXPECT_LT((*field)["rect"][2].get<int>(), place[2].get<int>());
    Type("pin");
    Shot("enter-password");
    TapKey("Cancel");
    probe_.reset();
  }
}

struct AboutCase {
  const char* screen;
  json place;
};

TEST_F(CardDialogs, AboutBoxSitsPerLayoutClassAndScaleAndDoneClosesIt) {
  const AboutCase cases[] = {{"240x320", {0, 26, 240, 294}}, {"480x640", {0, 52, 480, 588}}, {"320x240", {0, 26, 320, 214}},
                             {"640x480", {0, 52, 640, 428}}, {"240x240", {0, 26, 240, 214}}};
  for (const AboutCase& test : cases) {
    SCOPED_TRACE(test.screen);
    Start(test.screen);
    TapKey("About");
    const auto about = Dialog();
    ASSERT_TRUE(about);
    EXPECT_EQ((*about)["rect"], test.place);
    Shot("about");
    TapKey("Done");
    EXPECT_EQ(Told(), "about 2");
    EXPECT_FALSE(Dialog());
    probe_.reset();
  }
}

TEST_F(CardDialogs, AboutBoxFollowsARotationAndTheCancelKeyClosesIt) {
  Start("240x320");
  TapKey("About");
  Request({{"command", "rotate"}});
  const auto about = Dialog();
  ASSERT_TRUE(about);
  EXPECT_EQ((*about)["rect"], json({0, 26, 320, 214}));
  Press("Escape");
  EXPECT_EQ(Told(), "about 2");
}

}  // namespace
