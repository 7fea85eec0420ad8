// Static text, buttons, check boxes, edits and drop-down lists at the message level.
#include <gtest/gtest.h>

#include "platform/ui/controls/StandardControls.h"
#include "tests/uicontrols/ControlTestSupport.h"

namespace {

using namespace platform;
using testing_support::ControlHost;
using testing_support::Notice;
using testing_support::TapControl;
using testing_support::TextOf;

// Checks the button, check box, static, edit and combo box classes by sending them raw messages or
// taps and reading back their state. Each test makes its own ControlHost; its Codes call returns
// the WM_COMMAND notification codes logged since the last read. So consecutive checks see only the
// notices raised between them, and an empty result means the control told the parent nothing.
// Where a test cares about order, it compares the whole sequence of codes rather than looking for
// one.
TEST(Button, ATapClicksAndSlidingOffCancels) {
  ControlHost host;
  const HWND button = host.Create(WC_BUTTONW, u"Push", BS_PUSHBUTTON, 7, 10, 10, 80, 24);
  TapControl(button, 5, 5);
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
  // A press alone marks the button pushed without clicking; the click waits for the release.
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED), static_cast<LRESULT>(BST_PUSHED));
  // Moving outside the 80-wide button while held, then releasing at x 200, cancels the click.
  SendMessageW(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  EXPECT_TRUE(host.Codes(WM_COMMAND).empty());
  // The press still gave the button the focus.
  EXPECT_EQ(GetFocus(), button);
}

