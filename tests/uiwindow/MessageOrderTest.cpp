// The order in which windows see their messages: creation, activation, painting, timers,
// destruction, sends between threads and subclassing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/RemoteMessenger.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using testing_support::MessageLog;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using Log = std::vector<std::string>;

// Each test starts from an empty shared MessageLog with the watch list reset; windows of class
// "Recorder" log each message as "title:NAME".
class MessageOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::RegisterRecorderClass();
    MessageLog::Get().Watch({});
    // Drops entries left by earlier tests, since MessageLog is one object shared by all of them.
    MessageLog::Get().Take();
  }

  // Every top-level window here is a 240x320 popup at the origin; WS_POPUP is always added to the
  // style given.
  HWND MakeTopLevel(const char16_t* title, DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, u"Recorder", title, style | WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                           nullptr);
  }
};

TEST_F(MessageOrderTest, CreationSendsCreateSizeMoveThenShowActivatesAndFocuses) {
  HWND main = MakeTopLevel(u"main");
  ASSERT_TRUE(main);
  // Creation sends NCCREATE, CREATE, SIZE and MOVE; WS_VISIBLE then shows the window, which
  // activates it and gives it the focus.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:NCCREATE", "main:CREATE", "main:SIZE", "main:MOVE", "main:SHOWWINDOW",
                                           "main:ACTIVATE(active)", "main:SETFOCUS"}));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), main);
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, ChildCreationNotifiesTheParent) {
  HWND main = MakeTopLevel(u"main");
  MessageLog::Get().Take();
  // The id 1001 travels in the HMENU parameter, which is how GetDlgItem finds the child below.
  HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, main,
                               reinterpret_cast<HMENU>(std::uintptr_t{1001}), nullptr, nullptr);
  ASSERT_TRUE(child);
  const Log log = MessageLog::Get().Take();
  ASSERT_FALSE(log.empty());
  // The parent hears PARENTNOTIFY after the child's MOVE and before the child is shown.
  EXPECT_EQ(log, (Log{"child:NCCREATE", "child:CREATE", "child:SIZE", "child:MOVE", "main:PARENTNOTIFY",
                      "child:SHOWWINDOW"}));
  EXPECT_EQ(GetDlgItem(main, 1001), child);
  EXPECT_EQ(GetDlgCtrlID(child), 1001);
  EXPECT_EQ(GetParent(child), main);
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, PaintComesAfterPostedMessagesAndParentsPaintBeforeChildren) {
  HWND main = MakeTopLevel(u"main");
  HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, main, nullptr,
                               nullptr, nullptr);
  // From here on, only these three messages are logged.
  MessageLog::Get().Watch({WM_PAINT, WM_TIMER, WM_SETTINGCHANGE});
  MessageLog::Get().Take();
  // The message is posted before any painting happens; the log must show it handled first, then
  // the parent painted before its child.
  PostMessageW(main, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
  // Pumps until neither window has anything left to paint.
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(main, nullptr, FALSE) && !GetUpdateRect(child, nullptr, FALSE); }));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:SETTINGCHANGE", "main:PAINT", "child:PAINT"}));

  // Invalidating a part of the parent away from the child repaints only the parent.
  const RECT corner{200, 300, 240, 320};
  InvalidateRect(main, &corner, TRUE);
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(main, nullptr, FALSE); }));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:PAINT"}));

  // UpdateWindow paints at once, without the message loop.
  InvalidateRect(child, nullptr, TRUE);
  UpdateWindow(child);
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"child:PAINT"}));
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, ClipChildrenKeepsAParentRepaintFromRepaintingItsChildren) {
  HWND main = MakeTopLevel(u"main", WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, main, nullptr,
                               nullptr, nullptr);
  MessageLog::Get().Watch({WM_PAINT});
  // The paints that follow creation are pumped through and dropped before the check.
  ASSERT_TRUE(PumpUntil([&] { return !GetUpdateRect(main, nullptr, FALSE) && !GetUpdateRect(child, nullptr, FALSE); }));
  MessageLog::Get().Take();
  InvalidateRect(main, nullptr, TRUE);
  // A fixed 20 ms wait, since the test checks that no child PAINT comes and there is no event to
  // wait for.
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"main:PAINT"}));
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, DestructionGoesParentFirstForDestroyAndChildrenFirstForNcDestroy) {
  HWND main = MakeTopLevel(u"main");
  HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main, nullptr,
                               nullptr, nullptr);
  HWND grandchild = CreateWindowExW(0, u"Recorder", u"grandchild", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, child,
                                    nullptr, nullptr, nullptr);
  MessageLog::Get().Watch({WM_DESTROY, WM_NCDESTROY});
  MessageLog::Get().Take();
  ASSERT_TRUE(DestroyWindow(main));
  // DESTROY goes from the parent down; NCDESTROY comes back up from the deepest child.
  EXPECT_EQ(MessageLog::Get().Take(),
            (Log{"main:DESTROY", "child:DESTROY", "grandchild:DESTROY", "grandchild:NCDESTROY", "child:NCDESTROY",
                 "main:NCDESTROY"}));
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(grandchild));
  // A second DestroyWindow on the same handle fails with ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(DestroyWindow(main));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageOrderTest, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
  HWND main = MakeTopLevel(u"main");
  // WS_POPUP with a parent handle makes main the owner, not the parent, as GW_OWNER confirms.
  HWND popup = CreateWindowExW(0, u"Recorder", u"popup", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, main, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
  MessageLog::Get().Watch({WM_DESTROY, WM_NCDESTROY});
  MessageLog::Get().Take();
  DestroyWindow(main);
  // The owned popup is fully destroyed before its owner gets DESTROY.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"popup:DESTROY", "popup:NCDESTROY", "main:DESTROY", "main:NCDESTROY"}));
}

