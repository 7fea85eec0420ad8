// The card list control in this process on the headless display: its styles and columns, the
// row operations, blank rows, sorting, the commands it forwards, the engine's view of it, and
// what it draws (pixels of the composed screen) at scale 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Paint.h"
#include "shell/CardListRules.h"
#include "shell/ListCardRows.h"
#include "shell/MainLayout.h"
#include "shell/SkinListCtrl.h"
#include "skin/ScreenDetection.h"
#include "tests/cardlist/CardListTestSupport.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using cardlist_test::CListHost;
using cardlist_test::ScreenFor;

// Other lists made beside list_ use kListId + 1 and + 2, so each child of the host has its own id.
constexpr int kListId = 1001;

engine::CardRow Card(std::u16string name, bool mounted = false, bool password = false) {
  return engine::CardRow{.mounted = mounted,
                         .passwordRequired = password,
                         .name = std::move(name),
                         .sizeText = u"  1.0 MB",
                         .usedText = u"  0.5 MB"};
}

// Gives "240x320" for a 240 by 320 screen, the suffix of each screenshot's file name.
std::string Name(const ScreenSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

class SkinListCtrlTest : public ::testing::TestWithParam<ScreenSize> {
 protected:
  // The screen override comes first so ScreenScale and ScreenLayoutClass read the parameter's
  // values; the host must exist before the list, which is created as its child at the main
  // layout's list rectangle. Without VELNOR_BIN every test stops here.
  void SetUp() override {
    ASSERT_NE(std::getenv("VELNOR_BIN"), nullptr);
    screen_.emplace(GetParam());
    s_ = ScreenScale();
    ASSERT_TRUE(host_.Create());
    place_ = ComputeMainLayout(s_, ScreenLayoutClass(), 0, 0, 0).list;
    ASSERT_TRUE(list_.Create(place_, &host_, kListId, 0, true));
  }

  // Reads one column of every row, blank rows included.
  std::vector<std::u16string> Column(int column) const {
    std::vector<std::u16string> texts;
    for (int row = 0; row < list_.RowCount(); ++row) texts.push_back(list_.CellText(row, column));
    return texts;
  }
  int PerPage() const { return ListView_GetCountPerPage(list_); }
  // A row's rectangle on the screen.
  RECT RowOnScreen(int row) const {
    RECT rect;
    ListView_GetItemRect(list_, row, &rect, LVIR_BOUNDS);
    POINT corner{rect.left, rect.top};
    ClientToScreen(list_, &corner);
    return {corner.x, corner.y, corner.x + RectWidth(rect), corner.y + RectHeight(rect)};
  }
  // Invalidates the list and runs the pending paints of host, list and header so the composed
  // screen shows current drawing; with VELNOR_SHOTS set the picture is also saved, e.g. as
  // cardlist-page-240x320.png.
  HBITMAP Screenshot(const std::string& name) {
    InvalidateRect(list_, nullptr, TRUE);
    UpdateWindow(host_);
    UpdateWindow(list_);
    UpdateWindow(ListView_GetHeader(list_));
    HBITMAP screen = ComposeScreen();
    if (const char* folder = std::getenv("VELNOR_SHOTS"); folder != nullptr && screen) {
      SavePng(screen, std::filesystem::path(folder) / (name + "-" + Name(GetParam()) + ".png"));
    }
    return screen;
  }
  // The expected backgrounds depend on the platform kind that screen detection settled; RowColour
  // is for even unselected rows, odd ones are white.
  COLORREF RowColour() const { return PlatformKind() == kPlatformWindowsMobile2005 ? 0xEFE7CE : 0xC8C8C8; }
  COLORREF SelectionColour() const { return PlatformKind() == kPlatformWindowsMobile2005 ? 0xD6C631 : 0x808080; }

  // Declared first, so it is destroyed last, after the list and host objects; its destructor sets
  // the 240 by 320 screen.
  std::optional<ScreenFor> screen_;
  int s_ = 1;
  CListHost host_;
  CSkinListCtrl list_;
  ListCardRows rows_{list_};
  RECT place_;
};

TEST_P(SkinListCtrlTest, CreationEnforcesTheStylesAndMakesTheThreeColumns) {
  CSkinListCtrl other;
  // Asks for three styles the control must refuse, to show that creation strips them whatever the
  // caller passes.
  ASSERT_TRUE(other.Create(place_, &host_, kListId + 1, LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON, true));
  for (const HWND list : {list_.GetSafeHwnd(), other.GetSafeHwnd()}) {
    const auto style = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
    EXPECT_EQ(style & (LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON), 0u);
    const DWORD wanted = LVS_REPORT | LVS_OWNERDRAWFIXED | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_CHILD | WS_BORDER;
    EXPECT_EQ(style & wanted, wanted);
    const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES;
    EXPECT_EQ(ListView_GetExtendedListViewStyle(list) & extended, extended);
  }
  EXPECT_EQ(GetFocus(), other.GetSafeHwnd());  // each new list takes the focus

  RECT window;
  GetWindowRect(list_, &window);
  // The header spans the window width less 2, split into a half and two quarters by integer
  // division: a 232-pixel window gives 230, so 115, 57 and 57.
  const int width = RectWidth(window) - 2;
  const HWND header = ListView_GetHeader(list_);
  ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
  const char16_t* titles[] = {u"Card", u"Size", u"Used"};
  const int widths[] = {width / 2, width / 4, width / 4};
  for (int column = 0; column < 3; ++column) {
    char16_t text[32] = {};
    HDITEMW item;
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(text), titles[column]);
    EXPECT_EQ(item.cxy, widths[column]);
  }

  // The empty image list fixes the row height at 20 scale units.
  list_.InsertRow(0, u"Alpha");
  RECT row;
  ASSERT_TRUE(ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS));
  EXPECT_EQ(RectHeight(row), 20 * s_);
}