TEST(Button, TheDefaultButtonSaysSoToTheDialog) {
  ControlHost host;
  const HWND plain = host.Create(WC_BUTTONW, u"Push", BS_PUSHBUTTON, 1, 0, 0, 80, 24);
  const HWND preferred = host.Create(WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON, 2, 0, 30, 80, 24);
  // Only the BS_DEFPUSHBUTTON button reports DLGC_DEFPUSHBUTTON in its dialog code.
  EXPECT_NE(SendMessageW(preferred, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
  EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
  // BM_SETSTYLE makes the plain button a default one too; TRUE asks for a redraw.
  SendMessageW(plain, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_NE(SendMessageW(plain, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
  // Return on a default button clicks it, reported as a single BN_CLICKED.
  SendMessageW(preferred, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
}

TEST(CheckBox, AnAutomaticCheckBoxTogglesBeforeItTellsTheParent) {
  ControlHost host;
  const HWND check = host.Create(WC_BUTTONW, u"File Explorer", BS_AUTOCHECKBOX, 3, 0, 0, 150, 20);
  LRESULT seen = -1;
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  // The tap checks the box and sends exactly one BN_CLICKED.
  TapControl(check, 4, 4);
  seen = SendMessageW(check, BM_GETCHECK, 0, 0);
  EXPECT_EQ(seen, static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
  // The automation state agrees with the check.
  EXPECT_EQ(SendMessageW(check, WM_AUTOMATIONSTATE, 0, 0), AUTOMATION_CHECKED);
  // Setting the check from the program changes the state without sending WM_COMMAND.
  SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_TRUE(host.Codes(WM_COMMAND).empty());  // setting the check is not a click
}

TEST(CheckBox, APlainCheckBoxLeavesItsCheckToTheParent) {
  ControlHost host;
  const HWND check = host.Create(WC_BUTTONW, u"Manual", BS_CHECKBOX, 4, 0, 0, 150, 20);
  // BS_CHECKBOX reports the tap but does not toggle; changing the check is left to the parent's
  // BM_SETCHECK.
  TapControl(check, 4, 4);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{BN_CLICKED});
}

TEST(Static, ShowsItsTextAndNotifiesOnlyWhenAsked) {
  ControlHost host;
  const HWND label = host.Create(WC_STATICW, u"Card name:", SS_LEFT, 5, 0, 0, 100, 20);
  const HWND notifying = host.Create(WC_STATICW, u"Tap me", SS_NOTIFY, 6, 0, 30, 100, 20);
  EXPECT_EQ(TextOf(label), u"Card name:");
  // Without SS_NOTIFY the label's tap sends nothing, so the only notice logged comes from control
  // 6.
  TapControl(label, 3, 3);
  TapControl(notifying, 3, 3);
  const std::vector<Notice> notices = host.Take();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, 6);
  EXPECT_EQ(notices[0].code, STN_CLICKED);
}

TEST(Edit, TypingChangesTheTextAndTellsTheParent) {
  ControlHost host;
  const HWND edit = host.Create(WC_EDITW, u"Pho", WS_BORDER, 10, 0, 0, 150, 20);
  EXPECT_EQ(TextOf(edit), u"Pho");
  SetFocus(edit);
  // Taking the focus sends EN_SETFOCUS before any typing.
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{EN_SETFOCUS});
  // Puts the caret after the third character, at the end of Pho.
  SendMessageW(edit, EM_SETSEL, 3, 3);
  SendMessageW(edit, WM_CHAR, u't', 1);
  SendMessageW(edit, WM_CHAR, u'o', 1);
  // 0x08 is backspace and removes the o just typed; each of the three keys sends EN_UPDATE and
  // then EN_CHANGE.
  SendMessageW(edit, WM_CHAR, 0x08, 1);
  EXPECT_EQ(TextOf(edit), u"Phot");
  EXPECT_EQ(host.Codes(WM_COMMAND), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  SetWindowTextW(edit, u"Music");
  EXPECT_EQ(TextOf(edit), u"Music");
  EXPECT_EQ(GetWindowTextLengthW(edit), 5);
  // Setting the text from the program also sends one EN_UPDATE and EN_CHANGE pair.
  EXPECT_EQ(host.Codes(WM_COMMAND), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
}

TEST(Edit, TheSelectionIsReplacedAndEmSetSelWorks) {
  ControlHost host;
  const HWND edit = host.Create(WC_EDITW, u"abcdef", 0, 11, 0, 0, 150, 20);
  // An end of -1 selects through the end, so the selection reads 0 to 6 over abcdef.
  SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  // Both start at 9 so that the test can see EM_GETSEL wrote them.
  DWORD start = 9;
  DWORD end = 9;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 6u);
  SendMessageW(edit, WM_CHAR, u'z', 1);
  // The typed character replaces the whole selection.
  EXPECT_EQ(TextOf(edit), u"z");
}

TEST(Edit, DigitsOnlyAndTheLimitRefuseInput) {
  ControlHost host;
  const HWND edit = host.Create(WC_EDITW, u"", ES_NUMBER, 12, 0, 0, 150, 20);
  // EM_LIMITTEXT caps the text at 4 characters.
  SendMessageW(edit, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 4);
  // ES_NUMBER refuses the letters, and of the digits 1 to 5 the fifth would pass the limit of 4,
  // so the text stops at 1234 and EN_MAXTEXT is sent.
  for (char16_t typed : std::u16string(u"1a2b345")) SendMessageW(edit, WM_CHAR, typed, 1);
  EXPECT_EQ(TextOf(edit), u"1234");
  const std::vector<UINT> codes = host.Codes(WM_COMMAND);
  EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(EN_MAXTEXT)), codes.end());
}

TEST(Edit, APasswordKeepsItsTextOutOfTheWindowTitleAndShowsMasks) {
  ControlHost host;
  const HWND edit = host.Create(WC_EDITW, u"", ES_PASSWORD, 13, 0, 0, 150, 20);
  for (char16_t typed : std::u16string(u"secret")) SendMessageW(edit, WM_CHAR, typed, 1);
  // The text is the program's (GetWindowText answers it) but the window's title stays empty,
  // so nothing that lists window titles shows it.
  EXPECT_EQ(TextOf(edit), u"secret");
  char16_t title[16] = {};
  // DefWindowProc reads the window's stored title without going through the edit's own WM_GETTEXT,
  // so this shows what a title listing would see.
  DefWindowProcW(edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(title));
  EXPECT_EQ(std::u16string(title), u"");
  // Each typed character shows as an asterisk.
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
}

TEST(Edit, ReadOnlyTakesNoTyping) {
  ControlHost host;
  const HWND edit = host.Create(WC_EDITW, u"fixed", ES_READONLY, 14, 0, 0, 150, 20);
  // Neither a character nor Delete changes read-only text, and neither sends a notice.
  SendMessageW(edit, WM_CHAR, u'x', 1);
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(TextOf(edit), u"fixed");
  EXPECT_TRUE(host.Codes(WM_COMMAND).empty());
}

// One search message, the index to search after, the text and the expected answer.
struct FindCase {
  const char* name;
  UINT message;
  int after;
  std::u16string text;
  LRESULT expected;
};

class ComboFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(ComboFind, FindsByPrefixWithoutRegardToCase) {
  ControlHost host;
  const HWND combo = host.Create(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 20, 0, 0, 120, 20);
  // Unsorted, so indices follow this order: 5 mins 0, 10 mins 1, 15 mins 2, 30 mins 3, 1 hour 4, 2
  // hours 5, 3 hours 6.
  for (const char16_t* entry : {u"5 mins", u"10 mins", u"15 mins", u"30 mins", u"1 hour", u"2 hours", u"3 hours"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  const FindCase& c = GetParam();
  // after is widened through LPARAM so that -1 keeps its sign and reaches the control as a search
  // of the whole list.
  EXPECT_EQ(SendMessageW(combo, c.message, static_cast<WPARAM>(static_cast<LPARAM>(c.after)),
                         reinterpret_cast<LPARAM>(c.text.c_str())),
            c.expected);
}

// Prefix 1 first matches 10 mins at 1, and after 1 the next match is 15 mins at 2. After 4 the
// search passes 2 hours and 3 hours, wraps and stops at 10 mins, 1, without looking at 1 hour at 4
// itself. An exact search needs the whole text, so 1 alone finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComboFind,
    ::testing::Values(FindCase{"WholeText", CB_FINDSTRING, -1, u"30 mins", 3},
                      FindCase{"Prefix", CB_FINDSTRING, -1, u"1", 1},
                      FindCase{"PrefixAfterAStart", CB_FINDSTRING, 1, u"1", 2},
                      FindCase{"WrapsRound", CB_FINDSTRING, 4, u"1", 1},
                      FindCase{"AnyCase", CB_FINDSTRING, -1, u"1 HOUR", 4},
                      FindCase{"NoMatch", CB_FINDSTRING, -1, u"4", CB_ERR},
                      FindCase{"ExactNeedsTheWholeText", CB_FINDSTRINGEXACT, -1, u"1", CB_ERR},
                      FindCase{"ExactAnyCase", CB_FINDSTRINGEXACT, -1, u"2 HOURS", 5}),
    [](const ::testing::TestParamInfo<FindCase>& test) { return std::string(test.param.name); });

TEST(DropDownList, OnlyTheUsersChoiceIsNotified) {
  ControlHost host;
  const HWND combo = host.Create(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 21, 0, 0, 120, 20);
  for (const char16_t* entry : {u"None", u"CAST-128"}) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  // A new list has no selection.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
  // Index 9 is out of range: the answer is CB_ERR and the selection is cleared.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);  // a bad index selects nothing
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // Selections made by the program send no WM_COMMAND.
  EXPECT_TRUE(host.Codes(WM_COMMAND).empty());
  // Up from index 1 moves to 0 and, being the user's choice, sends CBN_SELCHANGE.
  SendMessageW(combo, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  SendMessageW(combo, WM_KEYDOWN, VK_UP, 0);  // already at the top: no change, no notice
  EXPECT_EQ(host.Codes(WM_COMMAND), std::vector<UINT>{CBN_SELCHANGE});
  char16_t text[16] = {};
  // CB_GETLBTEXT answers the length without the terminator, 4 for None, and CB_ERR for a missing
  // index.
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_EQ(std::u16string(text), u"None");
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);
}

TEST(DropDownList, ATapOpensThePopupAndATapOnAnEntryPicksIt) {
  ControlHost host;
  const HWND combo = host.Create(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 22, 10, 10, 120, 20);
  for (const char16_t* entry : {u"MB", u"KB"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // A tap at x 100 of the closed 120-wide box opens the popup, a separate WC_COMBOLBOXW window
  // that is then found by its class.
  TapControl(combo, 100, 10);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  const HWND popup = FindWindowW(WC_COMBOLBOXW, nullptr);
  ASSERT_TRUE(popup);
  EXPECT_EQ(SendMessageW(popup, LB_GETCOUNT, 0, 0), 2);
  RECT second;
  ASSERT_EQ(SendMessageW(popup, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)), 0);
  // A press inside the second entry picks it and closes the popup, which destroys its window.
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(second.left + 2), static_cast<WORD>(second.top + 2)));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  // The user's pick gives the whole sequence: focus, drop-down, selection change, SELENDOK and
  // close-up.
  EXPECT_EQ(host.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST(DropDownList, ATapOutsideThePopupClosesItWithoutAChoice) {
  ControlHost host;
  const HWND combo = host.Create(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 23, 10, 10, 120, 20);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Main Memory"));
  // Opening by message gives CBN_DROPDOWN but no focus notice.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  const HWND popup = FindWindowW(WC_COMBOLBOXW, nullptr);
  ASSERT_TRUE(popup);
  // (-5, -5) is outside the popup, so the press closes it with CBN_SELENDCANCEL and leaves no
  // selection.
  SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-5)));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(host.Codes(WM_COMMAND), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST(DropDownList, SortedListsInsertInOrderAndDeletingMovesTheSelection) {
  ControlHost host;
  const HWND combo = host.Create(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | CBS_SORT, 24, 0, 0, 120, 20);
  // CBS_SORT compares without regard to case: b goes in at 0, C after it at 1, then a in front at
  // 0, giving a, b, C.
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"b")), 0);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"C")), 1);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")), 0);
  // Selects C at 2; deleting a answers the 2 entries left and moves the selection with C to index
  // 1.
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  // Emptying the list also clears the selection.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

}  // namespace
