// The enter-password dialog and the About box in a real program on the headless display,
// driven through automation as a user would: typing, tapping the menu bar, the Return and
// Escape keys, a rotation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "shell/AboutDialog.h"
#include "skin/ByteStream.h"
#include "skin/PngDecoder.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using testing_support::FindInTree;

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;

// The id that the enter-password field carries in the window tree. Field finds the field by this
// id together with the class EDIT.
constexpr int kPasswordField = 13380;

// One pixel's channels, each 0 to 255. Count applies the three tests below through a member
// pointer.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  // Dark needs all three channels under 100, White needs exactly 255 in each, and Blue needs blue
  // above 180 with red and green under 90.
  bool Dark() const { return red < 100 && green < 100 && blue < 100; }
  bool White() const { return red == 255 && green == 255 && blue == 255; }
  bool Blue() const { return blue > 180 && red < 90 && green < 90; }
};

// A screenshot read back: rows bottom-up, blue, green, red.
class Picture {
 public:
  // Reads the whole file and decodes it as PNG. Loaded tells whether the decode left a non-empty
  // bitmap.
  explicit Picture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CMemStream stream(bytes.data(), bytes.size());
    DecodePng(bitmap_, stream);
  }
  bool Loaded() const { return !bitmap_.IsEmpty(); }
  Rgb At(int x, int y) const {
    // Rows are stored bottom-up, so screen row y is bitmap row height-1-y. The stride counts
    // pixels of three bytes each, in blue, green, red order. Nothing checks x and y, so they must
    // lie inside the picture. For example, on a 320-row shot, y 0 reads row 319.
    const std::uint8_t* pixel =
        bitmap_.bits() + (static_cast<std::size_t>(bitmap_.height() - 1 - y) * bitmap_.stride() + x) * 3;
    return {pixel[2], pixel[1], pixel[0]};
  }
  // How many pixels of the area (screen coordinates, right and bottom excluded) pass the test.
  int Count(int left, int top, int right, int bottom, bool (Rgb::*test)() const) const {
    // The area is half-open both ways: Count(0, 10, 5, 12, ...) tests a 5 by 2 block, 10 pixels.
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) count += (At(x, y).*test)() ? 1 : 0;
    }
    return count;
  }

 private:
  CSkinBitmap bitmap_;
};

