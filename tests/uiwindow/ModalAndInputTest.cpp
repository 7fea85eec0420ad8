// Modal loops that nest, activation by program and by stylus, stylus capture, keys, text and
// hot keys.
#include <gtest/gtest.h>

#include "platform/ui/window/Input.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using testing_support::MessageLog;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using Log = std::vector<std::string>;

// Private message that makes each level open the next: main opens first, first opens second, and
// second starts its close timer. It is posted rather than sent, so the message pump inside the
// enclosing modal loop delivers it.
constexpr UINT kOpenModal = WM_USER + 100;
// Timer id that the innermost window sets and then checks in WM_TIMER, so that any other timer
// falls through to DefWindowProcW.
constexpr UINT kCloseTimer = 7;

// Shared by the procedure and the test: events holds the trace lines in the order the handlers
// ran, and the three handles tell the procedure which level a message reached.
struct ModalTrace {
  std::vector<std::string> events;
  HWND main;
  HWND first;
  HWND second;
};
ModalTrace gTrace;

// Creates the window hidden and owned by owner. The "Modal" class must already be registered,
// which the test does before posting the first kOpenModal.
HWND MakeWindow(const char16_t* title, HWND owner) {
  return CreateWindowExW(0, u"Modal", title, WS_POPUP, 0, 0, 240, 320, owner, nullptr, nullptr, nullptr);
}