TEST_P(SkinListCtrlTest, WithoutTheColumnHeaderOptionNoColumnsAreMade) {
  CSkinListCtrl bare;
  ASSERT_TRUE(bare.Create(place_, &host_, kListId + 1, 0, false));
  EXPECT_EQ(SendMessageW(ListView_GetHeader(bare), HDM_GETITEMCOUNT, 0, 0), 0);
}

TEST_P(SkinListCtrlTest, ABoundTemplateListGetsTheSameStyles) {
  // A list view made outside CSkinListCtrl in icon mode with the unwanted styles; subclassing it
  // must switch it to owner-drawn report mode.
  const HWND plain = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_ICON | LVS_SMALLICON | LVS_NOSCROLL | LVS_EDITLABELS,
                                     0, 0, 100, 100, host_, reinterpret_cast<HMENU>(kListId + 2), nullptr, nullptr);
  CSkinListCtrl bound;
  ASSERT_TRUE(bound.SubclassWindow(plain));
  const auto style = static_cast<DWORD>(GetWindowLongW(plain, GWL_STYLE));
  EXPECT_EQ(style & (LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON), 0u);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_NE(style & LVS_OWNERDRAWFIXED, 0u);
}

TEST_P(SkinListCtrlTest, RowValuesAnswerMinusOneForInvalidRowsAndColumns) {
  for (const char16_t* name : {u"Alpha", u"Bravo", u"Charlie"}) list_.InsertRow(list_.RowCount(), name);
  list_.SetRowValue(1, 7, false);
  struct Case {
    int row;
    int column;
    int value;
  };
  // Rows and columns run 0 to 2, so row 3 and column 3 are just past the end; any column of a
  // valid row answers that row's single value, as row 1 column 2 shows.
  const Case cases[] = {{0, 0, 0}, {1, 0, 7}, {1, 2, 7}, {-1, 0, -1}, {3, 0, -1}, {0, -1, -1}, {0, 3, -1}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "row " << test.row << " column " << test.column);
    EXPECT_EQ(list_.GetRowValue(test.row, test.column), test.value);
  }
  // An invalid row number reaches every row.
  for (const int invalid : {-1, 3, 99}) {
    list_.SetRowValue(invalid, invalid, true);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list_.GetRowValue(row, 0), invalid);
  }
  list_.SetPopupPasswordFlag(99, true);  // ignored
  list_.DeleteRow(0);
  list_.SetRowValue(0, 4, false);
  EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"Bravo", u"Charlie"}));
  EXPECT_EQ(list_.GetRowValue(0, 0), 4);
  // Charlie still holds 99 from the last pass of the invalid-row loop.
  EXPECT_EQ(list_.GetRowValue(1, 0), 99);
  // Row 5 does not exist, so nothing is deleted.
  list_.DeleteRow(5);
  EXPECT_EQ(list_.RowCount(), 2);
  list_.DeleteAllRows();
  EXPECT_EQ(list_.RowCount(), 0);
  // With no rows left, row 0 is invalid and answers -1.
  EXPECT_EQ(list_.GetRowValue(0, 0), -1);
}

