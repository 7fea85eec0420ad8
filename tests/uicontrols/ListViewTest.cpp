// The report list view: rows, states, the next-item walk, finding, hit tests, the page, owner
// drawing, header clicks and reflected notifications.
#include <gtest/gtest.h>

#include "platform/ui/controls/ListView.h"
#include "platform/ui/window/Paint.h"
#include "tests/uicontrols/ControlTestSupport.h"

namespace {

using namespace platform;
using testing_support::ControlHost;
using testing_support::Notice;
using testing_support::TapControl;

// Drives a report-style list view inside a ControlHost, which records what the control sends to
// its parent so that tests can compare notification codes. The fixture builds three columns and
// four rows, filling only the first two cells of each row, then drains the host's log so each test
// sees only what it causes. Parameterised suites check the next-item walk and the text find
// against fixed rows. An owner-drawn subclass records what a reflecting parent hands back to it
// through OCM_DRAWITEM and OCM_NOTIFY.
constexpr int kListId = 1001;
constexpr UINT kContextMenuCode = 1000;  // the shell's tap-and-hold notification

class ListViewTest : public ::testing::Test {
 protected:
  // Extra style bits are added to the report style, which lets OwnerDrawnListTest reuse the same
  // columns and rows with LVS_OWNERDRAWFIXED.
  explicit ListViewTest(DWORD style = 0) {
    list_ = host_.Create(WC_LISTVIEWW, u"", LVS_REPORT | WS_BORDER | WS_VSCROLL | style, kListId, 10, 20, 200, 120);
    for (int column = 0; column < 3; ++column) {
      const char16_t* titles[] = {u"Card", u"Size", u"Used"};
      LVCOLUMNW description;
      description.mask = LVCF_TEXT | LVCF_WIDTH;
      description.pszText = const_cast<char16_t*>(titles[column]);
      // Column 0 spans x 0 to 99 and column 1 spans 100 to 148, so a point 120 pixels right of a
      // row's left edge falls in column 1; the hit test and the header tap rely on this.
      description.cx = column == 0 ? 100 : 49;
      ListView_InsertColumn(list_, column, description);
    }
    // The last name differs from the first only in case and suffix, so the find cases can tell
    // whole-text matches from partial ones.
    for (const char16_t* name : {u"Photos", u"Documents", u"Music", u"photos 2"}) AddRow(name);
    // Discards the notices raised while building, so each test's first Codes call starts empty.
    host_.Take();
  }

  // Appends at the current count, so rows keep insertion order; column 1 gets a size text and
  // column 2 stays unset.
  int AddRow(const char16_t* name) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list_);
    item.pszText = const_cast<char16_t*>(name);
    const int row = ListView_InsertItem(list_, item);
    ListView_SetItemText(list_, row, 1, u"1.0 MB");
    return row;
  }

  // Reads at most 64 characters into a zeroed buffer, so an unset cell comes back as the empty
  // string.
  std::u16string Cell(int row, int column) {
    char16_t text[64] = {};
    ListView_GetItemText(list_, row, column, text, 64);
    return text;
  }

  ControlHost host_;
  HWND list_;
};

TEST_F(ListViewTest, RowsKeepTheirTextsPerColumn) {
  EXPECT_EQ(ListView_GetItemCount(list_), 4);
  EXPECT_EQ(Cell(1, 0), u"Documents");
  EXPECT_EQ(Cell(1, 1), u"1.0 MB");
  EXPECT_EQ(Cell(1, 2), u"");
  // Only rows 0 to 3 exist, so setting text on row 9 fails.
  EXPECT_FALSE(ListView_SetItemText(list_, 9, 0, u"x"));
  EXPECT_TRUE(ListView_DeleteItem(list_, 0));
  EXPECT_EQ(Cell(0, 0), u"Documents");
  // Deleting row 0 shifts Documents up to index 0 and tells the parent exactly once.
  EXPECT_EQ(host_.Codes(WM_NOTIFY), std::vector<UINT>{LVN_DELETEITEM});
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 100);
  EXPECT_TRUE(ListView_GetHeader(list_));
}