// Each window opens the next one modally on kOpenModal; the innermost closes itself by timer.
LRESULT ModalProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kOpenModal) {
    if (window == gTrace.main) {
      gTrace.first = MakeWindow(u"first", window);
      // Recorded before RunModalLoop starts, and expected to be 0. So creating an owned window
      // does not disable its owner; only the loop does.
      gTrace.events.push_back("main disabled=" + std::to_string(!IsWindowEnabled(gTrace.main)));
      // Posted before the loop starts, so the loop's own pump is what delivers it to first.
      PostMessageW(gTrace.first, kOpenModal, 0, 0);
      // Blocks here while pumping messages, until EndModalLoop(first, 1) runs in first's branch
      // below.
      const INT_PTR result = RunModalLoop(gTrace.first);
      gTrace.events.push_back("first returned " + std::to_string(result) +
                              ", main enabled=" + std::to_string(IsWindowEnabled(gTrace.main) != 0));
      DestroyWindow(gTrace.first);
    } else if (window == gTrace.first) {
      gTrace.second = MakeWindow(u"second", window);
      PostMessageW(gTrace.second, kOpenModal, 0, 0);
      // A second loop nested inside first's handler, which is itself still inside main's loop.
      const INT_PTR result = RunModalLoop(gTrace.second);
      // Expected to show first enabled again but main still disabled, because the outer loop over
      // first has not returned yet.
      gTrace.events.push_back("second returned " + std::to_string(result) +
                              ", first enabled=" + std::to_string(IsWindowEnabled(gTrace.first) != 0) +
                              ", main enabled=" + std::to_string(IsWindowEnabled(gTrace.main) != 0));
      DestroyWindow(gTrace.second);
      // Called from first's own handler after the inner loop returned. This makes the outer
      // RunModalLoop(first) return 1.
      EndModalLoop(gTrace.first, 1);
    } else {
      gTrace.events.push_back("second running: first disabled=" + std::to_string(!IsWindowEnabled(gTrace.first)) +
                              ", main disabled=" + std::to_string(!IsWindowEnabled(gTrace.main)) +
                              ", active is second=" + std::to_string(GetActiveWindow() == window));
      // A 5 ms timer, so the innermost loop ends by itself without input from the test.
      SetTimer(window, kCloseTimer, 5, nullptr);
    }
    return 0;
  }
  if (message == WM_TIMER && wParam == kCloseTimer) {
    // Killed first so that the timer cannot fire again into a window whose loop has already ended.
    KillTimer(window, kCloseTimer);
    // Makes RunModalLoop(second) return 2.
    EndModalLoop(window, 2);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ModalLoops, NestAndDisableEachOwnerWhileTheInnerOneRuns) {
  WNDCLASSW modal;
  modal.lpfnWndProc = ModalProcedure;
  modal.lpszClassName = u"Modal";
  RegisterClassW(&modal);
  // Reset so that events and handles from an earlier run cannot satisfy the wait below.
  gTrace = {};
  gTrace.main = CreateWindowExW(0, u"Modal", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
  PostMessageW(gTrace.main, kOpenModal, 0, 0);
  // The fourth event is written only after the outermost loop has returned, so waiting for 4 waits
  // for the whole nest to unwind.
  ASSERT_TRUE(PumpUntil([] { return gTrace.events.size() >= 4; }));
  EXPECT_EQ(gTrace.events, (std::vector<std::string>{
                               "main disabled=0",
                               "second running: first disabled=1, main disabled=1, active is second=1",
                               "second returned 2, first enabled=1, main enabled=0",
                               "first returned 1, main enabled=1",
                           }));
  // Once both loops have ended, activation goes back to the owner that opened them.
  EXPECT_EQ(GetActiveWindow(), gTrace.main);
  DestroyWindow(gTrace.main);
}

TEST(ModalLoops, AQuitMessageEndsTheLoopAndIsPostedAgain) {
  WNDCLASSW modal;
  modal.lpfnWndProc = DefWindowProcW;
  modal.lpszClassName = u"PlainModal";
  RegisterClassW(&modal);
  HWND window = CreateWindowExW(0, u"PlainModal", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Queued before the loop starts, so the first message the loop sees is WM_QUIT.
  PostQuitMessage(3);
  // The loop gives up on the quit message and returns -1, not the exit code.
  EXPECT_EQ(RunModalLoop(window), -1);
  MSG message;
  // The loop posted WM_QUIT again, with the same exit code 3, so an outer message pump still sees
  // the request to quit.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  DestroyWindow(window);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::RegisterRecorderClass();
    // Discards messages logged before this test, including any left over from earlier tests.
    MessageLog::Get().Take();
  }
  void TearDown() override {
    // Released so that a capture set by one test cannot steer the stylus in the next test.
    ReleaseCapture();
    for (HWND window : windows_) DestroyWindow(window);
  }
  // Visible popup of the recording class. The most recently created one becomes active, as the
  // next test expects for right.
  HWND TopLevel(const char16_t* title, int x, int y, int width, int height) {
    HWND window = CreateWindowExW(0, u"Recorder", title, WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
    windows_.push_back(window);
    return window;
  }
  std::vector<HWND> windows_;
};

TEST_F(InputTest, TappingAnInactiveWindowActivatesItAsAClick) {
  HWND left = TopLevel(u"left", 0, 0, 100, 100);
  HWND right = TopLevel(u"right", 100, 0, 100, 100);
  EXPECT_EQ(GetActiveWindow(), right);
  MessageLog::Get().Watch({WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  // Clears what the creation of the windows logged, so only the taps are recorded.
  MessageLog::Get().Take();
  input::StylusDown({10, 10});
  input::StylusUp({10, 10});
  PumpFor(std::chrono::milliseconds(10));
  EXPECT_EQ(GetActiveWindow(), left);
  // Drops the messages of the first tap; only the switch back by SetActiveWindow is checked next.
  MessageLog::Get().Take();
  SetActiveWindow(right);
  // The switch is logged synchronously, with no pump in between: left deactivates before right
  // activates.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"left:ACTIVATE(inactive)", "right:ACTIVATE(active)"}));

  input::StylusDown({50, 50});  // away from the first tap, so not a double tap
  input::StylusUp({50, 50});
  PumpFor(std::chrono::milliseconds(10));
  // Activation by a tap is reported as "click", and it comes before the button messages, which
  // still reach the newly activated window.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"right:ACTIVATE(inactive)", "left:ACTIVATE(click)", "left:LBUTTONDOWN",
                                           "left:LBUTTONUP"}));
}

TEST_F(InputTest, CaptureSendsTheStylusToTheCapturingWindowWherever_ItGoes) {
  HWND left = TopLevel(u"left", 0, 0, 100, 100);
  HWND right = TopLevel(u"right", 100, 0, 100, 100);
  (void)right;
  MessageLog::Get().Watch({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED});
  SetCapture(left);
  // Point (150, 50) lies inside right (x from 100 to 199), yet capture sends every stylus message
  // to left.
  input::StylusDown({150, 50});
  input::StylusMove({160, 60});
  input::StylusUp({170, 70});
  PumpFor(std::chrono::milliseconds(10));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"left:LBUTTONDOWN", "left:MOUSEMOVE", "left:LBUTTONUP"}));
  ReleaseCapture();
  // WM_CAPTURECHANGED arrives during ReleaseCapture itself, with no pumping.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"left:CAPTURECHANGED"}));
  // The same point, now without capture, goes to the window under it.
  input::StylusDown({150, 50});
  input::StylusUp({150, 50});
  PumpFor(std::chrono::milliseconds(10));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"right:LBUTTONDOWN", "right:LBUTTONUP"}));
}