TEST_P(SkinListCtrlTest, InsertingOrChangingATextForgetsTheSortOrder) {
  // -1 until a row has been inserted.
  EXPECT_EQ(list_.LastInsertedRow(), -1);
  list_.InsertRow(0, u"Bravo");
  EXPECT_EQ(list_.InsertRow(0, u"Alpha"), 0);
  EXPECT_EQ(list_.LastInsertedRow(), 0);
  list_.Sort(0, false);
  EXPECT_EQ(list_.SortColumn(), 0);
  EXPECT_FALSE(list_.SortAscending());
  list_.InsertRow(2, u"Charlie");
  // Inserting resets the sort to no column and ascending, as SetCellText does below.
  EXPECT_EQ(list_.SortColumn(), -1);
  EXPECT_TRUE(list_.SortAscending());
  list_.Sort(1, false);
  list_.SetCellText(0, 1, u"x");
  EXPECT_EQ(list_.SortColumn(), -1);
  EXPECT_TRUE(list_.SortAscending());
}

TEST_P(SkinListCtrlTest, TheRealRowCountFillsThePageWithBlankRowsAndTrimsThemAgain) {
  // The test needs room for blank rows after two cards.
  const int page = PerPage();
  ASSERT_GT(page, 4);
  rows_.AppendRow(Card(u"Alpha"));
  rows_.AppendRow(Card(u"Bravo"));
  list_.SetRealRowCount(2);
  ASSERT_EQ(list_.RowCount(), page);
  for (int row = 2; row < page; ++row) {
    // Blank rows carry kBlankRowValue and read "blank" in every column, with no separator text set
    // in this test.
    EXPECT_EQ(list_.GetRowValue(row, 0), kBlankRowValue);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(list_.CellText(row, column), u"blank");
  }

  // More cards than a page: the blank rows go, down to one more than a page.
  for (int i = 0; i < page; ++i) list_.InsertRow(0, u"Card " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  // For example, with a page of 10: two cards, eight blank rows and ten new cards make 20 rows,
  // and a real count of 12 leaves 12.
  list_.SetRealRowCount(page + 2);
  EXPECT_EQ(list_.RowCount(), page + 2);
  const int scrollingPage = PerPage();  // smaller now that the list scrolls both ways
  list_.SetRealRowCount(0);
  // A real count of 0 keeps one row more than the now smaller page.
  EXPECT_EQ(list_.RowCount(), scrollingPage + 1);
}

TEST_P(SkinListCtrlTest, FillingThePageAddsEmptyBlankRowsAndASettingChangeRefillsIt) {
  rows_.AppendRow(Card(u"Alpha"));
  list_.FillPage();
  const int page = PerPage();
  // FillPage alone pads the single card to a page of blank rows whose text is empty.
  ASSERT_EQ(list_.RowCount(), page);
  EXPECT_EQ(list_.GetRowValue(page - 1, 0), kBlankRowValue);
  EXPECT_EQ(list_.CellText(page - 1, 0), u"");

  // A taller list holds more rows; only the screen-reset setting change refills it.
  MoveWindow(list_, place_.left, place_.top, RectWidth(place_), RectHeight(place_) + 60 * s_, TRUE);
  ASSERT_GT(PerPage(), page);
  SendMessageW(list_, WM_SETTINGCHANGE, 0, 0);
  // A setting change with wParam 0 keeps the old row count although the taller list now holds
  // more.
  EXPECT_EQ(list_.RowCount(), page);
  SendMessageW(list_, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
  EXPECT_EQ(list_.RowCount(), PerPage());
}

TEST_P(SkinListCtrlTest, SortingKeepsRecordsWithTheirRowsAndBlankRowsBelowTheCards) {
  rows_.AppendRow(Card(u"Bravo"));
  rows_.AppendRow(Card(u"alpha", true));
  rows_.AppendRow(Card(u"Charlie"));
  list_.SetCellText(2, 1, u"  2.0 MB");
  list_.SetRealRowCount(3);
  list_.SetSeparatorText(u"blank");
  const int page = PerPage();

  // The comparison is case-sensitive with capitals first, so "Bravo" comes before "Charlie" and
  // both before "alpha".
  list_.Sort(0, true);
  std::vector<std::u16string> expected{u"Bravo", u"Charlie", u"alpha"};
  expected.resize(static_cast<std::size_t>(page), u"blank");
  EXPECT_EQ(Column(0), expected);
  EXPECT_EQ(list_.GetRowValue(2, 0), 1);  // the mounted card's record came along
  // Charlie's changed size text moved with it to row 1.
  EXPECT_EQ(list_.CellText(1, 1), u"  2.0 MB");
  EXPECT_EQ(list_.GetRowValue(3, 0), kBlankRowValue);

  list_.Sort(0, false);
  // Descending reverses the cards only; Charlie stays in the middle and the blank rows stay below.
  expected[0] = u"alpha";
  expected[2] = u"Bravo";
  EXPECT_EQ(Column(0), expected);
  EXPECT_EQ(list_.GetRowValue(0, 0), 1);
}

TEST_P(SkinListCtrlTest, EmptyBlankRowsFromFillingThePageSortWithTheCards) {
  rows_.AppendRow(Card(u"Bravo"));
  rows_.AppendRow(Card(u"Alpha"));
  list_.FillPage();
  list_.SetSeparatorText(u"blank");
  list_.Sort(0, true);
  // These blank rows come from FillPage with empty text, so they sort with the cards and the empty
  // text comes before any name; setting the separator text afterwards did not relabel them, or
  // "blank" would sort last.
  const std::vector<std::u16string> names = Column(0);
  EXPECT_EQ(names.front(), u"");
  EXPECT_EQ(names[names.size() - 2], u"Alpha");
  EXPECT_EQ(names.back(), u"Bravo");
}

TEST_P(SkinListCtrlTest, TheSelectionFollowsItsCardThroughEachSort) {
  rows_.AppendRow(Card(u"Bravo"));
  rows_.AppendRow(Card(u"Alpha"));
  rows_.AppendRow(Card(u"Charlie"));
  list_.SetRealRowCount(3);
  list_.SetSeparatorText(u"blank");
  const auto selectedRows = [&] {
    std::vector<int> rows;
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED)) {
      rows.push_back(row);
    }
    return rows;
  };
  struct Sorting {
    bool ascending;
    std::vector<std::u16string> cards;  // the card rows, in their new order
  };
  const Sorting sortings[] = {{true, {u"Alpha", u"Bravo", u"Charlie"}},
                              {false, {u"Charlie", u"Bravo", u"Alpha"}},
                              {true, {u"Alpha", u"Bravo", u"Charlie"}}};
  const std::pair<const char*, std::u16string> picks[] = {
      {"Alpha", u"Alpha"}, {"Bravo", u"Bravo"}, {"Charlie", u"Charlie"}};
  for (const auto& [name, selected] : picks) {
    SCOPED_TRACE(name);
    // value() throws if the name is missing, which fails the test.
    rows_.SelectAndFocusRow(rows_.FindRow(selected).value());
    for (const Sorting& sorting : sortings) {
      list_.Sort(0, sorting.ascending);
      const std::vector<std::u16string> names = Column(0);
      // Only the first three rows are cards; the rest are blank rows.
      ASSERT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 3), sorting.cards);
      const int row =
          static_cast<int>(std::find(sorting.cards.begin(), sorting.cards.end(), selected) - sorting.cards.begin());
      EXPECT_EQ(selectedRows(), std::vector<int>{row});
      EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), row);
      EXPECT_EQ(rows_.SelectedName(), selected);
    }
    // Row -1 clears selection and focus from every row before the next pick.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Without a selection, sorting makes none.
  list_.Sort(0, false);
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_EQ(rows_.SelectedName(), u"");
}