// Each test calls Start first, which launches the probe program on the headless display at the
// given screen size and connects an automation client to it. Every helper below goes through that
// client.
class CardDialogs : public ::testing::Test {
 protected:
  void Start(const std::string& screen) {
    screen_ = screen;
    probe_.emplace(testing_support::TestProgram("carddialogs_probe"), std::vector<std::string>{},
                   std::vector<std::string>{"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "VELNOR_SCREEN=" + screen});
    client_.emplace(testing_support::ConnectToProgram(probe_->pid()));
    // Polls up to 500 times, 10 ms apart, until the Password menu-bar key is visible. That is the
    // sign that the probe's window and menu bar are up.
    for (int tries = 0; tries < 500 && !Key("Password"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Key("Password"));
  }

  // An answer without windows reads as an empty list, so searches then find nothing.
  json Tree() { return client_->Request({{"command", "tree"}}).value("windows", json::array()); }
  std::optional<json> Key(const std::string& label) {
    return FindInTree(Tree(), [&](const json& w) { return w["class"] == "MenuBarKey" && w["text"] == label && w["visible"] == true; });
  }
  std::optional<json> Field() {
    return FindInTree(Tree(), [](const json& w) { return w["class"] == "EDIT" && w["id"] == kPasswordField; });
  }
  // The visible top-level window with that caption.
  std::optional<json> Dialog() {
    for (const json& window : Tree()) {
      if (window["text"] == "Velnor" && window["visible"] == true) return window;
    }
    return std::nullopt;
  }
  bool InputPanelShown() {
    // The panel window can exist while hidden, so finding it is not enough; only its visible flag
    // counts.
    const auto panel = FindInTree(Tree(), [](const json& w) { return w["class"] == "SipWndClass"; });
    return panel && (*panel)["visible"] == true;
  }
  std::string Told() {
    // The STATIC with id 100 is the probe's result line. It reads "ready" until a dialog ends, and
    // "" means the line was not found.
    const auto line = FindInTree(Tree(), [](const json& w) { return w["class"] == "STATIC" && w["id"] == 100; });
    return line ? (*line)["text"].get<std::string>() : "";
  }
  // Every command must answer ok true; on failure the whole request is printed.
  void Request(json request) { ASSERT_EQ(client_->Request(request)["ok"], true) << request.dump(); }
  void TapAt(int x, int y) { Request({{"command", "tap"}, {"x", x}, {"y", y}}); }
  void Tap(const json& rect) {
    // rect is [left, top, right, bottom] and the tap goes to its middle. For example, [0, 26, 240,
    // 294] gives (120, 160).
    TapAt((rect[0].get<int>() + rect[2].get<int>()) / 2, (rect[1].get<int>() + rect[3].get<int>()) / 2);
  }
  void TapKey(const std::string& label) {
    const auto key = Key(label);
    ASSERT_TRUE(key) << label;
    Tap((*key)["rect"]);
  }
  void Type(const std::string& text) { Request({{"command", "text"}, {"text", text}}); }
  void Press(const std::string& name) { Request({{"command", "key"}, {"name", name}}); }
  // Kept in VELNOR_SHOTS when it names a folder, to be looked at; else in a folder of the test's
  // own that goes with it.
  std::unique_ptr<Picture> Shot(const std::string& name) {
    std::filesystem::path folder;
    if (const char* kept = std::getenv("VELNOR_SHOTS"); kept != nullptr) {
      folder = kept;
    } else {
      // The folder is named after this process so that each test process gets its own. ownShots_
      // remembers it so TearDown can delete it.
      folder = std::filesystem::temp_directory_path() / ("carddialogs-" + std::to_string(::getpid()));
      std::filesystem::create_directories(folder);
      ownShots_ = folder;
    }
    // The screen is part of the file name, so each screen size in the looped cases writes its own
    // shot.
    const std::filesystem::path file = folder / (name + "-" + screen_ + ".png");
    EXPECT_EQ(client_->Request({{"command", "shot"}, {"path", file.string()}})["ok"], true);
    return std::make_unique<Picture>(file);
  }
  void TearDown() override {
    if (!ownShots_.empty()) std::filesystem::remove_all(ownShots_);
  }

  std::string screen_;
  std::filesystem::path ownShots_;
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
  const json tree = Tree();
  // The whole tree is searched as text, so no attribute anywhere may hold the typed password.
  // textLength 9 is the length of "S3cret #1".
  EXPECT_EQ(tree.dump().find("S3cret"), std::string::npos);
  const auto typed = Field();
  ASSERT_TRUE(typed);
  EXPECT_EQ((*typed)["password"], true);
  EXPECT_EQ((*typed)["textLength"], 9);
  TapKey("Done");
  // 1 is the Done result, and the brackets hold the password the dialog handed back.
  EXPECT_EQ(Told(), "password 1 [S3cret #1]");
  EXPECT_FALSE(Field());
  EXPECT_FALSE(InputPanelShown());  // put away with the dialog
}

TEST_F(CardDialogs, CancelHandsBackNothingEvenAfterTyping) {
  Start("240x320");
  TapKey("Password");
  Type("half typed");
  TapKey("Cancel");
  // 2 is the Cancel result, and the typed text is dropped.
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
  // Taps at x 4, 40 pixels below the field's bottom edge.
  TapAt(4, (*field)["rect"][3].get<int>() + 40);
  EXPECT_FALSE(InputPanelShown());
  EXPECT_EQ((*Field())["focus"], false);
  Press("Return");
  ASSERT_TRUE(Dialog());
  EXPECT_EQ((*Field())["focus"], true);
  EXPECT_TRUE(InputPanelShown());
  // The result line is unchanged, so Return did not end the dialog.
  EXPECT_EQ(Told(), "ready");
  // With text in it, Return is Done.
  Type("pa55");
  Press("Return");
  EXPECT_EQ(Told(), "password 1 [pa55]");
  EXPECT_FALSE(Field());
}

// place is the dialog's rect [left, top, right, bottom]. scale multiplies the layout's pixel
// sizes, so the top of 26 at scale 1 becomes 52 at scale 2.
struct ScreenCase {
  const char* screen;
  int scale;
  json place;  // the dialog's, on the screen
};

TEST_F(CardDialogs, EnterPasswordDialogFillsTheScreenWithItsLabelLeftOfTheField) {
  const ScreenCase cases[] = {{"240x320", 1, {0, 26, 240, 294}}, {"480x640", 2, {0, 52, 480, 588}},
                              {"320x240", 1, {0, 26, 320, 214}}};
  for (const ScreenCase& test : cases) {
    SCOPED_TRACE(test.screen);
    Start(test.screen);
    TapKey("Password");
    const auto dialog = Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ((*dialog)["rect"], test.place);
    const auto field = Field();
    ASSERT_TRUE(field);
    const json& at = (*field)["rect"];
    const int s = test.scale;
    EXPECT_LT(at[2].get<int>(), test.place[2].get<int>());  // inside the dialog's width, rotated or not
    EXPECT_GT(at[1].get<int>(), test.place[1].get<int>() + 30 * s);  // below the header
    Type("pin");
    const auto picture = Shot("enter-password");
    ASSERT_TRUE(picture->Loaded());
    // "Enter Password:" is painted between the dialog's edge and the field, on the field's row.
    EXPECT_GT(picture->Count(0, at[1].get<int>(), at[0].get<int>() - s, at[3].get<int>(), &Rgb::Dark), 40 * s * s);
    // A pixel 2s in from the left and 10s below the field's top must be white background.
    EXPECT_TRUE(picture->At(2 * s, at[1].get<int>() + 10 * s).White());
    TapKey("Cancel");
    // Ends this case's program, so the next Start launches a fresh one at the next screen size.
    probe_.reset();
  }
}

TEST_F(CardDialogs, EnterPasswordDialogFollowsARotationAndKeepsWhatWasTyped) {
  Start("240x320");
  TapKey("Password");
  Type("turn");
  Request({{"command", "rotate"}});
  const auto dialog = Dialog();
  ASSERT_TRUE(dialog);
  // The 240x320 screen turns into 320x240, so the dialog takes the same rect the 320x240 case
  // expects without any rotation.
  EXPECT_EQ((*dialog)["rect"], json({0, 26, 320, 214}));
  const auto field = Field();
  ASSERT_TRUE(field);
  EXPECT_GT((*field)["rect"][2].get<int>(), 240);  // stretched to the wider screen
  EXPECT_LT((*field)["rect"][2].get<int>(), 320);
  // textLength 4 is "turn", so the typed text survived the relayout.
  EXPECT_EQ((*field)["textLength"], 4);
  TapKey("Done");
  EXPECT_EQ(Told(), "password 1 [turn]");
}

TEST_F(CardDialogs, AboutBoxSitsAndPaintsPerLayoutClassAndScaleAndDoneClosesIt) {
  const ScreenCase cases[] = {{"240x320", 1, {0, 26, 240, 294}}, {"480x640", 2, {0, 52, 480, 588}},
                              {"320x240", 1, {0, 26, 320, 214}}, {"640x480", 2, {0, 52, 640, 428}},
                              {"240x240", 1, {0, 26, 240, 214}}};
  for (const ScreenCase& test : cases) {
    SCOPED_TRACE(test.screen);
    Start(test.screen);
    TapKey("About");
    const auto about = Dialog();
    ASSERT_TRUE(about);
    EXPECT_EQ((*about)["rect"], test.place);
    // All offsets below are layout pixels times s, measured from the dialog's own edges.
    const int s = test.scale;
    const int left = test.place[0].get<int>();
    const int top = test.place[1].get<int>();
    const int right = test.place[2].get<int>();
    const int bottom = test.place[3].get<int>();
    const auto picture = Shot("about");
    ASSERT_TRUE(picture->Loaded());
    // The icon in the corner, the version line beside (or above) it, the rule under both.
    EXPECT_FALSE(picture->At(left + 8 * s, top + 10 * s).White());
    EXPECT_GT(picture->Count(left + 40 * s, top + 3 * s, right, top + 18 * s, &Rgb::Dark), 100 * s * s);
    // Checks the rule with a dark pixel 35s below the top and a white one 37s below it, both 2
    // pixels in from the right edge.
    EXPECT_TRUE(picture->At(right - 2, top + 35 * s).Dark());
    EXPECT_TRUE(picture->At(right - 2, top + 37 * s).White());
    // The logo in the middle; the contact lines at the bottom, their values in blue.
    EXPECT_FALSE(picture->At((left + right) / 2, (top + bottom) / 2).White());
    // Two bands 14s high, from 33s to 19s and from 17s to 3s above the bottom, each need more than
    // 50·s² blue pixels.
    EXPECT_GT(picture->Count(left, bottom - 33 * s, right, bottom - 19 * s, &Rgb::Blue), 50 * s * s);
    EXPECT_GT(picture->Count(left, bottom - 17 * s, right, bottom - 3 * s, &Rgb::Blue), 50 * s * s);
    EXPECT_GT(picture->Count(left, bottom - 33 * s, right, bottom - 3 * s, &Rgb::Dark), 100 * s * s);
    TapKey("Done");
    // The About box's Done ends it with 2.
    EXPECT_EQ(Told(), "about 2");
    EXPECT_FALSE(Dialog());
    probe_.reset();
  }
}

TEST(AboutBox, VersionLineNamesTheProductItsVersionAndBuild) {
  // Compares the exact string, so any change to the name, version or build number shows up here.
  EXPECT_EQ(AboutVersionLine(), u"Velnor v1.0 Build 1");
}

TEST_F(CardDialogs, AboutBoxFollowsARotationAndTheCancelKeyClosesIt) {
  Start("240x320");
  TapKey("About");
  Request({{"command", "rotate"}});
  const auto about = Dialog();
  ASSERT_TRUE(about);
  EXPECT_EQ((*about)["rect"], json({0, 26, 320, 214}));
  Press("Escape");
  // Escape gives the same 2 that Done gives.
  EXPECT_EQ(Told(), "about 2");
}

}  // namespace