TEST_F(ListViewTest, StatesChangeWithNotificationsAndTheFocusIsUnique) {
  // Selecting and focusing row 2 in one call gives a single changing and changed pair.
  ListView_SetItemState(list_, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(host_.Codes(WM_NOTIFY), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  ListView_SetItemState(list_, 3, LVIS_FOCUSED, LVIS_FOCUSED);
  // Focusing row 3 takes the focus off row 2 but leaves row 2 selected.
  EXPECT_EQ(ListView_GetItemState(list_, 2, LVIS_FOCUSED | LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(ListView_GetItemState(list_, 3, LVIS_FOCUSED), LVIS_FOCUSED);
  // A parent may refuse a change.
  host_.onNotify = [](const NMHDR& header) -> LRESULT { return header.code == LVN_ITEMCHANGING ? 1 : 0; };
  // The parent's nonzero answer to LVN_ITEMCHANGING vetoes the change, so row 0 stays unselected.
  ListView_SetItemState(list_, 0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(ListView_GetItemState(list_, 0, LVIS_SELECTED), 0u);
  host_.onNotify = nullptr;
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);  // every row
  // Clearing the selected bit on every row leaves a selected count of 0.
  EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

// One ListView_GetNextItem call: the start row, the flags and the row expected, with a name that
// becomes the test's name.
struct NextCase {
  const char* name;
  int start;
  UINT flags;
  int expected;
};

class ListViewNext : public ListViewTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(ListViewNext, WalksAsTheFlagsSay) {
  // Rows 1 and 3 are selected and only row 3 is focused, so every case below traces against that
  // state; for example, SelectedAbove starts at 3 and finds 1 as the nearest selected row above
  // it.
  ListView_SetItemState(list_, 1, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list_, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const NextCase& c = GetParam();
  EXPECT_EQ(ListView_GetNextItem(list_, c.start, c.flags), c.expected);
}

// A start of -1 searches from row 0, while a given start row is itself skipped. So AfterARow from
// 1 yields 2, and PastTheEnd from the last row yields -1.
INSTANTIATE_TEST_SUITE_P(Cases, ListViewNext,
                         ::testing::Values(NextCase{"FirstRow", -1, LVNI_ALL, 0}, NextCase{"AfterARow", 1, LVNI_ALL, 2},
                                           NextCase{"PastTheEnd", 3, LVNI_ALL, -1},
                                           NextCase{"FirstSelected", -1, LVNI_SELECTED, 1},
                                           NextCase{"NextSelected", 1, LVNI_SELECTED, 3},
                                           NextCase{"Focused", -1, LVNI_FOCUSED, 3},
                                           NextCase{"SelectedAndFocused", -1, LVNI_SELECTED | LVNI_FOCUSED, 3},
                                           NextCase{"SelectedAbove", 3, LVNI_SELECTED | LVNI_ABOVE, 1}),
                         [](const ::testing::TestParamInfo<NextCase>& test) { return std::string(test.param.name); });

// One ListView_FindItem call against the four first-column names: the start, the flags, the text
// and the row expected.
struct FindCase {
  const char* name;
  int start;
  UINT flags;
  std::u16string text;
  int expected;
};

class ListViewFind : public ListViewTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ListViewFind, FindsTheFirstColumnsText) {
  const FindCase& c = GetParam();
  LVFINDINFOW find;
  find.flags = c.flags;
  find.psz = c.text.c_str();
  EXPECT_EQ(ListView_FindItem(list_, c.start, find), c.expected);
}

// Matching ignores case, so MUSIC finds Music at 2, while Photo matches no whole text. Partial
// photo finds Photos at 0, or photos 2 at 3 when the search begins after row 0. Only LVFI_WRAP
// lets a search from the last row come back round to Photos at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewFind,
    ::testing::Values(FindCase{"WholeTextAnyCase", -1, LVFI_STRING, u"MUSIC", 2},
                      FindCase{"WholeTextOnly", -1, LVFI_STRING, u"Photo", -1},
                      FindCase{"Partial", -1, LVFI_STRING | LVFI_PARTIAL, u"photo", 0},
                      FindCase{"PartialAfterAStart", 0, LVFI_STRING | LVFI_PARTIAL, u"photo", 3},
                      FindCase{"NoWrapStopsAtTheEnd", 3, LVFI_STRING, u"Photos", -1},
                      FindCase{"WrapGoesRound", 3, LVFI_STRING | LVFI_WRAP, u"Photos", 0}),
    [](const ::testing::TestParamInfo<FindCase>& test) { return std::string(test.param.name); });

TEST_F(ListViewTest, SubItemHitTestNamesRowAndColumn) {
  // The first row's height is the pitch used below to place points inside row 1 and below the last
  // row.
  const int rowHeight = [&] {
    // The part wanted also goes in left, where the message form of the call reads it.
    RECT first{LVIR_BOUNDS, 0, 0, 0};
    ListView_GetItemRect(list_, 0, &first, LVIR_BOUNDS);
    return RectHeight(first);
  }();
  RECT second{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(ListView_GetItemRect(list_, 1, &second, LVIR_BOUNDS));
  LVHITTESTINFO hit;
  // x 120 from the row's left is in column 1, and y is the middle of row 1.
  hit.pt = {second.left + 120, second.top + rowHeight / 2};
  EXPECT_EQ(ListView_SubItemHitTest(list_, &hit), 1);
  EXPECT_EQ(hit.iItem, 1);
  EXPECT_EQ(hit.iSubItem, 1);
  EXPECT_NE(hit.flags & LVHT_ONITEM, 0u);
  hit.pt = {second.left + 10, second.top + 4 * rowHeight + rowHeight / 2};  // below the last row
  // Starting from row 1's top, the point lies inside the span of row 5, well past the last row 3,
  // so the result is -1 with LVHT_NOWHERE.
  EXPECT_EQ(ListView_SubItemHitTest(list_, &hit), -1);
  EXPECT_EQ(hit.flags, LVHT_NOWHERE);
}

TEST_F(ListViewTest, ASmallImageListFixesTheRowHeightAndTheCountPerPage) {
  const int before = ListView_GetCountPerPage(list_);
  ImageListHandle images(ImageList_Create(20, 30, ILC_COLOR24 | ILC_MASK, 0, 1));
  // The test expects rows to take the 30-pixel height of the small image list.
  ListView_SetImageList(list_, images.get(), LVSIL_SMALL);
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS);
  EXPECT_EQ(RectHeight(row), 30);
  // 120 high, less a border of 1 at top and bottom and the 18-pixel header.
  EXPECT_EQ(ListView_GetCountPerPage(list_), (120 - 2 - kHeaderHeight) / 30);
  // That leaves 100 pixels for rows, so 100 / 30 gives 3 whole rows, fewer than fitted at the text
  // height before the images were set.
  EXPECT_GT(before, ListView_GetCountPerPage(list_));
}

TEST_F(ListViewTest, ATapSelectsTheRowAndEmptySpaceClearsTheSelection) {
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ListView_GetItemRect(list_, 2, &row, LVIR_BOUNDS);
  // A tap near the top left of row 2 both selects and focuses it, and NM_CLICK comes last, after
  // the state change.
  TapControl(list_, row.left + 5, row.top + 2);
  EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_SELECTED | LVNI_FOCUSED), 2);
  const std::vector<UINT> codes = host_.Codes(WM_NOTIFY);
  EXPECT_NE(std::find(codes.begin(), codes.end(), LVN_ITEMCHANGED), codes.end());
  EXPECT_EQ(codes.back(), NM_CLICK);
  // y 115 lies below the four rows but inside the 120-high control, so the tap hits empty space
  // and clears the selection.
  TapControl(list_, row.left + 5, 115);
  EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_SELECTED), -1);
}

