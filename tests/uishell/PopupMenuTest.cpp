// TrackPopupMenuEx on this thread, with a second thread acting as the user through the input
// calls: WM_INITMENUPOPUP before each menu opens, a choice by tap or keys, nothing on dismiss,
// and the open menus as automation reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/OpenMenus.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using menus::OpenMenuItem;

// One message the owner received, in arrival order; the defaulted equality lets a test compare a
// whole recorded sequence with EXPECT_EQ.
struct Event {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

// Every access to gEvents takes this mutex: OwnerProcedure appends, SetUp clears and Events
// copies.
std::mutex gEventsMutex;
std::vector<Event> gEvents;

// Only WM_INITMENUPOPUP and WM_COMMAND are recorded, but every message still goes to
// DefWindowProcW, so the owner otherwise acts as a plain window.
LRESULT OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITMENUPOPUP || message == WM_COMMAND) {
    std::lock_guard lock(gEventsMutex);
    gEvents.push_back({message, wParam, lParam});
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The open popup menus, deepest first, as automation sees them.
std::vector<std::pair<HWND, std::vector<OpenMenuItem>>> OpenMenus(HWND owner) {
  std::vector<std::pair<HWND, std::vector<OpenMenuItem>>> open;
  // Walks the owner and its siblings from the first window in the z-order, keeping only those that
  // DescribeOpenMenu reports as menus.
  for (HWND window = GetWindow(owner, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (auto items = menus::DescribeOpenMenu(window)) open.emplace_back(window, std::move(*items));
  }
  return open;
}

// Integer midpoint, e.g. {20, 40, 100, 60} gives {60, 50}.
POINT CentreOf(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

void Tap(POINT point) {
  input::StylusDown(point);
  input::StylusUp(point);
}

void Press(UINT key) {
  input::KeyDown(key);
  input::KeyUp(key);
}

class PopupMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::once_flag registered;
    std::call_once(registered, [] {
      WNDCLASSW ownerClass;
      ownerClass.lpfnWndProc = OwnerProcedure;
      ownerClass.lpszClassName = u"MenuOwner";
      RegisterClassW(&ownerClass);
    });
    owner_ = CreateWindowExW(0, u"MenuOwner", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(owner_);
    // The items end up at positions 0 to 4: "New Card" enabled, "Add Existing Card" grayed, the
    // "Card Operations" submenu at 2, a separator and a checked "About". The tests rely on these
    // positions, as in MAKELPARAM(2, 0) and seen[1] to seen[4].
    tools_ = CreatePopupMenu();
    operations_ = CreatePopupMenu();
    AppendMenuW(operations_, MF_STRING, 32815, u"Mount");
    AppendMenuW(operations_, MF_STRING, 32816, u"Dismount");
    AppendMenuW(tools_, MF_STRING, 32777, u"New Card");
    AppendMenuW(tools_, MF_STRING | MF_GRAYED, 32778, u"Add Existing Card");
    AppendMenuW(tools_, MF_POPUP, reinterpret_cast<UINT_PTR>(operations_), u"Card Operations");
    AppendMenuW(tools_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(tools_, MF_STRING | MF_CHECKED, 32782, u"About");
    std::lock_guard lock(gEventsMutex);
    gEvents.clear();
  }
  void TearDown() override {
    // The user's thread is joined before the menu and window go, since it reads owner_ and taps
    // into the open menus.
    if (user_.joinable()) user_.join();
    DestroyMenu(tools_);
    DestroyWindow(owner_);
  }

  // Starts the user's thread; it acts once `levels` menus are open.
  void ActAsUser(std::size_t levels, std::function<void(const std::vector<std::pair<HWND, std::vector<OpenMenuItem>>>&)> act) {
    // Polls every 10 ms, up to 300 times, for exactly `levels` open menus, then runs `act` once;
    // `levels` and `act` are copied into the thread.
    user_ = std::thread([this, levels, act] {
      for (int tries = 0; tries < 300; ++tries) {
        const auto open = OpenMenus(owner_);
        if (open.size() == levels) {
          act(open);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Reached only when the count never matched; (-20, -20) is off the screen and outside every
      // menu.
      Tap({-20, -20});  // never leave the test hanging in the menu
    });
  }
  // Several steps in a row, each waiting for its number of open menus.
  void ActAsUser(std::vector<std::pair<std::size_t, std::function<void(const std::vector<std::pair<HWND, std::vector<OpenMenuItem>>>&)>>> steps) {
    // Each step waits up to 300 tries of 10 ms for its own menu count; on a timeout the off-screen
    // tap ends the menu and the remaining steps are dropped.
    user_ = std::thread([this, steps] {
      for (const auto& [levels, act] : steps) {
        bool acted = false;
        for (int tries = 0; tries < 300 && !acted; ++tries) {
          const auto open = OpenMenus(owner_);
          if (open.size() == levels) {
            act(open);
            acted = true;
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        if (!acted) {
          Tap({-20, -20});
          return;
        }
        // Gives the menu time to handle this step's input before the next step polls; two steps
        // waiting for the same count, as in TheOwnerMayChangeStatesWhenTold, could otherwise both
        // see the state from before the tap.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    });
  }

  // Returns the centre of the first item with exactly this text; with no match it adds a non-fatal
  // failure and returns the off-screen point, so the tap chooses nothing.
  static POINT ItemCentre(const std::vector<OpenMenuItem>& items, std::u16string_view text) {
    for (const OpenMenuItem& item : items) {
      if (item.text == text) return CentreOf(item.rect);
    }
    ADD_FAILURE() << "no such item";
    return {-20, -20};
  }

  std::vector<Event> Events() {
    std::lock_guard lock(gEventsMutex);
    return gEvents;
  }

  HWND owner_;
  HMENU tools_ = nullptr;
  HMENU operations_ = nullptr;
  std::thread user_;
};

TEST_F(PopupMenu, ATapChoosesTheItemAndTheOwnerWasToldFirst) {
  ActAsUser(1, [](const auto& open) { Tap(ItemCentre(open[0].second, u"New Card")); });
  // With TPM_RETURNCMD the chosen id, 32777 for "New Card", is the return value.
  EXPECT_EQ(TrackPopupMenuEx(tools_, TPM_RETURNCMD, 20, 40, owner_, nullptr), 32777);
  const std::vector<Event> expected{{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools_), 0}};
  EXPECT_EQ(Events(), expected);  // with TPM_RETURNCMD no WM_COMMAND follows
  EXPECT_EQ(GetActiveWindow(), owner_);
}

TEST_F(PopupMenu, WithoutReturnCmdTheChoiceArrivesAsWmCommand) {
  ActAsUser(1, [](const auto& open) { Tap(ItemCentre(open[0].second, u"About")); });
  EXPECT_EQ(TrackPopupMenuEx(tools_, 0, 20, 40, owner_, nullptr), TRUE);
  // TrackPopupMenuEx returns only TRUE here; pumping for 50 ms gives the WM_COMMAND the chance to
  // reach OwnerProcedure before Events is read.
  testing_support::PumpFor(std::chrono::milliseconds(50));
  const std::vector<Event> expected{{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools_), 0},
                                    {WM_COMMAND, MAKEWPARAM(32782, 0), 0}};
  EXPECT_EQ(Events(), expected);
}

TEST_F(PopupMenu, ASubmenuIsAnnouncedWithItsPositionBeforeItOpens) {
  // open[0] is the deepest menu, so once two are open it is the "Card Operations" submenu, which
  // holds "Dismount".
  ActAsUser({{1, [](const auto& open) { Tap(ItemCentre(open[0].second, u"Card Operations")); }},
             {2, [](const auto& open) { Tap(ItemCentre(open[0].second, u"Dismount")); }}});
  EXPECT_EQ(TrackPopupMenuEx(tools_, TPM_RETURNCMD, 20, 40, owner_, nullptr), 32816);
  const std::vector<Event> expected{{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tools_), 0},
                                    {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(operations_), MAKELPARAM(2, 0)}};
  EXPECT_EQ(Events(), expected);
}

TEST_F(PopupMenu, TheOwnerMayChangeStatesWhenTold) {
  // The owner grays "New Card" on WM_INITMENUPOPUP; a tap on it then chooses nothing.
  struct Graying {
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      // Grays by command id in whichever menu is being announced, before the user sees it; nothing
      // is recorded in gEvents for this test.
      if (message == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(wParam), 32777, MF_GRAYED);
      return DefWindowProcW(window, message, wParam, lParam);
    }
  };
  SetWindowLongW(owner_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Graying::Procedure));
  ActAsUser({{1, [](const auto& open) {
                // Item 0 is "New Card"; automation already sees it disabled, so the graying
                // happened before the menu was shown.
                EXPECT_FALSE(open[0].second[0].enabled);
                Tap(ItemCentre(open[0].second, u"New Card"));
              }},
             {1, [](const auto&) { Press(VK_ESCAPE); }}});
  EXPECT_EQ(TrackPopupMenuEx(tools_, TPM_RETURNCMD, 20, 40, owner_, nullptr), 0);
}

TEST_F(PopupMenu, ATapBesideTheMenuDismissesItWithoutACommand) {
  ActAsUser(1, [](const auto& open) {
    const RECT bounds = open[0].second.front().rect;
    // Taps in the first item's column at y 300; the checks below require that this closes every
    // menu with only the first WM_INITMENUPOPUP recorded.
    Tap({bounds.left + 5, 300});
  });
  EXPECT_EQ(TrackPopupMenuEx(tools_, 0, 20, 40, owner_, nullptr), TRUE);
  testing_support::PumpFor(std::chrono::milliseconds(50));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].message, static_cast<UINT>(WM_INITMENUPOPUP));
  EXPECT_TRUE(OpenMenus(owner_).empty());
}

TEST_F(PopupMenu, KeysMoveOpenAndChoose) {
  struct Case {
    std::vector<UINT> keys;
    UINT expected;
  };
  // Traced from the expected ids: the first Down highlights "New Card"; three Downs reach "Card
  // Operations", Right opens it with "Mount" highlighted and one more Down moves to "Dismount".
  const Case cases[] = {
      {{VK_DOWN, VK_RETURN}, 32777},
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 0},  // the grayed item takes the highlight but not the choice
      {{VK_UP, VK_RETURN}, 32782},         // the separator is skipped, the list wraps
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, 32816},
  };
  for (const Case& test : cases) {
    ActAsUser(1, [keys = test.keys](const auto&) {
      for (UINT key : keys) {
        Press(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Three Escapes close whatever is still open, so TrackPopupMenuEx returns even when Return
      // chose nothing.
      for (int level = 0; level < 3; ++level) Press(VK_ESCAPE);
    });
    EXPECT_EQ(TrackPopupMenuEx(tools_, TPM_RETURNCMD, 20, 40, owner_, nullptr), static_cast<BOOL>(test.expected));
    // Joined before the next ActAsUser assigns user_, since assigning to a joinable std::thread
    // calls std::terminate.
    user_.join();
    testing_support::PumpFor(std::chrono::milliseconds(20));
  }
}

TEST_F(PopupMenu, AutomationSeesTheItemsWithStatesAndPlaces) {
  std::vector<OpenMenuItem> seen;
  HWND popup;
  // Captured by reference; the join below makes the thread's writes to popup and seen visible
  // here.
  ActAsUser(1, [&](const auto& open) {
    popup = open[0].first;
    seen = open[0].second;
    Press(VK_ESCAPE);
  });
  EXPECT_EQ(TrackPopupMenuEx(tools_, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, 200, 290, owner_, nullptr), 0);
  user_.join();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].text, u"New Card");
  EXPECT_EQ(seen[0].id, 32777u);
  EXPECT_FALSE(seen[1].enabled);
  EXPECT_TRUE(seen[2].popup);
  EXPECT_TRUE(seen[3].separator);
  EXPECT_TRUE(seen[4].checked);
  // Right- and bottom-aligned on the point, stacked without gaps.
  EXPECT_EQ(seen[4].rect.bottom, 290 - 1);
  // With the bottom at 289 and the right edge at 199, the point (200, 290) stays just outside the
  // menu.
  EXPECT_EQ(seen[0].rect.right, 200 - 1);
  // No gaps: each item's top equals the previous item's bottom.
  for (std::size_t index = 1; index < seen.size(); ++index) EXPECT_EQ(seen[index].rect.top, seen[index - 1].rect.bottom);
  // Once TrackPopupMenuEx returns, the popup window is gone and automation no longer describes it.
  EXPECT_FALSE(menus::DescribeOpenMenu(popup));
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(PopupMenu, AnInvalidMenuOrOwnerIsRefused) {
  // A null menu and a null owner are each refused, and neither sends the owner a message.
  EXPECT_FALSE(TrackPopupMenuEx(nullptr, 0, 0, 0, owner_, nullptr));
  EXPECT_FALSE(TrackPopupMenuEx(tools_, 0, 0, 0, HWND(), nullptr));
  EXPECT_TRUE(Events().empty());
}

}  // namespace
