// The gallery's two pages: the fields (labels, edits, an up-down, a drop-down list, a check box
// and buttons) and the lists (a report list view and a tree view).
#include <vector>

#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/TreeView.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/window/Paint.h"
#include "tools/gallery/Gallery.h"

namespace gallery {

namespace {

// These are the controls of the fields page, and ShowPage walks this list. None of them is created
// with WS_VISIBLE, so a control added to CreateFieldsPage but not listed here is never shown.
const std::vector<int> kFieldsPage{kTitle,        kNameLabel,     kNameEdit,       kPasswordLabel, kPasswordEdit,
                                   kSizeLabel,    kSizeEdit,      kSizeSpin,       kTimeoutLabel,  kTimeoutList,
                                   kExplorerCheck, kPushButton,   kDefaultButton,  kDisabledButton, kToListsButton};
// The lists page's controls, shown and hidden the same way. kStatus is in neither list and stays
// visible on both pages.
const std::vector<int> kListsPage{kCardList, kFolderTree, kToFieldsButton};

// A caption in the left column at x 6, 62 wide, so the field beside it starts at x 70.
// SS_CENTERIMAGE centres the text vertically in the 20-high row.
void Label(HWND window, const char16_t* text, int id, int y) {
  CreateControl(window, WC_STATICW, text, WS_CHILD | SS_LEFT | SS_CENTERIMAGE, id, 6, y, 62, 20);
}

}  // namespace

// Position and size are given in unscaled units, and each is multiplied by ControlScale(): at a
// scale of 2, a control at (70, 28) of 164 by 20 lands at (140, 56) and is 328 by 40. The id
// travels in the HMENU slot, which is how a child window gets its control id and what GetDlgItem
// later looks up.
HWND CreateControl(HWND parent, const char16_t* className, const char16_t* text, DWORD style, int id, int x, int y,
                   int width, int height) {
  const int scale = ControlScale();
  return CreateWindowExW(0, className, text, style, x * scale, y * scale, width * scale, height * scale, parent,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

void CreateFieldsPage(HWND window) {
  CreateControl(window, WC_STATICW, u"Every control of the window system", WS_CHILD | SS_CENTER | SS_CENTERIMAGE,
                kTitle, 0, 4, 240, 18);
  Label(window, u"Name:", kNameLabel, 28);
  CreateControl(window, WC_EDITW, u"Photos", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, kNameEdit, 70, 28, 164, 20);
  Label(window, u"Password:", kPasswordLabel, 54);
  CreateControl(window, WC_EDITW, u"", WS_CHILD | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, kPasswordEdit, 70, 54,
                164, 20);
  Label(window, u"Size:", kSizeLabel, 80);
  // ES_NUMBER keeps this field to digits. The up-down created next takes this edit as its buddy
  // through UDS_AUTOBUDDY, which picks the previous sibling, so no control may be created between
  // the two. Its zero position and size are replaced by UDS_ALIGNRIGHT, which places it at the
  // edit's right edge.
  CreateControl(window, WC_EDITW, u"1", WS_CHILD | WS_BORDER | ES_NUMBER, kSizeEdit, 70, 80, 60, 20);
  // Attached to the size field as the new card wizard's spin is: no automatic buddy update.
  const HWND spin = CreateControl(window, UPDOWN_CLASSW, u"",
                                  WS_CHILD | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_WRAP, kSizeSpin, 0,
                                  0, 0, 0);
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this sets
  // 0 to 256; with UDS_WRAP the arrows step from 256 round to 0 and back.
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(256, 0));
  Label(window, u"Time-out:", kTimeoutLabel, 106);
  const HWND timeouts = CreateControl(window, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWNLIST, kTimeoutList, 70, 106,
                                      120, 20);
  // Without CBS_SORT the choices keep this order, so index 0 is the first one listed.
  for (const char16_t* choice : {u"5 mins", u"10 mins", u"15 mins", u"30 mins", u"1 hour", u"2 hours", u"3 hours"}) {
    SendMessageW(timeouts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
  }
  // Selecting index 0 makes the list open showing its first choice rather than empty.
  SendMessageW(timeouts, CB_SETCURSEL, 0, 0);
  CreateControl(window, WC_BUTTONW, u"File Explorer", WS_CHILD | BS_AUTOCHECKBOX, kExplorerCheck, 6, 134, 200, 18);
  CreateControl(window, WC_BUTTONW, u"Push", WS_CHILD | BS_PUSHBUTTON, kPushButton, 6, 160, 70, 22);
  CreateControl(window, WC_BUTTONW, u"Default", WS_CHILD | BS_DEFPUSHBUTTON, kDefaultButton, 84, 160, 70, 22);
  CreateControl(window, WC_BUTTONW, u"Disabled", WS_CHILD | WS_DISABLED | BS_PUSHBUTTON, kDisabledButton, 162, 160,
                72, 22);
  // This page switch sits at (164, 270), and the lists page puts its way back at (6, 270) in the
  // same row.
  CreateControl(window, WC_BUTTONW, u"Lists >", WS_CHILD | BS_PUSHBUTTON, kToListsButton, 164, 270, 70, 22);
  // The status line is the only control here made visible at creation and it is listed in neither
  // page, so it stays on screen whichever page ShowPage picks.
  CreateControl(window, WC_STATICW, u"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kStatus, 6,
                296, 228, 20);
}

// The list (y 4 to 136) and the tree (y 142 to 266) stack above the button row at 270, and each is
// filled right after it is created.
void CreateListsPage(HWND window) {
  const HWND list =
      CreateControl(window, WC_LISTVIEWW, u"",
                    WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL,
                    kCardList, 4, 4, 232, 132);
  FillCardList(list);
  const HWND tree = CreateControl(window, WC_TREEVIEWW, u"",
                                  WS_CHILD | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, kFolderTree,
                                  4, 142, 232, 124);
  FillFolderTree(tree);
  CreateControl(window, WC_BUTTONW, u"< Fields", WS_CHILD | BS_PUSHBUTTON, kToFieldsButton, 6, 270, 70, 22);
}

// Page 1 shows the fields controls and hides the lists controls, and page 2 does the reverse. The
// whole window is then invalidated with erasing so the previous page's background is repainted.
void ShowPage(HWND window, int page) {
  for (int id : kFieldsPage) ShowWindow(GetDlgItem(window, id), page == 1 ? SW_SHOW : SW_HIDE);
  for (int id : kListsPage) ShowWindow(GetDlgItem(window, id), page == 2 ? SW_SHOW : SW_HIDE);
  SetStatus(window, page == 1 ? u"Page 1: fields" : u"Page 2: lists");
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace gallery