TEST_P(SkinListCtrlTest, TwoTapsOnAHeaderSortAscendingThenDescending) {
  rows_.AppendRow(Card(u"Bravo"));
  rows_.AppendRow(Card(u"Alpha"));
  rows_.AppendRow(Card(u"Charlie"));
  const HWND header = ListView_GetHeader(list_);
  const auto tap = [&](int x) {
    // The tap lands 5 scale units down, inside the header, at the given x.
    const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(5 * s_));
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
  };
  tap(5 * s_);
  EXPECT_EQ(list_.SortColumn(), 0);
  EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"Charlie"}));
  tap(5 * s_);
  EXPECT_FALSE(list_.SortAscending());
  EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"Charlie", u"Bravo", u"Alpha"}));
  // Column 0's width plus 5 scale units lands just inside column 1.
  tap(ListView_GetColumnWidth(list_, 0) + 5 * s_);  // another column starts ascending
  EXPECT_EQ(list_.SortColumn(), 1);
  EXPECT_TRUE(list_.SortAscending());
}

TEST_P(SkinListCtrlTest, WithoutAVisibleHeaderAColumnClickDoesNotSort) {
  CSkinListCtrl headless;
  ASSERT_TRUE(headless.Create(place_, &host_, kListId + 1, LVS_NOCOLUMNHEADER, true));
  headless.InsertRow(0, u"Bravo");
  headless.InsertRow(1, u"Alpha");
  NMLISTVIEW click;
  click.hdr.hwndFrom = headless;
  click.hdr.idFrom = kListId + 1;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iSubItem = 0;
  // The notification goes to the host, as the list would send it, so it reaches a list only
  // through the host's routing.
  SendMessageW(host_, WM_NOTIFY, kListId + 1, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(headless.SortColumn(), -1);
  EXPECT_EQ(headless.CellText(0, 0), u"Bravo");
  // The same notification from the list with a header sorts.
  click.hdr.hwndFrom = list_;
  click.hdr.idFrom = kListId;
  list_.InsertRow(0, u"Bravo");
  list_.InsertRow(1, u"Alpha");
  SendMessageW(host_, WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(list_.SortColumn(), 0);
  EXPECT_EQ(list_.CellText(0, 0), u"Alpha");
}

// A quick tap, as the list sees it: the stylus is already up when the hold is looked for.
void Tap(HWND list, POINT point) {
  const LPARAM at = MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

TEST_P(SkinListCtrlTest, OnlyCardRowsTakeTheSelectionFromATap) {
  rows_.AppendRow(Card(u"Alpha"));
  rows_.AppendRow(Card(u"Bravo"));
  LVITEMW recordless;
  recordless.mask = LVIF_TEXT;
  recordless.iItem = 2;
  recordless.pszText = const_cast<char16_t*>(u"Stray");
  // Inserted straight into the list view with text only, this row has no card record behind it.
  ASSERT_EQ(ListView_InsertItem(list_, recordless), 2);
  list_.SetRealRowCount(2);
  rows_.SelectAndFocusRow(0);
  const auto centreOf = [&](int row) {
    RECT rect;
    ListView_GetItemRect(list_, row, &rect, LVIR_BOUNDS);
    // 30 scale units in from the row's left edge, half way down it.
    return POINT{rect.left + 30 * s_, (rect.top + rect.bottom) / 2};
  };
  RECT client;
  GetClientRect(list_, &client);
  struct Case {
    const char* what;
    POINT point;
    std::u16string selected;
  };
  // The cases run in order on one list: each miss must leave Alpha selected, and only the last
  // tap, on a card, moves the selection to Bravo.
  const Case cases[] = {
      {"a blank row", centreOf(4), u"Alpha"},
      {"a row without a record", centreOf(2), u"Alpha"},
      {"the space below the rows", POINT{30 * s_, client.bottom - 2 * s_}, u"Alpha"},
      {"right of the columns", POINT{client.right - 2 * s_, centreOf(1).y}, u"Alpha"},
      {"a card", centreOf(1), u"Bravo"},
  };
  // Columns narrower than the list leave room on the right.
  list_.SetColumnWidths(60 * s_, 40 * s_, 40 * s_);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Tap(list_, test.point);
    EXPECT_EQ(list_.QuerySelectedCard().name, test.selected);
    // The row that is both selected and focused must be the card the list reports.
    EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_SELECTED | LVNI_FOCUSED), list_.QuerySelectedCard().row);
  }
}

