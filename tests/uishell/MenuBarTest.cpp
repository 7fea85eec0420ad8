// The menu bar from menu-bar tables: its place, its soft keys, the drop-down key's menu with
// WM_INITMENUPOPUP, plain keys, relabelling, and SHFindMenuBar.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/Win32Errors.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/OpenMenus.h"
#include "platform/ui/menus/Resources.h"
#include "platform/ui/shell/MenuBar.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Screen.h"
#include "tests/uishell/ShellTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using shell_test::Recorder;
using shell_test::Tap;

// Two commands in the Tools drop-down; the drop-down test taps the second item and expects command
// 32780 to reach the parent.
constexpr MenuItemTemplate kTools[] = {
    {MF_STRING, 32777, u"New Card", {}},
    {MF_STRING, 32780, u"Options", {}},
};
// One popup holding kTools; the bar's drop-down key hands out this popup, which is why
// SHCMBM_GETSUBMENU later returns a menu of exactly two items.
constexpr MenuItemTemplate kMenu[] = {{MF_POPUP, 0, u"Tools", kTools}};
constexpr MenuTemplate kMenu128{kMenu};
// In each key the first number is the command (32774 is what a tap on the right key posts; 32771
// is what SHCMBM_GETSUBMENU is asked for) and the second names the string that labels it (32773
// gives "Tools", 32776 gives "Exit"); the first key, marked true, is the one the tests treat as
// the drop-down.
constexpr MenuBarButton kButtons128[] = {{32771, 32773, true, 0}, {32774, 32776, false, 0}};
// Bar 128 takes its menu from menu resource 128 in kMenus.
constexpr MenuBarTemplate kBar128{128, kButtons128};
constexpr MenuBarButton kButtons135[] = {{32809, 32810, false, 0}};
// Bar 135 names menu 0 and holds a single plain key, command 32809, labelled from string 32810
// ("Done").
constexpr MenuBarTemplate kBar135{0, kButtons135};
constexpr ResourceEntry<MenuTemplate> kMenus[] = {{128, &kMenu128}};
constexpr ResourceEntry<MenuBarTemplate> kBars[] = {{128, &kBar128}, {135, &kBar135}};
constexpr StringEntry kStrings[] = {{32773, u"Tools"}, {32776, u"Exit"}, {32810, u"Done"}};
// SHCreateMenuBar finds bars, menus and key labels through this module, so every id above must
// appear in one of these three tables.
constexpr ResourceModule kModule{.menus = kMenus, .menuBars = kBars, .strings = kStrings};

// The zero-filled buffer makes a failed read come back as an empty string; longer titles are cut
// to 63 characters.
std::u16string TextOf(HWND window) {
  char16_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

// GetWindowRect gives screen coordinates, so the results compare directly with screen and tap
// positions.
RECT RectOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

// Integer halves round down: the left key {0, 294, 120, 320} gives {60, 307}, the point the tests
// tap for it.
POINT CentreOf(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Every test starts on a 240x320 screen with an empty recorder and a visible parent window that
// the bar attaches to.
class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenSize({240, 320});
    Recorder::Get().Clear();
    // The parent ends at 294, so the 26 rows from 294 to 320 are left for the bar.
    parent_ = shell_test::MakeRecorderWindow(u"Velnor", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
    ASSERT_TRUE(parent_);
  }
  // Destroying the parent also takes its bar, so tests that make bars need no cleanup of their
  // own.
  void TearDown() override { DestroyWindow(parent_); }

  // Only the parent, the bar id and the resource module are filled in; a failed SHCreateMenuBar,
  // such as for an id missing from kBars, yields null instead of a bar.
  HWND Create(UINT id) {
    SHMENUBARINFO info;
    info.hwndParent = parent_;
    info.nToolBarId = id;
    info.hInstRes = ModuleHandle(kModule);
    if (!SHCreateMenuBar(&info)) return nullptr;
    return info.hwndMB;
  }

  // Tests that destroy this window put a new one here so that TearDown still has a window to
  // destroy.
  HWND parent_;
};

TEST_F(MenuBar, TwoSoftKeysAtTheBottomLabelledFromTheStrings) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  EXPECT_EQ(SHFindMenuBar(parent_), bar);
  EXPECT_EQ(RectOf(bar), (RECT{0, 294, 240, 320}));
  std::vector<std::pair<std::u16string, RECT>> keys;
  // Sibling order is not relied on; the keys are sorted by left edge before they are checked.
  for (HWND key = GetWindow(bar, GW_CHILD); key; key = GetWindow(key, GW_HWNDNEXT)) keys.emplace_back(TextOf(key), RectOf(key));
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, u"Tools");
  // Each key takes half the width: 240 / 2 = 120.
  EXPECT_EQ(keys[0].second, (RECT{0, 294, 120, 320}));
  EXPECT_EQ(keys[1].first, u"Exit");
  EXPECT_EQ(keys[1].second, (RECT{120, 294, 240, 320}));
  EXPECT_EQ(GetActiveWindow(), parent_);  // the bar never takes the activation
}

