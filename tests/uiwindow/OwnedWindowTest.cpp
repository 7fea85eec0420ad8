// Owned windows stay above their owner, whatever brings the owner forward: activation, focus,
// a tap, a show or a move in the z-order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window/Input.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using testing_support::PumpFor;

class OwnedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::RegisterRecorderClass();
    owner_ = TopLevel(u"owner", nullptr, {0, 0, 240, 320});
    child_ = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 10, 200, 100, 30, owner_, nullptr,
                             nullptr, nullptr);
    dialog_ = TopLevel(u"dialog", owner_, {20, 20, 220, 120});
    inner_ = TopLevel(u"inner", dialog_, {40, 40, 200, 100});
    other_ = TopLevel(u"other", nullptr, {0, 0, 240, 10});
  }
  void TearDown() override {
    DestroyWindow(other_);
    DestroyWindow(owner_);  // its owned windows go first
  }

  HWND TopLevel(const char16_t* title, HWND owner, RECT place, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, u"Recorder", title, WS_POPUP | WS_VISIBLE, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, owner, nullptr, nullptr, nullptr);
  }

  // The top-level windows' titles, topmost first.
  static std::vector<std::u16string> ZOrder() {
    std::vector<std::u16string> titles;
    const HWND any = GetActiveWindow() ? GetActiveWindow() : GetFocus();
    for (HWND window = GetWindow(any, GW_HWNDFIRST); window; window = GetWindow(window, GW_HWNDNEXT)) {
      char16_t title[32] = {};
      GetWindowTextW(window, title, 32);
      titles.emplace_back(title);
    }
    return titles;
  }
  static std::ptrdiff_t Depth(const std::vector<std::u16string>& order, std::u16string_view title) {
    return std::find(order.begin(), order.end(), title) - order.begin();
  }

  HWND owner_;
  HWND child_;
  HWND dialog_;
  HWND inner_;
  HWND other_;
};

TEST_F(OwnedWindowTest, BringingTheOwnerForwardBringsItsOwnedWindowsAboveIt) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"activation", [this] { SetActiveWindow(owner_); }},
      {"the foreground", [this] { SetForegroundWindow(owner_); }},
      {"focus on the owner", [this] { SetFocus(owner_); }},
      {"focus on its child", [this] { SetFocus(child_); }},
      {"a show", [this] { ShowWindow(owner_, SW_SHOW); }},
      {"the top of the z-order", [this] { SetWindowPos(owner_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"a tap on the owner",
       [this] {
         input::StylusDown({200, 300});
         input::StylusUp({200, 300});
         PumpFor(std::chrono::milliseconds(10));
         EXPECT_EQ(GetActiveWindow(), owner_);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SetActiveWindow(other_);
    test.act();
    const auto order = ZOrder();
    EXPECT_LT(Depth(order, u"inner"), Depth(order, u"dialog"));
    EXPECT_LT(Depth(order, u"dialog"), Depth(order, u"owner"));
    // The owner and what it owns came forward together, over the window that was in front.
    EXPECT_LT(Depth(order, u"owner"), Depth(order, u"other"));
  }
}

TEST_F(OwnedWindowTest, OwnedTopmostBarsKeepTheirOrderWhenTheOwnerComesForward) {
  // As the shell does it: the owner's bar, then a dialog of the owner with a bar of its own,
  // both bars topmost and in the same place.
  const HWND ownerBar = TopLevel(u"owner bar", owner_, {0, 294, 240, 320}, WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  const HWND dialogBar = TopLevel(u"dialog bar", dialog_, {0, 294, 240, 320}, WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  ASSERT_TRUE(ownerBar && dialogBar);
  SetActiveWindow(dialog_);
  SetFocus(owner_);
  const auto order = ZOrder();
  EXPECT_LT(Depth(order, u"dialog bar"), Depth(order, u"owner bar"));
  EXPECT_LT(Depth(order, u"owner bar"), Depth(order, u"inner"));  // topmost windows stay above the others
  EXPECT_LT(Depth(order, u"dialog"), Depth(order, u"owner"));
  EXPECT_EQ(WindowFromPoint({100, 300}), dialogBar);
  EXPECT_EQ(WindowFromPoint({100, 60}), inner_);
}

TEST_F(OwnedWindowTest, AnOwnedWindowSentToTheBottomStaysAboveItsOwner) {
  SetWindowPos(dialog_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto order = ZOrder();
  EXPECT_EQ(Depth(order, u"dialog") + 1, Depth(order, u"owner"));
  EXPECT_LT(Depth(order, u"inner"), Depth(order, u"dialog"));
  // A window without an owner goes to the very bottom.
  SetWindowPos(other_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order = ZOrder();
  EXPECT_EQ(order.back(), u"other");
}

}  // namespace