TEST_F(InputTest, StylusCoordinatesAreTheTargetsClientCoordinates) {
  // main's client area is at screen (20, 30) and the child is at (10, 10) within it, so the child
  // covers (30, 40) to (79, 89). The tap at (35, 45) therefore lands at child client (5, 5).
  HWND main = TopLevel(u"main", 20, 30, 200, 200);
  HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, main, nullptr,
                               nullptr, nullptr);
  (void)child;
  LPARAM where = 0;
  MSG message;
  input::StylusDown({35, 45});
  ASSERT_TRUE(PumpUntil([&] {
    // Removes button-down messages until one for the child turns up; where keeps the lParam of the
    // last one seen.
    if (!PeekMessageW(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) return false;
    where = message.lParam;
    return message.hwnd == child;
  }));
  EXPECT_EQ(GET_X_LPARAM(where), 5);
  EXPECT_EQ(GET_Y_LPARAM(where), 5);
  input::StylusUp({35, 45});
}

TEST_F(InputTest, ASecondTapNearTheFirstIsADoubleTapForAClassThatWantsThem) {
  WNDCLASSW doubleTaps;
  // Only classes with CS_DBLCLKS get WM_LBUTTONDBLCLK; plain below lacks it and gets two plain
  // downs.
  doubleTaps.style = CS_DBLCLKS;
  doubleTaps.lpfnWndProc = testing_support::RecordingProcedure;
  doubleTaps.lpszClassName = u"DoubleTaps";
  RegisterClassW(&doubleTaps);
  windows_.push_back(CreateWindowExW(0, u"DoubleTaps", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr));
  HWND plain = TopLevel(u"plain", 100, 0, 100, 100);
  MessageLog::Get().Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
  // Taps at x 10, 11 and 12: the first is a down, the second a double tap, and the third starts a
  // new sequence, so it is a plain down again.
  for (int tap = 0; tap < 3; ++tap) {
    input::StylusDown({10 + tap, 10});
    input::StylusUp({10 + tap, 10});
  }
  input::StylusDown({60, 60});  // far away: a tap of its own
  input::StylusUp({60, 60});
  for (int tap = 0; tap < 2; ++tap) {
    input::StylusDown({150, 10});
    input::StylusUp({150, 10});
  }
  PumpFor(std::chrono::milliseconds(10));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:LBUTTONDOWN", "main:LBUTTONDBLCLK", "main:LBUTTONDOWN",
                                           "main:LBUTTONDOWN", "plain:LBUTTONDOWN", "plain:LBUTTONDOWN"}));
  (void)plain;
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
  HWND main = TopLevel(u"main", 0, 0, 100, 100);
  HWND edit = CreateWindowExW(0, u"Recorder", u"edit", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, main, nullptr, nullptr,
                              nullptr);
  SetFocus(edit);
  MessageLog::Get().Watch({WM_KEYDOWN, WM_KEYUP});
  std::u16string typed;
  // TranslateMessage posts WM_CHAR back to the queue, so the same while loop picks it up on a
  // later pass.
  const auto collect = [&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      if (message.message == WM_CHAR && message.hwnd == edit) typed += static_cast<char16_t>(message.wParam);
      DispatchMessageW(&message);
    }
  };
  // Only '4', '2', Return and Escape produce characters ("\r" and "\x1b"); the arrow keys produce
  // none, which is why the first wait stops at 4.
  for (UINT key : {UINT{'4'}, UINT{'2'}, VK_RETURN, VK_ESCAPE, VK_LEFT, VK_DOWN}) {
    input::KeyDown(key);
    input::KeyUp(key);
  }
  PumpUntil([&] {
    collect();
    return typed.size() >= 4;
  });
  input::Type(u"pass wört");
  // 4 characters from the keys plus the 9 of the typed string make 13.
  PumpUntil([&] {
    collect();
    return typed.size() >= 13;
  });
  EXPECT_EQ(typed, u"42\r\x1b" u"pass wört");
  // 6 keys, each with a down and an up, make 12 logged messages. input::Type adds no WM_KEYDOWN or
  // WM_KEYUP to the log.
  EXPECT_EQ(MessageLog::Get().Take().size(), 12u);
}

