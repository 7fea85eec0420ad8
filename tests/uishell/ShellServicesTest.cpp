// Full-screen dialog placement, tap-and-hold, the input panel, file type names, and the state
// the shell's windows keep per window.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/files/Device.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/WindowStates.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Screen.h"
#include "tests/uishell/ShellTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using shell_test::Recorder;

// The window's rectangle in screen coordinates.
RECT RectOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

TEST(FullScreenDialog, SitsBetweenTheTaskBarAndTheMenuBarOnEveryScreen) {
  struct Case {
    ScreenSize screen;
    DWORD flags;
    RECT expected;
  };
  // At 240x320 the task bar takes the top 26 rows and the menu bar the bottom 26, so the dialog
  // gets 26 to 294; at 480x640 both bars are 52 rows. SHIDIF_FULLSCREENNOMENUBAR keeps the bottom
  // rows, and landscape follows the same rule, e.g. 320x240 gives 26 to 240 - 26 = 214.
  const Case cases[] = {
      {{240, 320}, SHIDIF_SIZEDLGFULLSCREEN, {0, 26, 240, 294}},
      {{240, 320}, SHIDIF_FULLSCREENNOMENUBAR, {0, 26, 240, 320}},
      {{480, 640}, SHIDIF_SIZEDLGFULLSCREEN, {0, 52, 480, 588}},
      {{480, 640}, SHIDIF_FULLSCREENNOMENUBAR, {0, 52, 480, 640}},
      {{320, 240}, SHIDIF_SIZEDLGFULLSCREEN, {0, 26, 320, 214}},
      {{640, 480}, SHIDIF_SIZEDLG, {0, 52, 640, 428}},
      {{240, 240}, SHIDIF_SIZEDLGFULLSCREEN, {0, 26, 240, 214}},
  };
  for (const Case& test : cases) {
    SetScreenSize(test.screen);
    const HWND dialog = shell_test::MakeRecorderWindow(u"Dialog", WS_POPUP, {10, 10, 100, 100});
    SHINITDLGINFO info;
    info.hDlg = dialog;
    // SHIDIF_DONEBUTTON is added in every case; the check below finds it as WS_EX_CAPTIONOKBTN in
    // the extended style.
    info.dwFlags = test.flags | SHIDIF_DONEBUTTON;
    ASSERT_TRUE(SHInitDialog(&info));
    EXPECT_EQ(RectOf(dialog), test.expected) << test.screen.width << "x" << test.screen.height;
    EXPECT_NE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN, 0);
    DestroyWindow(dialog);
  }
  // Puts 240x320 back before the final check and the later tests.
  SetScreenSize({240, 320});
  SHINITDLGINFO none;
  EXPECT_FALSE(SHInitDialog(&none));
}

TEST(FullScreenDialog, FollowsARotationOnceTheShellRuns) {
  SetScreenSize({240, 320});
  StartShell();
  const HWND dialog = shell_test::MakeRecorderWindow(u"Dialog", WS_POPUP | WS_VISIBLE, {10, 10, 100, 100});
  SHINITDLGINFO info;
  info.hDlg = dialog;
  info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
  SHInitDialog(&info);
  // Rotating 240x320 gives 320x240, so the dialog should take the same rectangle as the static
  // 320x240 case; pumping 30 ms lets the running shell resize it and the task bar.
  RotateScreen();
  testing_support::PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(RectOf(dialog), (RECT{0, 26, 320, 214}));
  EXPECT_EQ(RectOf(FindWindowW(u"HHTaskBar", nullptr)), (RECT{0, 0, 320, 26}));
  DestroyWindow(dialog);
  SetScreenSize({240, 320});
}