TEST_F(MenuBar, APlainKeyPostsItsCommandToTheParent) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  // x = 200 lies in the right half (120 to 240), the plain key with command 32774.
  Tap({200, 307});
  // The command is posted, so it only arrives once messages are pumped.
  ASSERT_TRUE(testing_support::PumpUntil([] { return !Recorder::Get().Of(WM_COMMAND).empty(); }));
  const auto commands = Recorder::Get().Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].window, parent_);
  EXPECT_EQ(LOWORD(commands[0].wParam), 32774);
  EXPECT_EQ(GetActiveWindow(), parent_);
}

TEST_F(MenuBar, TheDropDownKeyOpensItsPopupAboveTheBarAfterTellingTheParent) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  // The lParam is the drop-down key's command, 32771.
  const HMENU tools = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 32771));
  ASSERT_TRUE(IsMenu(tools));
  EXPECT_EQ(GetMenuItemCount(tools), 2);
  std::vector<menus::OpenMenuItem> seen;
  shell_test::User user([&] {
    for (int tries = 0; tries < 300 && seen.empty(); ++tries) {
      for (HWND window = GetWindow(parent_, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (auto items = menus::DescribeOpenMenu(window)) seen = *items;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!seen.empty()) Tap(CentreOf(seen[1].rect));
  });
  Tap({60, 307});
  ASSERT_TRUE(testing_support::PumpUntil([] { return !Recorder::Get().Of(WM_COMMAND).empty(); }));
  user.Join();
  // Exactly two messages: the parent hears WM_INITMENUPOPUP for this very popup before the chosen
  // command arrives.
  const auto events = Recorder::Get().Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(events[0].wParam, reinterpret_cast<WPARAM>(tools));
  EXPECT_EQ(events[1].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(events[1].wParam), 32780);
  ASSERT_EQ(seen.size(), 2u);
  // 293 is one pixel above the bar's top edge at 294.
  EXPECT_EQ(seen[1].rect.bottom, 294 - 1);  // hangs from the top of the bar
  EXPECT_EQ(seen[0].rect.left, 1);          // from the left key's left edge
}

TEST_F(MenuBar, MenusAndSubmenusStayAboveTheBarOnEveryScreen) {
  // A menu whose second item opens a long submenu, opened from a point inside the bar.
  const HMENU menu = CreatePopupMenu();
  const HMENU more = CreatePopupMenu();
  for (UINT item = 0; item < 8; ++item) AppendMenuW(more, MF_STRING, 100 + item, u"Item");
  AppendMenuW(menu, MF_STRING, 1, u"First");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
  const auto press = [](UINT key) {
    input::KeyDown(key);
    input::KeyUp(key);
  };
  // Portrait, landscape and square screens, each at two sizes.
  const ScreenSize screens[] = {{240, 320}, {320, 240}, {480, 640}, {640, 480}, {240, 240}, {480, 480}};
  for (const ScreenSize& screen : screens) {
    for (const bool barShows : {true, false}) {
      SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                   (barShows ? "" : " without bar"));
      SetScreenSize(screen);
      const HWND bar = Create(128);
      ASSERT_TRUE(bar);
      // The bar still exists but is hidden, so it no longer limits where menus may go.
      if (!barShows) ShowWindow(bar, SW_HIDE);
      // Without a bar showing, a menu may reach the bottom of the screen.
      const int limit = barShows ? RectOf(bar).top : screen.height;
      std::vector<RECT> open;  // the menus' windows, deepest first
      shell_test::User user([&] {
        const auto menus = [&] {
          std::vector<RECT> found;
          for (HWND window = GetWindow(parent_, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
            if (menus::DescribeOpenMenu(window)) found.push_back(RectOf(window));
          }
          return found;
        };
        // Wait until the first menu is open before sending keys, or the keys would reach nothing.
        for (int tries = 0; tries < 300 && menus().size() != 1; ++tries) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        press(VK_UP);  // the last item, "More"
        press(VK_RIGHT);
        // VK_RIGHT opens "More"; wait until two menu windows exist, then record both.
        for (int tries = 0; tries < 300 && menus().size() != 2; ++tries) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        open = menus();
        // One Escape closes the submenu and the other closes the menu, so TrackPopupMenuEx can
        // return.
        press(VK_ESCAPE);
        press(VK_ESCAPE);
      });
      // The menu opens 3 pixels above the screen's bottom edge, inside the bar's rows; a menu
      // closed with Escape makes TPM_RETURNCMD give 0.
      EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, screen.width / 2, screen.height - 3, parent_, nullptr), 0);
      user.Join();
      ASSERT_EQ(open.size(), 2u);
      for (const RECT& rect : open) {
        EXPECT_GE(rect.top, 0);
        // Moved up just as far as needed: the long submenu and the menu opened in the bar both
        // end where the bar begins.
        EXPECT_EQ(rect.bottom, limit);
      }
      // Each round makes a fresh bar so it is laid out for the new screen size.
      DestroyWindow(bar);
    }
  }
  DestroyMenu(menu);
  // Later tests expect the default screen again.
  SetScreenSize({240, 320});
}