TEST_F(MessageOrderTest, TimersFireRepeatedlyAndMissedPeriodsCoalesce) {
  HWND main = MakeTopLevel(u"main");
  MessageLog::Get().Watch({WM_TIMER});
  // For a window timer, SetTimer returns the id passed in, 789.
  ASSERT_EQ(SetTimer(main, 789, 5, nullptr), 789u);
  // Nobody takes messages for a while: however many periods pass, one WM_TIMER waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  MSG message;
  int timers = 0;
  while (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++timers;
  EXPECT_EQ(timers, 1);
  MessageLog::Get().Take();
  // Two more ticks show the timer keeps firing after the coalesced one.
  ASSERT_TRUE(PumpUntil([&] { return MessageLog::Get().Take().size() >= 1; }));
  ASSERT_TRUE(PumpUntil([&] { return MessageLog::Get().Take().size() >= 1; }));
  EXPECT_TRUE(KillTimer(main, 789));
  // A timer already killed cannot be killed again.
  EXPECT_FALSE(KillTimer(main, 789));
  MessageLog::Get().Take();
  // 30 ms is six periods; none of them may log a WM_TIMER.
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(MessageLog::Get().Take().empty());
  DestroyWindow(main);
}

std::atomic<int> gCallbackTicks{0};
void CountTick(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++gCallbackTicks;
}

TEST_F(MessageOrderTest, ATimerWithACallbackCallsItInsteadOfTheWindow) {
  HWND main = MakeTopLevel(u"main");
  MessageLog::Get().Watch({WM_TIMER});
  MessageLog::Get().Take();
  gCallbackTicks = 0;
  // With no window, SetTimer returns a nonzero id of its own; each tick goes to CountTick, so the
  // window log stays empty.
  const UINT_PTR id = SetTimer(nullptr, 0, 1, CountTick);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PumpUntil([] { return gCallbackTicks >= 3; }));
  KillTimer(nullptr, id);
  EXPECT_TRUE(MessageLog::Get().Take().empty());
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, TimerOfAnotherThreadsWindowIsRefused) {
  HWND main = MakeTopLevel(u"main");
  UINT_PTR result = 1;
  // SetTimer on a window owned by another thread returns 0.
  std::thread([&] { result = SetTimer(main, 1, 10, nullptr); }).join();
  EXPECT_EQ(result, 0u);
  DestroyWindow(main);
}