// A child that runs the recognition on every stylus press, with the flags in its user data.
LRESULT GestureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The answer is recorded under WM_APP with the result in wParam, which is what the test pumps
  // for; the press is handled here and not passed on.
  if (message == WM_LBUTTONDOWN) {
    SHRGINFO info;
    info.hwndClient = window;
    info.ptDown = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    info.dwFlags = static_cast<DWORD>(GetWindowLongW(window, GWL_USERDATA));
    const DWORD result = SHRecognizeGesture(&info);
    Recorder::Get().Add({window, WM_APP, result, 0, 0});
    return 0;
  }
  // Notifications are recorded with the window that received them and their code, so a case can
  // tell the control from its parent.
  if (message == WM_NOTIFY) Recorder::Get().Add({window, message, wParam, lParam, reinterpret_cast<const NMHDR*>(lParam)->code});
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(TapAndHold, AHoldIsRecognisedAndATapOrAMoveIsNot) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW gestureClass;
    gestureClass.lpfnWndProc = GestureProcedure;
    gestureClass.lpszClassName = u"GestureTarget";
    RegisterClassW(&gestureClass);
  });
  enum class Stylus { Tap, Hold, HoldMoving };
  struct Case {
    Stylus stylus;
    DWORD flags;
    DWORD answer;
    int notifiedWindow;  // 0 none, 1 the control, 2 its parent
  };
  // Each hold lasts 150 + 550 = 700 ms; the moving hold shifts 20 pixels after 150 ms and is then
  // not recognised.
  const Case cases[] = {
      {Stylus::Hold, SHRG_RETURNCMD, GN_CONTEXTMENU, 2},  // told afterwards, for reflection
      {Stylus::Hold, 0, GN_CONTEXTMENU, 1},
      {Stylus::Hold, SHRG_NOTIFYPARENT, GN_CONTEXTMENU, 2},
      {Stylus::Tap, SHRG_RETURNCMD, 0, 0},
      {Stylus::HoldMoving, SHRG_RETURNCMD, 0, 0},
      {Stylus::Hold, SHRG_RETURNCMD | SHRG_LONGDELAY, 0, 0},  // 700 ms is not a long hold
  };
  Recorder::Get().Register();
  for (const Case& test : cases) {
    const HWND parent = shell_test::MakeRecorderWindow(u"Parent", WS_POPUP | WS_VISIBLE, {0, 0, 240, 320});
    // The control spans x 20 to 220 and y 40 to 140 inside a parent at the screen origin, so the
    // press at (100, 80) lands on it; 1001 is its id, checked later as the notification's wParam.
    const HWND control = CreateWindowExW(0, u"GestureTarget", u"", WS_CHILD | WS_VISIBLE, 20, 40, 200, 100, parent,
                                         reinterpret_cast<HMENU>(std::uintptr_t{1001}), nullptr, nullptr);
    // The flags GestureProcedure reads back from the user data on the press.
    SetWindowLongW(control, GWL_USERDATA, static_cast<LONG_PTR>(test.flags));
    Recorder::Get().Clear();
    shell_test::User user([stylus = test.stylus] {
      const POINT at{100, 80};
      input::StylusDown(at);
      if (stylus == Stylus::Tap) {
        input::StylusUp(at);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (stylus == Stylus::HoldMoving) input::StylusMove({at.x + 20, at.y});
      std::this_thread::sleep_for(std::chrono::milliseconds(550));
      input::StylusUp(at);
    });
    // Waits for the recognition's answer, then for the user's thread, then 40 ms more for a
    // notification sent after the answer.
    ASSERT_TRUE(testing_support::PumpUntil([] { return !Recorder::Get().Of(WM_APP).empty(); }));
    user.Join();
    testing_support::PumpFor(std::chrono::milliseconds(40));
    EXPECT_EQ(Recorder::Get().Of(WM_APP)[0].wParam, test.answer);
    const auto notes = Recorder::Get().Of(WM_NOTIFY);
    if (test.notifiedWindow == 0) {
      EXPECT_TRUE(notes.empty());
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].window, test.notifiedWindow == 1 ? control : parent);
      EXPECT_EQ(notes[0].notifyCode, GN_CONTEXTMENU);
      EXPECT_EQ(notes[0].wParam, 1001u);
    }
    // Only the plain SHRG_RETURNCMD case that answered: its first two records must be the answer
    // and then the notification.
    if (test.flags == SHRG_RETURNCMD && test.answer != 0) {
      // The answer comes before the notification.
      const auto all = Recorder::Get().Take();
      ASSERT_GE(all.size(), 2u);
      EXPECT_EQ(all[0].message, static_cast<UINT>(WM_APP));
      EXPECT_EQ(all[1].message, static_cast<UINT>(WM_NOTIFY));
    }
    DestroyWindow(parent);
  }
}