TEST_F(MenuBar, ButtonInfoRelabelsAndDisablesAKey) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  char16_t done[] = u"Done";
  TBBUTTONINFOW info;
  info.dwMask = TBIF_TEXT;
  info.pszText = done;
  // TB_SETBUTTONINFOW finds the key by command and returns 1; an unknown command such as 999
  // returns -1.
  EXPECT_EQ(SendMessageW(bar, TB_SETBUTTONINFOW, 32774, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(TextOf(GetDlgItem(bar, 32774)), u"Done");
  char16_t read[16] = {};
  TBBUTTONINFOW query;
  // TBIF_BYINDEX turns the wParam of 1 into a position, the second key, so its command can be read
  // back as 32774.
  query.dwMask = TBIF_TEXT | TBIF_COMMAND | TBIF_BYINDEX;
  query.pszText = read;
  query.cchText = 16;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 1, reinterpret_cast<LPARAM>(&query)), 1);
  EXPECT_EQ(std::u16string(read), u"Done");
  EXPECT_EQ(query.idCommand, 32774);
  EXPECT_EQ(SendMessageW(bar, TB_SETBUTTONINFOW, 999, reinterpret_cast<LPARAM>(&info)), -1);

  TBBUTTONINFOW disable;
  disable.dwMask = TBIF_STATE;
  // A state of 0 leaves the key disabled, so the tap below must post nothing.
  disable.fsState = 0;
  SendMessageW(bar, TB_SETBUTTONINFOW, 32774, reinterpret_cast<LPARAM>(&disable));
  Tap({200, 307});
  // 50 ms of pumping gives a command that should not come time to arrive.
  testing_support::PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(Recorder::Get().Of(WM_COMMAND).empty());
}

TEST_F(MenuBar, ADisabledParentTakesNoCommandsFromItsBar) {
  ASSERT_TRUE(Create(135));
  // While the parent is disabled its bar's keys deliver nothing; once it is enabled again the same
  // tap delivers 32809.
  EnableWindow(parent_, FALSE);
  Tap({60, 307});
  testing_support::PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(Recorder::Get().Of(WM_COMMAND).empty());
  EnableWindow(parent_, TRUE);
  Tap({60, 307});
  ASSERT_TRUE(testing_support::PumpUntil([] { return !Recorder::Get().Of(WM_COMMAND).empty(); }));
  EXPECT_EQ(LOWORD(Recorder::Get().Of(WM_COMMAND)[0].wParam), 32809);
}

TEST_F(MenuBar, ANewBarReplacesTheOldAndTheBarGoesWithItsParent) {
  const HWND first = Create(128);
  const HWND second = Create(135);
  ASSERT_TRUE(first && second);
  // A second bar on the same parent destroys the first.
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(SHFindMenuBar(parent_), second);
  EXPECT_EQ(Create(777), nullptr);  // no such table
  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(second));
  // The new parent has no bar, so SHFindMenuBar returns null for it.
  parent_ = shell_test::MakeRecorderWindow(u"Other", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
  EXPECT_EQ(SHFindMenuBar(parent_), HWND());
}

// The bar owns the menu it loaded: it lives as long as the bar and goes with it, once, whether
// the bar is replaced or goes with its parent.
TEST_F(MenuBar, TheBarsMenuGoesWithTheBar) {
  // SHCMBM_GETMENU returns the menu the bar loaded for itself.
  const auto menuOf = [](HWND bar) { return reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0)); };
  const HWND first = Create(128);
  ASSERT_TRUE(first);
  const HMENU firstMenu = menuOf(first);
  ASSERT_TRUE(IsMenu(firstMenu));
  const HWND second = Create(128);
  ASSERT_TRUE(second);
  const HMENU secondMenu = menuOf(second);
  // Replacing the bar destroyed the first menu; the new bar loaded a menu of its own.
  EXPECT_FALSE(IsMenu(firstMenu));
  EXPECT_TRUE(IsMenu(secondMenu));
  EXPECT_NE(firstMenu, secondMenu);
  // Cleared first, so a DestroyMenu on the gone menu would leave a nonzero error behind.
  SetLastError(0);
  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(IsMenu(secondMenu));
  EXPECT_EQ(GetLastError(), 0u);  // no second DestroyMenu of a gone menu
  // A fresh parent for TearDown.
  parent_ = shell_test::MakeRecorderWindow(u"Other", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
}

TEST_F(MenuBar, TheBarFollowsARotation) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  // The 240x320 screen turns to 320x240: the bar moves to 240 - 26 = 214 and widens to 320, and
  // each key becomes 160 wide.
  RotateScreen();
  testing_support::PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(RectOf(bar), (RECT{0, 214, 320, 240}));
  EXPECT_EQ(RectOf(GetDlgItem(bar, 32774)), (RECT{160, 214, 320, 240}));
  // Restores the default screen for later tests.
  SetScreenSize({240, 320});
}

}  // namespace
