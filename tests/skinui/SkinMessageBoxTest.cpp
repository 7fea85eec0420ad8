// The message box in a real program on the headless backend, driven through automation: the
// answer of each button, pressing and sliding off, dragging by the header, taps on the text,
// rotation, a skin without the box's images, and how each kind of message looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/ui/automation/AutomationClient.h"
#include "skin/ByteStream.h"
#include "skin/PngDecoder.h"
#include "tests/support/HostFiles.h"
#include "tests/uiwindow/UiTestSupport.h"
#include "tests/uiwindow/AutomationTestSupport.h"

namespace {

using namespace platform;
using nlohmann::json;
using testing_support::ChildProgram;
namespace fs = std::filesystem;

// The installed skin's message box images, per scale unit.
constexpr int kHeaderHeight = 36;
constexpr int kButtonHeight = 26;
constexpr int kIconSize = 28;

struct Screen {
  const char* name;
  int width;
  int height;
  int scale;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

constexpr Screen kQvga{"240x320", 240, 320, 1};
constexpr Screen kVga{"480x640", 480, 640, 2};
constexpr Screen kQvgaLandscape{"320x240", 320, 240, 1};
constexpr Screen kVgaLandscape{"640x480", 640, 480, 2};

RECT RectOf(const json& rect) {
  return RECT{rect[0].get<int>(), rect[1].get<int>(), rect[2].get<int>(), rect[3].get<int>()};
}

// A folder of its own under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velnor-msgbox-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A screenshot read back: colours by screen position.
class Picture {
 public:
  explicit Picture(const fs::path& file) {
    const std::string bytes = testing_support::ReadFile(file);
    CMemStream stream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    DecodePng(bitmap_, stream);
  }
  bool empty() const { return bitmap_.IsEmpty(); }
  int width() const { return bitmap_.width(); }
  COLORREF At(int x, int y) const {
    const std::uint8_t* pixel = bitmap_.bits() + (static_cast<std::size_t>(bitmap_.height() - 1 - y) * bitmap_.stride() +
                                                  static_cast<std::size_t>(x)) * 3;
    return RGB(pixel[2], pixel[1], pixel[0]);
  }
  // Pixels of the area darker than mid grey in every channel.
  int DarkPixels(const RECT& area) const {
    int dark = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const COLORREF colour = At(x, y);
        if (GetRValue(colour) < 128 && GetGValue(colour) < 128 && GetBValue(colour) < 128) ++dark;
      }
    }
    return dark;
  }
  // The bounds of the dark pixels of the area.
  RECT DarkBounds(const RECT& area) const {
    RECT bounds{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const COLORREF colour = At(x, y);
        if (GetRValue(colour) < 128 && GetGValue(colour) < 128 && GetBValue(colour) < 128) {
          bounds = RECT{std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x + 1),
                        std::max(bounds.bottom, y + 1)};
        }
      }
    }
    return bounds;
  }

 private:
  CSkinBitmap bitmap_;
};

class MessageBoxProgram : public ::testing::Test {
 protected:
  void Start(const Screen& screen, const std::vector<std::string>& messages,
             std::vector<std::string> environment = {}) {
    screen_ = screen;
    environment.insert(environment.end(), {"VELNOR_AUTOMATION=1", "VELNOR_DISPLAY=headless", "SDL_AUDIODRIVER=dummy",
                                           std::string("VELNOR_SCREEN=") + screen.name});
    probe_.emplace(testing_support::TestProgram("skinui_msgbox_probe"), messages, environment);
    client_.emplace(testing_support::ConnectToProgram(probe_->pid()));
  }

  int s() const { return screen_.scale; }
  json Request(const json& request) { return client_->Request(request); }
  void Idle() { ASSERT_EQ(Request({{"command", "idle"}})["ok"], true); }
  json Tree() { return Request({{"command", "tree"}}).value("windows", json::array()); }