TEST(InputPanel, ShowsAndHidesOnlyWhenThereIsOne) {
  EXPECT_FALSE(SipShowIM(SIPF_ON));  // no panel before the shell starts
  StartShell();
  const HWND panel = FindWindowW(kInputPanelClass, nullptr);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(IsWindowVisible(panel));
  EXPECT_TRUE(SipShowIM(SIPF_ON));
  EXPECT_TRUE(IsWindowVisible(panel));
  // SHSipPreference with SIP_DOWN and SIP_UP hides and shows the panel again.
  EXPECT_TRUE(SHSipPreference(nullptr, SIP_DOWN));
  EXPECT_FALSE(IsWindowVisible(panel));
  EXPECT_TRUE(SHSipPreference(nullptr, SIP_UP));
  EXPECT_TRUE(IsWindowVisible(panel));
  // 294 is 320 less the menu bar's 26 rows at this size.
  EXPECT_EQ(RectOf(panel).bottom, 294);  // just above the menu bar

  // Its keys type into the focused field of the active window, which stays active.
  const HWND field = shell_test::MakeRecorderWindow(u"Field", WS_POPUP | WS_VISIBLE, {0, 26, 240, 200});
  Recorder::Get().Clear();
  const RECT keys = RectOf(panel);
  shell_test::Tap({keys.left + 2, keys.top + 2});  // the "1" key
  ASSERT_TRUE(testing_support::PumpUntil([] { return !Recorder::Get().Of(WM_CHAR).empty(); }));
  EXPECT_EQ(Recorder::Get().Of(WM_CHAR)[0].window, field);
  EXPECT_EQ(Recorder::Get().Of(WM_CHAR)[0].wParam, static_cast<WPARAM>(u'1'));
  // Tapping the panel does not take activation from the field.
  EXPECT_EQ(GetActiveWindow(), field);
  SipShowIM(SIPF_OFF);
  DestroyWindow(field);
}

// A window class keeping its state as the shell's windows do: made at WM_NCCREATE, released at
// WM_NCDESTROY. WM_APP counts and answers the count; a state may hold a partner window that it
// destroys when it goes.
struct Counted {
  // `live` counts states across every counting window, which is why the tests compare against the
  // value they start from.
  Counted() { ++live; }
  ~Counted() {
    --live;
    // Destroying the partner re-enters CountingProcedure for it, and its WM_NCDESTROY releases the
    // partner's own state.
    if (partner) DestroyWindow(partner);
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  int told = 0;
  HWND partner;
  static inline std::atomic<int> live = 0;
};

// One map shared by every counting window, made on first use.
WindowStates<Counted>& CountedStates() {
  static WindowStates<Counted> states;
  return states;
}

LRESULT CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is made on WM_NCCREATE so every later message finds it, and released on
  // WM_NCDESTROY.
  if (message == WM_NCCREATE) CountedStates().Make(window);
  Counted* state = CountedStates().Find(window);
  // Answers the count after incrementing it: the first WM_APP gives 1, the second 2.
  if (state != nullptr && message == WM_APP) return ++state->told;
  if (message == WM_NCDESTROY) CountedStates().Release(window);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeCountingWindow() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW countingClass;
    countingClass.lpfnWndProc = CountingProcedure;
    countingClass.lpszClassName = u"CountingWindow";
    RegisterClassW(&countingClass);
  });
  return CreateWindowExW(0, u"CountingWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(WindowStates, AWindowsStateGoesWithItAndTheNextWindowStartsFresh) {
  // Taken as a baseline, since states of other windows may still be alive.
  const int before = Counted::live;
  const HWND first = MakeCountingWindow();
  ASSERT_TRUE(first);
  EXPECT_EQ(Counted::live, before + 1);
  SendMessageW(first, WM_APP, 0, 0);
  EXPECT_EQ(SendMessageW(first, WM_APP, 0, 0), 2);
  std::optional<int> seen;  // as another thread sees it
  // Read runs the reader on the state and returns its result, or std::nullopt once the window's
  // state is gone.
  std::thread([&] { seen = CountedStates().Read(first, [](const Counted& state) { return state.told; }); }).join();
  EXPECT_EQ(seen, 2);

  DestroyWindow(first);
  EXPECT_EQ(Counted::live, before);
  EXPECT_EQ(CountedStates().Find(first), nullptr);
  EXPECT_EQ(CountedStates().Read(first, [](const Counted& state) { return state.told; }), std::nullopt);

  const HWND second = MakeCountingWindow();
  ASSERT_TRUE(second);
  EXPECT_EQ(SendMessageW(second, WM_APP, 0, 0), 1);
  // Make on a window that already has a state replaces it: `live` rises by one only and the count
  // starts again, so the next WM_APP answers 1.
  CountedStates().Make(second);  // made again: the earlier state goes
  EXPECT_EQ(Counted::live, before + 1);
  EXPECT_EQ(SendMessageW(second, WM_APP, 0, 0), 1);
  DestroyWindow(second);
  EXPECT_EQ(Counted::live, before);
}