std::atomic<std::thread::id> gHandledOn;
LRESULT ThreadProbe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    gHandledOn = std::this_thread::get_id();
    // Doubles wParam: the send below of 21 gets 42.
    return static_cast<LRESULT>(wParam * 2);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageOrderTest, SendFromAnotherThreadRunsOnTheOwnerThreadAndReturnsTheResult) {
  WNDCLASSW probe;
  probe.lpfnWndProc = ThreadProbe;
  probe.lpszClassName = u"ThreadProbe";
  RegisterClassW(&probe);
  HWND window = CreateWindowExW(0, u"ThreadProbe", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    result = SendMessageW(window, WM_USER + 1, 21, 0);
    done = true;
  });
  // This thread must pump while waiting, because the send from the other thread is handled on the
  // thread that owns the window.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(gHandledOn.load(), std::this_thread::get_id());
  DestroyWindow(window);
}

TEST_F(MessageOrderTest, AThreadThatEndsTakesItsWindowsWithIt) {
  HWND window;
  std::thread owner([&] {
    window = CreateWindowExW(0, u"Recorder", u"orphan", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(window);
  });
  owner.join();
  // The window's thread has ended, so the send finds no window and returns 0.
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
  // The window went with its thread.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(FindWindowW(u"Recorder", u"orphan"));
}

// Each subclass saves the procedure it replaced and forwards through CallWindowProcW, so a message
// runs the newest subclass first, then the older one, then the original.
WNDPROC gOriginal = nullptr;
WNDPROC gFirstSubclass = nullptr;
std::vector<std::string> gChain;

LRESULT FirstSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 5) gChain.push_back("first");
  return CallWindowProcW(gOriginal, window, message, wParam, lParam);
}
LRESULT SecondSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 5) gChain.push_back("second");
  return CallWindowProcW(gFirstSubclass, window, message, wParam, lParam);
}

TEST_F(MessageOrderTest, SubclassesChainThroughCallWindowProcAndComeOffInReverse) {
  HWND main = MakeTopLevel(u"main");
  MessageLog::Get().Watch({WM_USER + 5});
  gChain.clear();
  // SetWindowLongW with GWL_WNDPROC returns the procedure it replaces; for a Recorder window that
  // is RecordingProcedure.
  gOriginal = reinterpret_cast<WNDPROC>(SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FirstSubclass)));
  EXPECT_EQ(gOriginal, &testing_support::RecordingProcedure);
  gFirstSubclass = reinterpret_cast<WNDPROC>(SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SecondSubclass)));
  EXPECT_EQ(gFirstSubclass, &FirstSubclass);
  SendMessageW(main, WM_USER + 5, 0, 0);
  EXPECT_EQ(gChain, (std::vector<std::string>{"second", "first"}));

  // Removing in reverse order restores RecordingProcedure, and after that no subclass records
  // anything.
  SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gFirstSubclass));
  SetWindowLongW(main, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));
  gChain.clear();
  SendMessageW(main, WM_USER + 5, 0, 0);
  EXPECT_TRUE(gChain.empty());
  EXPECT_EQ(GetWindowLongW(main, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&testing_support::RecordingProcedure));
  DestroyWindow(main);
}

TEST_F(MessageOrderTest, WindowLongsKeepStyleUserDataAndExtraBytes) {
  WNDCLASSW withExtra;
  withExtra.lpfnWndProc = DefWindowProcW;
  withExtra.cbWndExtra = 16;
  withExtra.lpszClassName = u"WithExtra";
  ASSERT_NE(RegisterClassW(&withExtra), 0);
  // A class name can be registered only once; the second call returns 0 with
  // ERROR_CLASS_ALREADY_EXISTS.
  EXPECT_EQ(RegisterClassW(&withExtra), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // Class names are looked up without regard to case, so "withextra" finds WithExtra.
  HWND window = CreateWindowExW(WS_EX_TOPMOST, u"withextra", u"Velnor", WS_POPUP | WS_VSCROLL, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP | WS_VSCROLL));
  EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOPMOST));
  // Clears WS_VSCROLL by reading the style, masking the bit and writing the style back.
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VSCROLL));
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP));
  // SetWindowLongW returns the previous value, 0 for user data and extra bytes not yet set.
  EXPECT_EQ(SetWindowLongW(window, GWL_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongW(window, GWL_USERDATA), 1234);
  // Offset 8 lies within the 16 extra bytes the class asked for.
  EXPECT_EQ(SetWindowLongW(window, 8, 77), 0);
  EXPECT_EQ(GetWindowLongW(window, 8), 77);
  EXPECT_EQ(GetWindowLongW(window, 9), 0);  // past the end
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  char16_t text[16];
  // The count excludes the terminator: "Velnor" gives 6, and a 4-character buffer holds "Vel" plus
  // the terminator, giving 3.
  EXPECT_EQ(GetWindowTextW(window, text, 16), 6);
  EXPECT_EQ(std::u16string(text), u"Velnor");
  EXPECT_EQ(GetWindowTextW(window, text, 4), 3);
  EXPECT_EQ(std::u16string(text), u"Vel");
  SetWindowTextW(window, u"Other");
  EXPECT_EQ(GetWindowTextLengthW(window), 5);
  // 9 is the length of "WithExtra", the name as registered rather than as given to
  // CreateWindowExW.
  EXPECT_EQ(GetClassNameW(window, text, 16), 9);
  EXPECT_EQ(std::u16string(text), u"WithExtra");
  EXPECT_EQ(FindWindowW(u"WITHEXTRA", u"other"), window);
  EXPECT_FALSE(FindWindowW(u"WithExtra", u"Velnor"));
  DestroyWindow(window);
  // Once destroyed, the window is no longer found by class alone.
  EXPECT_FALSE(FindWindowW(u"WithExtra", nullptr));
}