  // The box window, when one is visible.
  std::optional<RECT> Box() {
    for (const json& window : Tree()) {
      std::string windowClass = window["class"].get<std::string>();
      std::transform(windowClass.begin(), windowClass.end(), windowClass.begin(), ::tolower);
      if (windowClass.find("dialog") != std::string::npos && window["text"] == "" && window["visible"] == true) {
        return RectOf(window["rect"]);
      }
    }
    return std::nullopt;
  }
  // The box once it is fully open.
  RECT OpenBox() {
    for (int tries = 0; tries < 500; ++tries) {
      Idle();
      const std::optional<RECT> box = Box();
      if (box && RectWidth(*box) == 236 * s()) return *box;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no message box opened";
    return RECT{};
  }
  std::string Answers() {
    std::function<std::optional<std::string>(const json&)> find = [&](const json& windows) -> std::optional<std::string> {
      for (const json& window : windows) {
        if (window["class"] == "STATIC" && window["id"] == 100) return window["text"].get<std::string>();
        if (auto found = find(window["children"])) return found;
      }
      return std::nullopt;
    };
    return find(Tree()).value_or("");
  }
  // Waits for the line to tell `expected`.
  void ExpectAnswers(const std::string& expected) {
    std::string told;
    for (int tries = 0; tries < 500; ++tries) {
      told = Answers();
      if (told == expected) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(told, expected);
  }

  // Centre of button `index` of `count` on the box.
  POINT ButtonCentre(const RECT& box, int index, int count) {
    const int left = count == 1 ? 159 * s() / 2 : (82 * s() - 6 * s()) / 2 + index * 83 * s();
    return POINT{box.left + left + 77 * s() / 2, box.bottom - 10 * s() - kButtonHeight * s() / 2};
  }
  POINT HeaderPoint(const RECT& box) { return POINT{box.left + 118 * s(), box.top + kHeaderHeight * s() / 2}; }

  void Tap(POINT point) { ASSERT_EQ(Request({{"command", "tap"}, {"x", point.x}, {"y", point.y}})["ok"], true); }
  void Drag(POINT from, POINT to) {
    ASSERT_EQ(Request({{"command", "drag"}, {"x1", from.x}, {"y1", from.y}, {"x2", to.x}, {"y2", to.y}})["ok"], true);
  }
  void Key(const std::string& name) { ASSERT_EQ(Request({{"command", "key"}, {"name", name}})["ok"], true); }

  Screen screen_ = kQvga;
  std::optional<ChildProgram> probe_;
  std::optional<AutomationClient> client_;
};

class MessageBoxOnEachScreen : public MessageBoxProgram, public ::testing::WithParamInterface<Screen> {};

TEST_P(MessageBoxOnEachScreen, ReleasingAButtonAnswersItsIdAndOneBoxServesEveryCall) {
  struct Release {
    const char* type;
    int buttons;
    int index;
    const char* answer;
  };
  const Release releases[] = {
      {"40", 1, 0, "1"}, {"24", 2, 0, "6"}, {"24", 2, 1, "7"}, {"15", 2, 0, "4"},
      {"15", 2, 1, "2"}, {"1", 2, 1, "2"},  {"40015", 2, 0, "4"},  // the bits above 7 are ignored
  };
  std::vector<std::string> messages;
  for (const Release& release : releases) messages.push_back(release.type);
  Start(GetParam(), messages);
  std::string answers = "answers";
  for (const Release& release : releases) {
    SCOPED_TRACE(release.type);
    const RECT box = OpenBox();
    EXPECT_EQ(box.left, (screen_.width - 236 * s()) / 2);
    Tap(ButtonCentre(box, release.index, release.buttons));
    answers += std::string(" ") + release.answer;
    ExpectAnswers(answers);
  }
  EXPECT_FALSE(Box());
}

TEST_P(MessageBoxOnEachScreen, APressedButtonSlidOffAndLiftedStillAnswers) {
  Start(GetParam(), {"24"});
  const RECT box = OpenBox();
  // Down on "No", off the box across the header, up outside it.
  Drag(ButtonCentre(box, 1, 2), POINT{box.left + 20 * s(), box.top - 10 * s()});
  ExpectAnswers("answers 7");
}

TEST_P(MessageBoxOnEachScreen, TheHeaderDragsTheBoxAndTheTextDoesNothing) {
  Start(GetParam(), {"10"});
  const RECT box = OpenBox();
  const POINT from = HeaderPoint(box);
  Drag(from, POINT{from.x - 30 * s(), from.y + 40 * s()});
  const std::optional<RECT> moved = Box();
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (RECT{box.left - 30 * s(), box.top + 40 * s(), box.right - 30 * s(), box.bottom + 40 * s()}));

  Tap(POINT{(moved->left + moved->right) / 2, moved->top + (kHeaderHeight + 15) * s()});  // on the text
  Idle();
  EXPECT_EQ(Box(), moved);
  EXPECT_EQ(Answers(), "ready");

  Tap(ButtonCentre(*moved, 0, 1));
  ExpectAnswers("answers 1");
}

TEST_P(MessageBoxOnEachScreen, RotationCentresTheBoxAgain) {
  Start(GetParam(), {"30"});
  const RECT box = OpenBox();
  const int height = RectHeight(box);
  ASSERT_EQ(Request({{"command", "rotate"}})["ok"], true);
  Idle();
  const std::optional<RECT> turned = Box();
  ASSERT_TRUE(turned);
  // The screen is now as wide as it was high.
  const int left = (screen_.height - 236 * s()) / 2;
  const int top = (screen_.width - height) / 2;
  EXPECT_EQ(*turned, (RECT{left, top, left + 236 * s(), top + height}));
  Tap(ButtonCentre(*turned, 0, 1));
  ExpectAnswers("answers 1");
}

TEST_P(MessageBoxOnEachScreen, TheOkAndCancelKeysAnswerOneAndTwo) {
  Start(GetParam(), {"24", "15"});
  OpenBox();
  Key("Return");
  ExpectAnswers("answers 1");
  OpenBox();
  Key("Escape");
  ExpectAnswers("answers 1 2");
}

// Each kind of message: white body in a black frame, the header image with the caption, the
// icon, labelled buttons and the text centred on one line or wrapped. VELNOR_SHOTS names a
// folder to keep the pictures in for a person to look at.
TEST_P(MessageBoxOnEachScreen, EachKindOfMessageLooksRight) {
  struct Kind {
    const char* name;
    const char* message;
    int buttons;
    bool wraps;
  };
  const Kind kinds[] = {
      {"information", "40:The card was mounted.", 1, false},
      {"warning", "30:The card is still in use.", 1, false},
      {"error", "10:The card file could not be created. Check that the storage card is not full and try again.", 1,
       true},
      {"question", "24:Dismount the card now?", 2, false},
      {"retry", "15:The card could not be dismounted.", 2, false},
  };
  std::vector<std::string> messages;
  for (const Kind& kind : kinds) messages.push_back(kind.message);
  Start(GetParam(), messages);
  TempFolder scratch;
  const char* keep = std::getenv("VELNOR_SHOTS");
  std::string answers = "answers";
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const RECT box = OpenBox();
    const fs::path file = (keep != nullptr ? fs::path(keep) : scratch.path()) /
                          (std::string("msgbox-") + screen_.name + "-" + kind.name + ".png");
    ASSERT_EQ(Request({{"command", "shot"}, {"path", file.string()}})["ok"], true);
    const Picture picture(file);
    ASSERT_FALSE(picture.empty());
    const int h = kHeaderHeight * s();
    EXPECT_EQ(picture.At(box.left, box.top + h + 2 * s()), RGB(0, 0, 0));  // the frame
    EXPECT_EQ(picture.At(box.right - 1, box.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(picture.At(box.left + 3 * s(), box.bottom - 5 * s()), RGB(255, 255, 255));  // the body
    EXPECT_NE(picture.At(box.left + 60 * s(), box.top + 2 * s()), RGB(255, 255, 255));   // the header image
    // The caption, centred in the header, and the icon at its left.
    const RECT caption = picture.DarkBounds(RECT{box.left + 40 * s(), box.top, box.right - 40 * s(), box.top + h});
    EXPECT_NEAR((caption.left + caption.right) / 2, (box.left + box.right) / 2, 2 * s());
    const RECT icon{box.left + 2 * s(), box.top + (h - kIconSize * s()) / 2, box.left + (2 + kIconSize) * s(),
                    box.top + (h + kIconSize * s()) / 2};
    EXPECT_NE(picture.At(icon.left + kIconSize * s() / 2, icon.top + kIconSize * s() / 2),
              picture.At(icon.right + 2 * s(), icon.top + kIconSize * s() / 2));
    // Every button carries a label.
    for (int i = 0; i < kind.buttons; ++i) {
      const POINT centre = ButtonCentre(box, i, kind.buttons);
      EXPECT_GT(picture.DarkPixels(RECT{centre.x - 30 * s(), centre.y - 8 * s(), centre.x + 30 * s(), centre.y + 8 * s()}),
                10 * s())
          << "button " << i;
    }
    // The text: between the header and the buttons, centred when it fits one line, else
    // filling the text width from 15s.
    const RECT body{box.left + 2 * s(), box.top + h + 2 * s(), box.right - 2 * s(),
                    box.bottom - (10 + kButtonHeight + 5) * s()};
    const RECT text = picture.DarkBounds(body);
    ASSERT_LT(text.left, text.right);
    if (kind.wraps) {
      EXPECT_GT(RectHeight(text), 20 * s());
      EXPECT_GE(text.left, box.left + 10 * s());
      EXPECT_LE(text.right, box.left + 231 * s());
    } else {
      EXPECT_LT(RectHeight(text), 18 * s());
      EXPECT_NEAR((text.left + text.right) / 2, (box.left + box.right) / 2, 2 * s());
    }
    Tap(ButtonCentre(box, 0, kind.buttons));
    answers += kind.buttons == 1 ? " 1" : (std::string(kind.message).starts_with("24") ? " 6" : " 4");
    ExpectAnswers(answers);
  }
}

// The skinned window the boxes open over, as the program shows it with the task bar and its
// menu bar: header bar across the width with title and icon, the grey line, a white body.
TEST_P(MessageBoxOnEachScreen, TheSkinnedWindowBehindLooksRight) {
  constexpr int kBarHeight = 30;  // the installed skin's header bar, per scale unit
  Start(GetParam(), {});
  ExpectAnswers("ready");
  Idle();
  std::optional<RECT> frame;
  bool doneKey = false;
  for (const json& window : Tree()) {
    if (window["title"] == "Message Box Probe" || window["text"] == "Message Box Probe") frame = RectOf(window["rect"]);
    for (const json& child : window["children"]) {
      doneKey = doneKey || (child["class"] == "MenuBarKey" && child["text"] == "Done" && child["visible"] == true);
    }
  }
  ASSERT_TRUE(frame);
  EXPECT_TRUE(doneKey);
  EXPECT_EQ(frame->left, 0);
  EXPECT_EQ(frame->right, screen_.width);
  TempFolder scratch;
  const char* keep = std::getenv("VELNOR_SHOTS");
  const fs::path file =
      (keep != nullptr ? fs::path(keep) : scratch.path()) / (std::string("skinframe-") + screen_.name + ".png");
  ASSERT_EQ(Request({{"command", "shot"}, {"path", file.string()}})["ok"], true);
  const Picture picture(file);
  ASSERT_FALSE(picture.empty());
  const int b = kBarHeight * s();
  const int top = frame->top;
  EXPECT_EQ(picture.At(5, top + b + s()), RGB(0x79, 0x79, 0x79));
  EXPECT_EQ(picture.At(5, top + b + 2 * s()), RGB(255, 255, 255));
  EXPECT_EQ(picture.At(screen_.width - 5, frame->bottom - 5), RGB(255, 255, 255));
  EXPECT_NE(picture.At(5, top + b / 2), RGB(255, 255, 255));
  EXPECT_EQ(picture.At(5, top + b - 1), picture.At(screen_.width - 5, top + b - 1));  // the bar across the width
  EXPECT_GT(picture.DarkPixels(RECT{5 * s(), top + b + 5 * s(), 120 * s(), top + b + 30 * s()}), 5);  // "ready"
}

INSTANTIATE_TEST_SUITE_P(Screens, MessageBoxOnEachScreen,
                         ::testing::Values(kQvga, kVga, kQvgaLandscape, kVgaLandscape),
                         [](const ::testing::TestParamInfo<Screen>& param) {
                           const std::string size = param.param.scale == 1 ? "QVGA" : "VGA";
                           return param.param.width > param.param.height ? size + "Landscape" : size;
                         });

TEST_F(MessageBoxProgram, ASkinWithoutTheImagesAnswersZeroAndShowsNothing) {
  TempFolder install;
  fs::create_directories(install.path() / "interfaces");
  Start(kQvga, {"10", "24"}, {"VELNOR_BIN=" + install.path().string()});
  ExpectAnswers("answers 0 0");
  EXPECT_FALSE(Box());
}

}  // namespace