TEST_F(InputTest, ApplicationButtonsReachTheirHotKeyOnPressAndOnRelease) {
  HWND main = TopLevel(u"main", 0, 0, 100, 100);
  // MOD_KEYUP asks for a hot key on release as well as on press.
  ASSERT_TRUE(RegisterHotKey(main, 1, MOD_WIN | MOD_KEYUP, VK_APP1));
  HWND other = TopLevel(u"other", 0, 0, 10, 10);
  // A key already taken by one window cannot be registered by another.
  EXPECT_FALSE(RegisterHotKey(other, 9, MOD_WIN, VK_APP1));
  std::vector<std::pair<WPARAM, LPARAM>> hotKeys;
  input::KeyDown(VK_APP1);
  input::KeyUp(VK_APP1);
  input::KeyDown(VK_APP2);  // not registered: an ordinary key for the focus
  PumpUntil([&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) hotKeys.emplace_back(message.wParam, message.lParam);
    return hotKeys.size() >= 2;
  });
  ASSERT_EQ(hotKeys.size(), 2u);
  EXPECT_EQ(hotKeys[0].first, 1u);
  // lParam packs the modifiers in the low word and the key in the high word. The press omits
  // MOD_KEYUP.
  EXPECT_EQ(hotKeys[0].second, MAKELPARAM(MOD_WIN, VK_APP1));
  EXPECT_EQ(hotKeys[1].second, MAKELPARAM(MOD_WIN | MOD_KEYUP, VK_APP1));
  EXPECT_TRUE(UnregisterHotKey(main, 1));
  // The second unregister fails, because id 1 is no longer registered.
  EXPECT_FALSE(UnregisterHotKey(main, 1));
  input::KeyUp(VK_APP2);
}

TEST_F(InputTest, ADisabledWindowTakesNeitherStylusNorFocus) {
  HWND main = TopLevel(u"main", 0, 0, 100, 100);
  MessageLog::Get().Watch({WM_LBUTTONDOWN, WM_ENABLE, WM_KILLFOCUS});
  // FALSE here means the window was enabled before the call.
  EXPECT_FALSE(EnableWindow(main, FALSE));
  // Disabling the focused window takes the focus away from it.
  EXPECT_EQ(GetFocus(), nullptr);
  input::StylusDown({10, 10});
  input::StylusUp({10, 10});
  PumpFor(std::chrono::milliseconds(10));
  // TRUE here means the window was disabled before the call.
  EXPECT_TRUE(EnableWindow(main, TRUE));
  // The tap made while the window was disabled left no WM_LBUTTONDOWN. The two ENABLE entries are
  // the disable and the re-enable.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:KILLFOCUS", "main:ENABLE", "main:ENABLE"}));
}

}  // namespace