// A state's going may destroy another window of the class, whose own state then goes too: the
// release runs outside the map's lock.
TEST(WindowStates, AStateMayTakeAnotherWindowOfItsClassWithIt) {
  const int before = Counted::live;
  const HWND holder = MakeCountingWindow();
  const HWND partner = MakeCountingWindow();
  ASSERT_TRUE(holder && partner);
  // The partner is set after both windows exist, so releasing holder's state must destroy it.
  CountedStates().Find(holder)->partner = partner;
  EXPECT_EQ(Counted::live, before + 2);
  DestroyWindow(holder);
  EXPECT_FALSE(IsWindow(partner));
  EXPECT_EQ(CountedStates().Find(partner), nullptr);
  EXPECT_EQ(Counted::live, before);
}

TEST(FileInfo, TypeNamesIconsAndTheSystemList) {
  // The files are made under the device's root, which the paths below name with a leading
  // backslash.
  const auto root = ThisDevice().root();
  std::filesystem::create_directories(root / "My Documents" / "Cards");
  std::ofstream(root / "My Documents" / "Cards" / "Photos.nbl") << "x";
  std::ofstream(root / "tool.exe") << "x";
  std::ofstream(root / "README") << "x";
  struct Case {
    const char16_t* path;
    UINT flags;
    DWORD attributes;
    const char16_t* typeName;  // null: no information
    ShellIcon icon;
  };
  // Matching ignores case and a trailing backslash. A missing path gives no answer unless
  // SHGFI_USEFILEATTRIBUTES supplies its kind; then the type comes from the extension or the
  // directory attribute, e.g. "x.nbl" gives "NBL File". A path reaching above the root is refused.
  const Case cases[] = {
      {u"\\My Documents", 0, 0, u"Folder", ShellIcon::Folder},
      {u"\\my documents\\CARDS\\", 0, 0, u"Folder", ShellIcon::Folder},
      {u"\\", 0, 0, u"Folder", ShellIcon::Folder},
      {u"\\My Documents\\Cards\\Photos.nbl", 0, 0, u"NBL File", ShellIcon::Document},
      {u"\\tool.exe", 0, 0, u"Application", ShellIcon::Program},
      {u"\\README", 0, 0, u"File", ShellIcon::Document},
      {u"\\Nowhere\\x.nbl", 0, 0, nullptr, ShellIcon::Document},
      {u"\\Nowhere\\x.nbl", SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_NORMAL, u"NBL File", ShellIcon::Document},
      {u"\\Nowhere", SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY, u"Folder", ShellIcon::Folder},
      {u"\\..\\escape", 0, 0, nullptr, ShellIcon::Document},
  };
  for (const Case& test : cases) {
    SHFILEINFO info;
    const auto answer = SHGetFileInfo(test.path, test.attributes, &info, sizeof info,
                                      SHGFI_ICON | SHGFI_SMALLICON | SHGFI_TYPENAME | test.flags);
    // For refused paths only the zero answer is checked; info is not read.
    if (test.typeName == nullptr) {
      EXPECT_EQ(answer, 0u);
      continue;
    }
    ASSERT_NE(answer, 0u);
    EXPECT_EQ(info.szTypeName, test.typeName);
    // The icon index equals the ShellIcon value, and SHGFI_SMALLICON gives a 16-pixel-wide icon.
    EXPECT_EQ(info.iIcon, static_cast<int>(test.icon));
    ASSERT_TRUE(info.hIcon);
    EXPECT_EQ(info.hIcon->width(), 16);
  }
  SHFILEINFO info;
  // With SHGFI_SYSICONINDEX the answer is the system small image list itself, which holds 4
  // images.
  const auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfo(u"\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ASSERT_EQ(list, ImageList_GetSystemSmall());
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
}

}  // namespace