TEST_P(SkinListCtrlTest, TapsOnTheScrollBarStillScroll) {
  // Thirty cards give the list rows to scroll through.
  for (int i = 0; i < 30; ++i) rows_.AppendRow(Card(u"Card " + std::u16string(1, static_cast<char16_t>(u'A' + i))));
  list_.SetRealRowCount(30);
  ASSERT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 0);
  RECT client;
  GetClientRect(list_, &client);
  // The lower arrow of the vertical bar, above the horizontal bar.
  Tap(list_, POINT{client.right - 5 * s_, client.bottom - 13 * s_ - 8 * s_});
  // One arrow tap moves the top row from 0 to 1.
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 1);
}

TEST_P(SkinListCtrlTest, PopupCommandsReachTheParentAsUserMessages) {
  for (const UINT command : {3000u, 3001u, 3002u, 3004u, 3005u, 3008u}) {
    // Each command id goes in the low word of wParam with no control handle.
    SendMessageW(list_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  }
  // The host records WM_USER + n as n in arrival order, and every message arrived with both
  // parameters 0.
  EXPECT_EQ(host_.cardMessages, (std::vector<UINT>{3000, 3001, 3002, 3004, 3005, 3008}));
  EXPECT_EQ(host_.cardMessagesWithParameters, 0);
}

TEST_P(SkinListCtrlTest, TheEngineSeesCardsThroughListCardRows) {
  EXPECT_EQ(rows_.SelectedName(), u"");
  EXPECT_EQ(list_.QuerySelectedCard().row, -1);
  rows_.AppendRow(Card(u"Alpha", true, true));
  rows_.AppendRow(Card(u"Bravo"));
  list_.SetRealRowCount(2);
  // rows_ counts the blank rows too, so after SetRealRowCount it reports a full page.
  EXPECT_EQ(rows_.RowCount(), static_cast<std::size_t>(PerPage()));

  EXPECT_EQ(list_.CellText(0, 0), u"Alpha");
  EXPECT_EQ(list_.CellText(0, 1), u"  1.0 MB");
  EXPECT_EQ(list_.CellText(0, 2), u"  0.5 MB");
  EXPECT_TRUE(rows_.RowShowsMounted(0));
  EXPECT_FALSE(rows_.RowShowsMounted(1));
  EXPECT_FALSE(rows_.RowShowsMounted(2));  // a blank row
  EXPECT_FALSE(rows_.RowShowsMounted(999));

  EXPECT_EQ(rows_.FindRow(u"Bravo"), 1u);
  EXPECT_EQ(rows_.FindRow(u"bravo"), 1u);  // the list's string search ignores case
  // A prefix does not match.
  EXPECT_EQ(rows_.FindRow(u"Brav"), std::nullopt);
  EXPECT_EQ(rows_.FindRow(u"Delta"), std::nullopt);

  rows_.ShowRowMounted(1, true);
  // Showing a row as mounted sets its row value to 1; showing it unmounted sets 0.
  EXPECT_EQ(list_.GetRowValue(1, 0), 1);
  rows_.ShowRowMounted(0, false);
  EXPECT_EQ(list_.GetRowValue(0, 0), 0);
  rows_.ShowRowMounted(999, true);  // no such row: nothing changes, not even the blank rows
  EXPECT_EQ(list_.GetRowValue(0, 0), 0);
  EXPECT_EQ(list_.GetRowValue(2, 0), kBlankRowValue);

  rows_.SetRowUsedText(1, u"  0.8 MB");
  EXPECT_EQ(list_.CellText(1, 2), u"  0.8 MB");

  rows_.SelectAndFocusRow(1);
  EXPECT_EQ(rows_.SelectedName(), u"Bravo");
  const CSkinListCtrl::SelectedCard selected = list_.QuerySelectedCard();
  EXPECT_EQ(selected.name, u"Bravo");
  EXPECT_EQ(selected.row, 1);
  // LVIS_FOCUSED masks the state, so row 1 must hold the focus as well as the selection.
  EXPECT_EQ(ListView_GetItemState(list_, 1, LVIS_FOCUSED), LVIS_FOCUSED);

  // A card added later goes above the blank rows.
  rows_.AppendRow(Card(u"Charlie"));
  EXPECT_EQ(list_.CellText(2, 0), u"Charlie");
  EXPECT_EQ(list_.GetRowValue(3, 0), kBlankRowValue);
}

TEST_P(SkinListCtrlTest, FindingACardPrefersTheExactSpellingOverOneThatDiffersInCase) {
  rows_.AppendRow(Card(u"Photos"));
  rows_.AppendRow(Card(u"Music"));
  rows_.AppendRow(Card(u"photos"));
  list_.SetRealRowCount(3);
  struct Case {
    const char16_t* name;
    std::optional<std::size_t> row;
  };
  // "photos" finds row 2 although row 0 matches it ignoring case; "PHOTOS" has no exact match and
  // takes the first match ignoring case, row 0; "blank" finds row 3, the first blank row, so blank
  // rows are searched too.
  const Case cases[] = {{u"Photos", 0}, {u"photos", 2}, {u"PHOTOS", 0}, {u"music", 1}, {u"blank", 3}, {u"Video", std::nullopt}};
  for (const Case& test : cases) {
    // Each code unit is narrowed to char for the trace; the names here are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(test.name, test.name + std::char_traits<char16_t>::length(test.name)));
    EXPECT_EQ(rows_.FindRow(test.name), test.row);
  }
}

// ---- drawing ----

int PixelsUnlike(const HBITMAP& screen, const RECT& area, COLORREF background) {
  // Counts pixels of the area, right and bottom edges excluded, that differ from the background.
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += screen->surface().GetPixel(x, y) != background ? 1 : 0;
  }
  return count;
}

