// The menu bar from menu-bar tables: its place, its soft keys, the drop-down key's menu with
// WM_INITMENUPOPUP, plain keys, relabelling, and SHFindMenuBar.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/OpenMenus.h"
#include "platform/ui/menus/Resources.h"
#include "platform/ui/shell/MenuBar.h"
#include "platform/ui/window/Screen.h"
#include "tests/uishell/ShellTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using shell_test::Recorder;
using shell_test::Tap;

constexpr MenuItemTemplate kTools[] = {
    {MF_STRING, 32777, u"New Card", {}},
    {MF_STRING, 32780, u"Options", {}},
};
constexpr MenuItemTemplate kMenu[] = {{MF_POPUP, 0, u"Tools", kTools}};
constexpr MenuTemplate kMenu128{kMenu};
constexpr MenuBarButton kButtons128[] = {{32771, 32773, true, 0}, {32774, 32776, false, 0}};
constexpr MenuBarTemplate kBar128{128, kButtons128};
constexpr MenuBarButton kButtons135[] = {{32809, 32810, false, 0}};
constexpr MenuBarTemplate kBar135{0, kButtons135};
constexpr ResourceEntry<MenuTemplate> kMenus[] = {{128, &kMenu128}};
constexpr ResourceEntry<MenuBarTemplate> kBars[] = {{128, &kBar128}, {135, &kBar135}};
constexpr StringEntry kStrings[] = {{32773, u"Tools"}, {32776, u"Exit"}, {32810, u"Done"}};
constexpr ResourceModule kModule{.menus = kMenus, .menuBars = kBars, .strings = kStrings};

std::u16string TextOf(HWND window) {
  char16_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

RECT RectOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

POINT CentreOf(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenSize({240, 320});
    Recorder::Get().Clear();
    parent_ = shell_test::MakeRecorderWindow(u"Velnor", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
    ASSERT_TRUE(parent_);
  }
  void TearDown() override { DestroyWindow(parent_); }

  HWND Create(UINT id) {
    SHMENUBARINFO info;
    info.hwndParent = parent_;
    info.nToolBarId = id;
    info.hInstRes = ModuleHandle(kModule);
    if (!SHCreateMenuBar(&info)) return nullptr;
    return info.hwndMB;
  }

  HWND parent_;
};

TEST_F(MenuBar, TwoSoftKeysAtTheBottomLabelledFromTheStrings) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  EXPECT_EQ(SHFindMenuBar(parent_), bar);
  EXPECT_EQ(RectOf(bar), (RECT{0, 294, 240, 320}));
  std::vector<std::pair<std::u16string, RECT>> keys;
  for (HWND key = GetWindow(bar, GW_CHILD); key; key = GetWindow(key, GW_HWNDNEXT)) keys.emplace_back(TextOf(key), RectOf(key));
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second.left < b.second.left; });
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, u"Tools");
  EXPECT_EQ(keys[0].second, (RECT{0, 294, 120, 320}));
  EXPECT_EQ(keys[1].first, u"Exit");
  EXPECT_EQ(keys[1].second, (RECT{120, 294, 240, 320}));
  EXPECT_EQ(GetActiveWindow(), parent_);  // the bar never takes the activation
}

TEST_F(MenuBar, APlainKeyPostsItsCommandToTheParent) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  Tap({200, 307});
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
  const auto events = Recorder::Get().Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_EQ(events[0].wParam, reinterpret_cast<WPARAM>(tools));
  EXPECT_EQ(events[1].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(events[1].wParam), 32780);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rect.bottom, 294 - 1);  // hangs from the top of the bar
  EXPECT_EQ(seen[0].rect.left, 1);          // from the left key's left edge
}

TEST_F(MenuBar, ButtonInfoRelabelsAndDisablesAKey) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  char16_t done[] = u"Done";
  TBBUTTONINFOW info;
  info.dwMask = TBIF_TEXT;
  info.pszText = done;
  EXPECT_EQ(SendMessageW(bar, TB_SETBUTTONINFOW, 32774, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(TextOf(GetDlgItem(bar, 32774)), u"Done");
  char16_t read[16] = {};
  TBBUTTONINFOW query;
  query.dwMask = TBIF_TEXT | TBIF_COMMAND | TBIF_BYINDEX;
  query.pszText = read;
  query.cchText = 16;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 1, reinterpret_cast<LPARAM>(&query)), 1);
  EXPECT_EQ(std::u16string(read), u"Done");
  EXPECT_EQ(query.idCommand, 32774);
  EXPECT_EQ(SendMessageW(bar, TB_SETBUTTONINFOW, 999, reinterpret_cast<LPARAM>(&info)), -1);

  TBBUTTONINFOW disable;
  disable.dwMask = TBIF_STATE;
  disable.fsState = 0;
  SendMessageW(bar, TB_SETBUTTONINFOW, 32774, reinterpret_cast<LPARAM>(&disable));
  Tap({200, 307});
  testing_support::PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(Recorder::Get().Of(WM_COMMAND).empty());
}

TEST_F(MenuBar, ADisabledParentTakesNoCommandsFromItsBar) {
  ASSERT_TRUE(Create(135));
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
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(SHFindMenuBar(parent_), second);
  EXPECT_EQ(Create(777), nullptr);  // no such table
  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(second));
  parent_ = shell_test::MakeRecorderWindow(u"Other", WS_POPUP | WS_VISIBLE, {0, 26, 240, 294});
  EXPECT_EQ(SHFindMenuBar(parent_), HWND());
}

TEST_F(MenuBar, TheBarFollowsARotation) {
  const HWND bar = Create(128);
  ASSERT_TRUE(bar);
  RotateScreen();
  testing_support::PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(RectOf(bar), (RECT{0, 214, 320, 240}));
  EXPECT_EQ(RectOf(GetDlgItem(bar, 32774)), (RECT{160, 214, 320, 240}));
  SetScreenSize({240, 320});
}

}  // namespace