TEST_F(ListViewTest, AHeaderTapBecomesAColumnClick) {
  const HWND header = ListView_GetHeader(list_);
  std::vector<int> columns;
  // Records the column of each LVN_COLUMNCLICK, reading iSubItem through the NMLISTVIEW that the
  // header begins.
  host_.inspect = [&](const NMHDR& notice) {
    if (notice.code == LVN_COLUMNCLICK) columns.push_back(reinterpret_cast<const NMLISTVIEW&>(notice).iSubItem);
  };
  // In the header, x 120 falls in the second column (100 to 148) and x 10 in the first, so the
  // clicks come out as 1 then 0.
  TapControl(header, 120, 5);
  TapControl(header, 10, 5);
  EXPECT_EQ(columns, (std::vector<int>{1, 0}));
}

TEST(ListViewHeader, WithoutSortHeaderTheTitlesAreNotButtons) {
  ControlHost host;
  const HWND list = host.Create(WC_LISTVIEWW, u"", LVS_REPORT | LVS_NOSORTHEADER, kListId, 0, 0, 200, 100);
  LVCOLUMNW description;
  description.mask = LVCF_TEXT | LVCF_WIDTH;
  description.pszText = const_cast<char16_t*>(u"Card");
  description.cx = 100;
  ListView_InsertColumn(list, 0, description);
  host.Take();
  TapControl(ListView_GetHeader(list), 10, 5);
  // Under LVS_NOSORTHEADER a header tap sends the parent no WM_NOTIFY at all.
  EXPECT_TRUE(host.Codes(WM_NOTIFY).empty());
}