TEST_P(SkinListCtrlTest, AFewCardsShowAFullPageOfAlternatingRowsWithTheirIcons) {
  rows_.AppendRow(Card(u"Alpha", true));
  rows_.AppendRow(Card(u"Bravo"));
  list_.SetRealRowCount(2);
  rows_.SelectAndFocusRow(0);
  const HBITMAP screen = Screenshot("cardlist-page");
  ASSERT_TRUE(screen);
  const int page = PerPage();
  ASSERT_EQ(list_.RowCount(), page);
  for (int row = 0; row < page; ++row) {
    SCOPED_TRACE(row);
    const RECT bounds = RowOnScreen(row);
    // Inside the row, right of the short "Used" text and clear of the focus rectangle.
    const COLORREF pixel = screen->surface().GetPixel(bounds.right - 4 * s_, bounds.top + 3 * s_);
    // Row 0 is selected; below it odd rows are white and even rows take the row colour.
    const COLORREF expected = row == 0 ? SelectionColour() : row % 2 != 0 ? RGB(255, 255, 255) : RowColour();
    EXPECT_EQ(pixel, expected);
  }

  // Each card row shows its icon where the blank rows show nothing.
  const int icon = HighResolution() != 0 ? 32 : 16;
  for (int row = 0; row < 4; ++row) {
    const RECT bounds = RowOnScreen(row);
    const int top = bounds.top + (RectHeight(bounds) - icon) / 2;
    const RECT iconArea{bounds.left + 2 * s_, top, bounds.left + 2 * s_ + icon, top + icon};
    const COLORREF background = row == 0 ? SelectionColour() : row % 2 != 0 ? RGB(255, 255, 255) : RowColour();
    if (row < 2) {
      // A card's icon must differ from the background in more than an eighth of its pixels, over
      // 32 of 256 for a 16-pixel icon; blank rows must show none.
      EXPECT_GT(PixelsUnlike(screen, iconArea, background), icon * icon / 8) << row;
    } else {
      EXPECT_EQ(PixelsUnlike(screen, iconArea, background), 0) << row;
    }
  }
}