LRESULT RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  testing_support::RecordingProcedure(window, message, wParam, lParam);
  // Returning -1 from WM_CREATE makes CreateWindowExW fail; RecordingProcedure logs each message
  // first.
  return message == WM_CREATE ? -1 : DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageOrderTest, CreationFailsForAnUnknownClassOrARefusingProcedure) {
  EXPECT_FALSE(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // A WS_CHILD window without a parent cannot be created.
  EXPECT_FALSE(CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));

  WNDCLASSW refusing;
  refusing.lpfnWndProc = RefuseCreation;
  refusing.lpszClassName = u"Refusing";
  RegisterClassW(&refusing);
  MessageLog::Get().Take();
  EXPECT_FALSE(CreateWindowExW(0, u"Refusing", u"r", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  // The refused window still gets DESTROY and NCDESTROY, and it is never shown even though
  // WS_VISIBLE was asked for.
  EXPECT_EQ(MessageLog::Get().Take(), (Log{"r:NCCREATE", "r:CREATE", "r:DESTROY", "r:NCDESTROY"}));
}

TEST_F(MessageOrderTest, PointerMessagesAreRefusedForOtherProgramsWindows) {
  const HWND elsewhere = HWND::Make(1, 0x12345);  // process 1 has no windows
  EXPECT_EQ(SendMessageW(elsewhere, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")), 0);
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  // A posted WM_SETTINGCHANGE with a pointer lParam is refused the same way as a send.
  EXPECT_FALSE(PostMessageW(elsewhere, WM_SETTINGCHANGE, 0x3002, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  // Integers go out; there is simply nobody there.
  EXPECT_FALSE(PostMessageW(elsewhere, WM_USER + 3011, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

struct PointerCase {
  UINT message;
  LPARAM lParam;
  bool refused;
};

// CarriesPointer decides by message and lParam: WM_SETTINGCHANGE and WM_TIMER count as pointers
// only with a nonzero lParam. WM_COMMAND, WM_HOTKEY, WM_DEVICECHANGE, WM_DESTROY, WM_USER + 3011
// and 14137 are not counted in these cases.
TEST(CarriesPointer, KnowsWhichSystemMessagesHoldPointers) {
  const PointerCase cases[] = {
      {WM_SETTEXT, 1, true},        {WM_GETTEXT, 1, true},         {WM_CREATE, 1, true},
      {WM_NOTIFY, 1, true},         {WM_INITMENUPOPUP, 1, true},   {WM_SETTINGCHANGE, 0, false},
      {WM_SETTINGCHANGE, 1, true},  {WM_DEVICECHANGE, 0, false},   {WM_TIMER, 0, false},
      {WM_TIMER, 1, true},          {WM_DESTROY, 0, false},        {WM_USER + 3011, 99, false},
      {14137, 1, false},            {WM_COMMAND, 5, false},        {WM_HOTKEY, 5, false},
  };
  for (const PointerCase& each : cases) {
    // The message number is printed with a failure, to tell which case failed.
    EXPECT_EQ(remote::CarriesPointer(each.message, 0, each.lParam), each.refused) << each.message;
  }
}

}  // namespace