// A subclass in the manner of the product's card list: it draws its own rows and takes its own
// column clicks and tap-and-hold notifications, all reflected by the parent.
struct ReflectedLog {
  // Rows whose OCM_DRAWITEM carried a device context, in drawing order.
  std::vector<int> drawnRows;
  // Codes the subclass answered itself instead of passing them to the list.
  std::vector<UINT> notifications;
  // The list's own window procedure, which receives everything the subclass does not handle.
  WNDPROC previous = nullptr;
};
// Global so the plain-function procedure can reach it; each OwnerDrawnListTest resets it before
// subclassing.
ReflectedLog gReflected;

// Each owner-drawn row is recorded and answered TRUE, while column clicks and the tap-and-hold
// code are recorded and answered 0. Any other message goes to the saved procedure. Each handled
// branch passes the value it returns to SetReflectedResult as well.
LRESULT SubclassProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OCM_DRAWITEM) {
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw.CtlType == ODT_LISTVIEW && draw.hDC != nullptr) gReflected.drawnRows.push_back(static_cast<int>(draw.itemID));
    SetReflectedResult(TRUE);
    return TRUE;
  }
  if (message == OCM_NOTIFY) {
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    if (code == LVN_COLUMNCLICK || code == kContextMenuCode) {
      gReflected.notifications.push_back(code);
      SetReflectedResult(0);
      return 0;
    }
  }
  return CallWindowProcW(gReflected.previous, list, message, wParam, lParam);
}

class OwnerDrawnListTest : public ListViewTest {
 protected:
  OwnerDrawnListTest() : ListViewTest(LVS_OWNERDRAWFIXED) {
    // Clearing first keeps a previous test's rows and procedure out of this one.
    gReflected = {};
    // The old procedure must be saved before it is replaced, because SubclassProcedure forwards
    // every other message to it.
    gReflected.previous = reinterpret_cast<WNDPROC>(GetWindowLongW(list_, GWL_WNDPROC));
    SetWindowLongW(list_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure));
  }
};