TEST_P(SkinListCtrlTest, ACardShownAsMountedGetsTheMountedIcon) {
  rows_.AppendRow(Card(u"Alpha", true));
  rows_.AppendRow(Card(u"Bravo"));
  rows_.AppendRow(Card(u"Charlie"));
  list_.SetRealRowCount(3);
  const int icon = HighResolution() != 0 ? 32 : 16;
  // Rows 0 and 2 share a background, so their icons compare pixel for pixel.
  const auto sameIcons = [&](const HBITMAP& screen) {
    const RECT first = RowOnScreen(0);
    const RECT third = RowOnScreen(2);
    int differing = 0;
    for (int y = 0; y < RectHeight(first); ++y) {
      // Compares the strip from the row's left edge to the icon's right edge over the whole row
      // height.
      for (int x = 0; x < 2 * s_ + icon; ++x) {
        differing += screen->surface().GetPixel(first.left + x, first.top + y) !=
                             screen->surface().GetPixel(third.left + x, third.top + y)
                         ? 1
                         : 0;
      }
    }
    return differing == 0;
  };
  HBITMAP before = Screenshot("cardlist-icons-before");
  ASSERT_TRUE(before);
  // Alpha is mounted and Charlie is not, so their icons differ.
  EXPECT_FALSE(sameIcons(before));
  rows_.ShowRowMounted(2, true);
  HBITMAP after = Screenshot("cardlist-icons-after");
  ASSERT_TRUE(after);
  // With Charlie shown mounted too, both rows draw the same icon.
  EXPECT_TRUE(sameIcons(after));
  rows_.ShowRowMounted(0, false);
  rows_.ShowRowMounted(2, false);
  HBITMAP unmounted = Screenshot("cardlist-icons-unmounted");
  ASSERT_TRUE(unmounted);
  // With both unmounted, the icons match again.
  EXPECT_TRUE(sameIcons(unmounted));
}

