// The up-down control: the sign of each step, the range and wrapping, the buddy.
#include <gtest/gtest.h>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/UpDown.h"
#include "tests/uicontrols/ControlTestSupport.h"

namespace {

using namespace platform;
using testing_support::ControlHost;
using testing_support::TapControl;
using testing_support::TextOf;

// One row per case: whether to set a range or keep the default, the range, the style, the start
// position, which arrow is tapped, and the expected step and final position.
struct StepCase {
  const char* name;
  bool setRange;  // false: the default range (minimum 100, maximum 0)
  int minimum;
  int maximum;
  DWORD style;
  int start;
  bool upArrow;
  int expectedDelta;
  int expectedPosition;
};

class UpDownStep : public ::testing::TestWithParam<StepCase> {};

// The UDN_DELTAPOS notice carries the step and the position as it was before the step.
// UDM_GETPOS32 then reads the position after the control has applied or clamped the step.
TEST_P(UpDownStep, NotifiesTheSignedStepThenMoves) {
  const StepCase& c = GetParam();
  ControlHost host;
  // The arguments after the style are id 30, x 100, y 10, width 16 and height 20. The tap
  // coordinates below fall inside this 16 by 20 box.
  const HWND spin = host.Create(UPDOWN_CLASSW, u"", c.style, 30, 100, 10, 16, 20);
  // UDM_SETRANGE32 takes the minimum in wParam and the maximum in lParam.
  if (c.setRange) SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.minimum), c.maximum);
  SendMessageW(spin, UDM_SETPOS32, 0, c.start);
  int delta = 0;
  // -999 matches no start value, so a missing UDN_DELTAPOS fails the check on the position.
  int position = -999;
  host.inspect = [&](const NMHDR& header) {
    if (header.code != UDN_DELTAPOS) return;
    delta = reinterpret_cast<const NMUPDOWN&>(header).iDelta;
    position = reinterpret_cast<const NMUPDOWN&>(header).iPos;
  };
  // x 8 is the middle of the 16-pixel width. y 2 hits the upper arrow and y 18 the lower one of
  // the 20-pixel height.
  TapControl(spin, 8, c.upArrow ? 2 : 18);
  EXPECT_EQ(delta, c.expectedDelta);
  EXPECT_EQ(position, c.start);
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.expectedPosition);
}

// With a range of 0 to 256, the up arrow from 5 gives +1 and 6. At 256 the step is still +1, but
// without UDS_WRAP the position stays at 256. With UDS_WRAP, 256 goes to 0 and, on the down arrow,
// 0 goes back to 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpDownStep,
    ::testing::Values(
        // The default range runs from 100 down to 0: the up arrow's step is negative and, at 0,
        // it is still told to the parent although the position cannot move.
        StepCase{"DefaultRangeUpIsNegative", false, 0, 0, 0, 0, true, -1, 0},
        StepCase{"DefaultRangeDownIsPositive", false, 0, 0, 0, 0, false, 1, 1},
        StepCase{"SetRangeUpIsPositive", true, 0, 256, 0, 5, true, 1, 6},
        StepCase{"StopsAtTheTop", true, 0, 256, 0, 256, true, 1, 256},
        StepCase{"WrapsFromTheTop", true, 0, 256, UDS_WRAP, 256, true, 1, 0},
        StepCase{"WrapsFromTheBottom", true, 0, 256, UDS_WRAP, 0, false, -1, 256}),
    [](const ::testing::TestParamInfo<StepCase>& test) { return std::string(test.param.name); });

// UDS_AUTOBUDDY takes the window created just before the spin, the edit field, as the buddy.
// Without UDS_SETBUDDYINT a step notifies the parent but leaves the field's text alone.
TEST(UpDown, WithoutSetBuddyIntTheBuddysTextStaysAsItIs) {
  ControlHost host;
  const HWND field = host.Create(WC_EDITW, u"7", WS_BORDER, 40, 10, 10, 80, 20);
  // Created with zero size, the spin is placed and sized entirely from its buddy because of
  // UDS_ALIGNRIGHT.
  const HWND spin =
      host.Create(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 41, 0, 0, 0, 0);
  EXPECT_EQ(HWND::FromParam(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), field);
  // Right-aligned: the spin stands at the field's right edge and the field gives up the room.
  RECT fieldRect;
  RECT spinRect;
  GetWindowRect(field, &fieldRect);
  GetWindowRect(spin, &spinRect);
  EXPECT_EQ(spinRect.left, fieldRect.right);
  // 10 + 80 is the field's right edge as it was created, so the field has shrunk by the spin's
  // width.
  EXPECT_EQ(spinRect.right, 10 + 80);
  EXPECT_EQ(RectHeight(spinRect), 20);
  // UDM_SETRANGE packs the maximum in the low word and the minimum in the high word, so this is 0
  // to 256.
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(256, 0));
  host.Take();
  TapControl(spin, 4, 2);
  EXPECT_EQ(TextOf(field), u"7");
  EXPECT_EQ(host.Codes(WM_NOTIFY), std::vector<UINT>{UDN_DELTAPOS});
  // The arrow keys pressed in the field step the spin.
  SendMessageW(field, WM_KEYDOWN, VK_UP, 1);
  SendMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(host.Codes(WM_NOTIFY), (std::vector<UINT>{UDN_DELTAPOS, UDN_DELTAPOS}));
  // The tap moves the position from 0 to 1, VK_UP moves it to 2 and VK_DOWN back to 1.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
}

TEST(UpDown, SetBuddyIntWritesThePositionAndAParentCanRefuseAStep) {
  ControlHost host;
  const HWND field = host.Create(WC_EDITW, u"", 0, 42, 10, 10, 80, 20);
  const HWND spin = host.Create(UPDOWN_CLASSW, u"", UDS_SETBUDDYINT, 43, 100, 10, 16, 20);
  // Without UDS_AUTOBUDDY the buddy has to be set explicitly.
  SendMessageW(spin, UDM_SETBUDDY, static_cast<WPARAM>(field.ToParam()), 0);
  SendMessageW(spin, UDM_SETRANGE32, 0, 10);
  TapControl(spin, 4, 2);
  // The tap on the up arrow moves the position from 0 to 1 in the range 0 to 10. UDS_SETBUDDYINT
  // writes that position as text.
  EXPECT_EQ(TextOf(field), u"1");
  const std::vector<testing_support::Notice> notices = host.Take();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().message, WM_VSCROLL);
  EXPECT_EQ(notices.back().code, 1u);  // SB_THUMBPOSITION carries the new position in the high word
  // A nonzero answer to UDN_DELTAPOS refuses the step, so both the position and the text stay at
  // 1.
  host.onNotify = [](const NMHDR&) -> LRESULT { return 1; };
  TapControl(spin, 4, 2);
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
  EXPECT_EQ(TextOf(field), u"1");
}

TEST(UpDown, RangeMessagesRoundTrip) {
  ControlHost host;
  const HWND spin = host.Create(UPDOWN_CLASSW, u"", 0, 44, 0, 0, 16, 20);
  // The default range is a minimum of 100 and a maximum of 0, packed as maximum in the low word
  // and minimum in the high word.
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELPARAM(0, 100));
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(4095, 1));
  int minimum = 0;
  int maximum = 0;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 4095);
  SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(9000, 0));
  // 9000 lies above the maximum, so the position is clamped to 4095.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 4095);
}

}  // namespace