TEST_F(OwnerDrawnListTest, TheParentDrawsEachVisibleRowThroughWmDrawItem) {
  InvalidateRect(list_, nullptr, FALSE);
  // UpdateWindow paints at once, so the WM_DRAWITEM notices are already in the log when Take reads
  // it.
  UpdateWindow(list_);
  std::vector<Notice> drawn;
  for (const Notice& notice : host_.Take()) {
    if (notice.message == WM_DRAWITEM) drawn.push_back(notice);
  }
  // One WM_DRAWITEM per row, each carrying the list's id; the fourth notice's code is 3.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].id, kListId);
  EXPECT_EQ(drawn[3].code, 3u);
  EXPECT_TRUE(gReflected.drawnRows.empty());  // without reflection the parent draws
}

TEST_F(OwnerDrawnListTest, AReflectingParentHandsDrawingAndNotificationsToTheSubclass) {
  // With reflection on, the test expects the rows to reach the subclass as OCM_DRAWITEM, in the
  // order 0 to 3.
  host_.reflect = true;
  InvalidateRect(list_, nullptr, FALSE);
  UpdateWindow(list_);
  EXPECT_EQ(gReflected.drawnRows, (std::vector<int>{0, 1, 2, 3}));
  // A tap at x 10 of the header is a click on column 0, expected to come back to the subclass as
  // LVN_COLUMNCLICK.
  TapControl(ListView_GetHeader(list_), 10, 5);
  // The shell's tap-and-hold notification goes to the list's parent like any other and comes
  // back to the list in the same way as the column click.
  NMHDR hold;
  hold.hwndFrom = list_;
  hold.idFrom = kListId;
  hold.code = kContextMenuCode;
  SendMessageW(host_.window(), WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&hold));
  EXPECT_EQ(gReflected.notifications, (std::vector<UINT>{LVN_COLUMNCLICK, kContextMenuCode}));
  const std::vector<UINT> atParent = host_.Codes(WM_NOTIFY);
  // The subclass answered both notices, so neither is logged at the parent.
  EXPECT_EQ(std::count(atParent.begin(), atParent.end(), LVN_COLUMNCLICK), 0);
  EXPECT_EQ(std::count(atParent.begin(), atParent.end(), kContextMenuCode), 0);
  // What the subclass leaves alone still reaches the parent.
  TapControl(list_, 20, 30);
  const std::vector<UINT> later = host_.Codes(WM_NOTIFY);
  EXPECT_NE(std::find(later.begin(), later.end(), NM_CLICK), later.end());
}

TEST_F(ListViewTest, WithRedrawOffNothingIsInvalidated) {
  // Painting first leaves no update region, so any region found later comes from the added row.
  UpdateWindow(list_);
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  AddRow(u"Later");
  RECT dirty;
  EXPECT_FALSE(GetUpdateRect(list_, &dirty, FALSE));
  // Turning redraw back on invalidates the window, so the row added while it was off gets painted.
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(GetUpdateRect(list_, &dirty, FALSE));
}

TEST(ListViewScroll, MoreRowsThanFitShowAScrollBarAndTheArrowsScroll) {
  ControlHost host;
  // A 100-high list with 30 rows holds far more rows than fit, which brings up the vertical scroll
  // bar.
  const HWND list = host.Create(WC_LISTVIEWW, u"", LVS_REPORT | WS_VSCROLL, kListId, 0, 0, 200, 100);
  LVCOLUMNW description;
  description.mask = LVCF_WIDTH;
  description.cx = 150;
  ListView_InsertColumn(list, 0, description);
  for (int row = 0; row < 30; ++row) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char16_t*>(u"row");
    ListView_InsertItem(list, item);
  }
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
  TapControl(list, 195, 95);  // the down arrow at the bottom of the bar
  // One tap on the arrow scrolls exactly one row.
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 1);
  SendMessageW(list, LVM_ENSUREVISIBLE, 29, FALSE);
  // Making row 29 visible scrolls only until it is the last on the page, so the top index is 30
  // minus the rows per page.
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 30 - ListView_GetCountPerPage(list));
}

}  // namespace