TEST_P(SkinListCtrlTest, ALongCardNameIsDrawnShortenedWithThreeFullStopsAndASpace) {
  const std::u16string name = u"Holiday pictures from the long summer at the lake";
  rows_.AppendRow(Card(name));
  rows_.AppendRow(Card(u"Bravo"));
  list_.SetRealRowCount(2);
  // Selecting Bravo leaves row 0 unselected, in the even-row colour the reference drawing fills.
  rows_.SelectAndFocusRow(1);
  const HBITMAP screen = Screenshot("cardlist-long-name");
  ASSERT_TRUE(screen);

  const RECT bounds = RowOnScreen(0);
  const int icon = HighResolution() != 0 ? 32 : 16;
  // The name's area starts after the 2-unit margin, the icon and a 5-unit gap, and ends at column
  // 0's right edge.
  const RECT text{bounds.left + 2 * s_ + 5 * s_ + icon, bounds.top, bounds.left + ListView_GetColumnWidth(list_, 0),
                  bounds.bottom};

  // The same cell drawn on its own, with the text as the list should shorten it.
  LOGFONT request;
  // Truncation gives 13 pixels at scale 1 and 27 at scale 2.
  request.lfHeight = static_cast<int>(13.5 * s_);
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = u"Tahoma";
  const HFONT font = CreateFontIndirect(request);
  ASSERT_TRUE(font);
  const auto dc = CreateCompatibleDC(nullptr);
  const HBITMAP expectedPicture = CreateCompatibleBitmap(dc.get(), RectWidth(text), RectHeight(text));
  dc->SelectObject(expectedPicture);
  dc->SelectObject(font);
  const auto draw = [&](std::u16string_view shown) {
    const RECT whole{0, 0, RectWidth(text), RectHeight(text)};
    dc->FillSolidRect(whole, RowColour());
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(RowColour());
    RECT place = whole;
    dc->DrawText(shown, &place, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  };
  const auto differences = [&] {
    int count = 0;
    for (int y = 0; y < RectHeight(text); ++y) {
      for (int x = 0; x < RectWidth(text); ++x) {
        count += dc->GetPixel(x, y) != screen->surface().GetPixel(text.left + x, text.top + y) ? 1 : 0;
      }
    }
    return count;
  };
  SIZE measured;
  dc->GetTextExtentPoint32(name, &measured);
  // The name must be too wide for the cell, or there is nothing to shorten.
  ASSERT_GT(measured.cx, RectWidth(text));
  draw(name);  // the whole name, merely clipped, is not what the list shows
  EXPECT_GT(differences(), 0);

  // The cell shows a beginning of the name and the ending, whole.
  std::optional<std::u16string> shown;
  // Tries ever longer beginnings followed by "... " until one draws the same pixels as the list,
  // stopping once a candidate no longer fits.
  for (std::size_t keep = 1; keep < name.size() && !shown; ++keep) {
    const std::u16string candidate = name.substr(0, keep) + u"... ";
    dc->GetTextExtentPoint32(candidate, &measured);
    if (measured.cx > RectWidth(text)) break;
    draw(candidate);
    if (differences() == 0) shown = candidate;
  }
  ASSERT_TRUE(shown);
  // More than 8 code units means at least 5 characters of the name ahead of the 4-unit ending.
  EXPECT_GT(shown->size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Screens, SkinListCtrlTest, ::testing::Values(ScreenSize{240, 320}, ScreenSize{480, 640}),
                         [](const ::testing::TestParamInfo<ScreenSize>& param) {
                           // Test names end in QVGA for the 240-wide screen and VGA for the other.
                           return param.param.width == 240 ? std::string("QVGA") : std::string("VGA");
                         });

}  // namespace
