/*
 * Runs an owner-drawn report list of cards, with one owned record per row holding its value, icons
 * and popup-password flag. Each row's lParam points at a record in records_, and RecordOf accepts
 * only pointers found there; records are freed with their rows, and all together in OnDestroy.
 * Blank padding rows fill the page below the real rows. Sort rewrites rows in place, moving text,
 * record and selection together, and any edit resets the sort state. A held tap selects its row
 * and opens a popup menu whose commands go to the parent, while DrawItem stripes the rows and
 * draws each column's icon and shortened text in display order.
 */
#include "shell/SkinListCtrl.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/ui/menus/Menus.h"
#include "platform/ui/menus/UniqueMenu.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/Paint.h"
#include "shell/CardListRules.h"
#include "shell/CellOrder.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

constexpr DWORD kRequiredStyles = LVS_REPORT | LVS_OWNERDRAWFIXED | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_CHILD;
constexpr DWORD kRefusedStyles = LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON;
constexpr DWORD kExtendedStyles = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES;

constexpr COLORREF kMobile2005RowColour = 0xEFE7CE;
constexpr COLORREF kMobile2005SelectionColour = 0xD6C631;
constexpr COLORREF kRowColour = 0xC8C8C8;
constexpr COLORREF kSelectionColour = 0x808080;
constexpr COLORREF kWhite = RGB(255, 255, 255);

constexpr std::array<std::u16string_view, 3> kColumnTitles = {u"Card", u"Size", u"Used"};
constexpr std::u16string_view kBlankText = u"blank";
// Nine command ids, kFirstCardCommand through this one, are routed to OnCardCommand.
constexpr UINT kLastCardCommand = kFirstCardCommand + 8;

// Adds the required styles, then clears the refused ones, so any view bits a caller passes end as
// report view. List view, which is report and small-icon together, loses its small-icon bit. This
// runs on every path that makes or attaches the window: Create, PreCreateWindow, PreSubclassWindow
// and OnCreate.
DWORD WithEnforcedStyles(DWORD style) { return (style | kRequiredStyles) & ~kRefusedStyles; }

}  // namespace

CSkinListCtrl::~CSkinListCtrl() {
  // The window goes before the records its rows point at.
  if (GetSafeHwnd()) DestroyWindow();
}

const MessageMap* CSkinListCtrl::GetMessageMap() const {
  using R = Routes<CSkinListCtrl>;
  static const MessageMap map{CListCtrlBase::ThisMessageMap(),
                              {
                                  R::Message(WM_CREATE, &CSkinListCtrl::OnCreate),
                                  R::Message(WM_DESTROY, &CSkinListCtrl::OnDestroy),
                                  R::Message(WM_LBUTTONDOWN, &CSkinListCtrl::OnLButtonDown),
                                  R::Message(WM_SETTINGCHANGE, &CSkinListCtrl::OnSettingChange),
                                  R::ReflectedNotify(LVN_COLUMNCLICK, &CSkinListCtrl::OnColumnClick),
                                  R::ReflectedNotify(GN_CONTEXTMENU, &CSkinListCtrl::OnContextMenu),
                                  R::CommandRange(kFirstCardCommand, kLastCardCommand, &CSkinListCtrl::OnCardCommand),
                              }};
  return &map;
}

bool CSkinListCtrl::Create(const RECT& place, CWindowBase* parent, int controlId, DWORD style, bool columnHeader) {
  // Set before the base Create, because WM_CREATE arrives during that call and OnCreate reads the
  // flag to load icons and add columns. Only this path adds WS_BORDER.
  columnHeader_ = columnHeader;
  return CListCtrlBase::Create(WithEnforcedStyles(style) | WS_BORDER, place, parent ? parent->GetSafeHwnd() : HWND(),
                               static_cast<UINT>(controlId));
}

bool CSkinListCtrl::PreCreateWindow(CREATESTRUCTW& create) {
  create.style = static_cast<LONG>(WithEnforcedStyles(static_cast<DWORD>(create.style)));
  return CListCtrlBase::PreCreateWindow(create);
}

void CSkinListCtrl::PreSubclassWindow() {
  EnforceStyles();
  CListCtrlBase::PreSubclassWindow();
}

void CSkinListCtrl::EnforceStyles() {
  const auto style = static_cast<DWORD>(GetWindowLongW(*this, GWL_STYLE));
  SetWindowLongW(*this, GWL_STYLE, static_cast<LONG_PTR>(WithEnforcedStyles(style)));
}

LRESULT CSkinListCtrl::OnCreate(WPARAM wParam, LPARAM lParam) {
  EnforceStyles();
  // A -1 from the default handling means creation failed, and returning it makes the window's
  // creation fail too.
  if (DefWindowProc(WM_CREATE, wParam, lParam) == -1) return -1;
  ListView_SetExtendedListViewStyle(*this, ListView_GetExtendedListViewStyle(*this) | kExtendedStyles);

  const int scale = ScreenScale();
  LOGFONT request;
  // The cast truncates: 13 pixels at scale 1, 27 at scale 2.
  request.lfHeight = static_cast<int>(13.5 * scale);
  request.lfWeight = FW_NORMAL;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = u"Tahoma";
  textFont_ = CreateFontIndirect(request);

  const bool mobile2005 = PlatformKind() == kPlatformWindowsMobile2005;
  rowColour_ = mobile2005 ? kMobile2005RowColour : kRowColour;
  selectionColour_ = mobile2005 ? kMobile2005SelectionColour : kSelectionColour;
  if (columnHeader_) {
    // Icon 0 shows an unmounted card and icon 1 a mounted one: images 1 and 0 of the pack.
    constexpr std::array<std::uint32_t, 2> kIconImages = {1, 0};
    // Icons load only for a list with column headers, so only such a list draws icons in DrawCell.
    icons_.Load(HighResolution() != 0 ? 32 : 16, kIconImages);
  }

  // An empty list of this size only sets the row height.
  rowHeightImages_.reset(ImageList_Create(20 * scale, 20 * scale, ILC_COLOR24, 0, 1));
  ListView_SetImageList(*this, rowHeightImages_.get(), LVSIL_SMALL);
  if (columnHeader_) CreateColumns();
  SetFocus(*this);
  return 0;
}

void CSkinListCtrl::CreateColumns() {
  RECT window;
  GetWindowRect(*this, &window);
  // Two pixels come off for the border. A 240-pixel window gives 238, split into 119, 59 and 59 by
  // integer division.
  const int width = RectWidth(window) - 2;
  const std::array<int, 3> widths = {width / 2, width / 4, width / 4};
  for (std::size_t column = 0; column < kColumnTitles.size(); ++column) {
    std::u16string title(kColumnTitles[column]);
    LVCOLUMNW description;
    description.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    description.fmt = LVCFMT_LEFT;
    description.cx = widths[column];
    description.pszText = title.data();
    description.iSubItem = static_cast<int>(column);
    ListView_InsertColumn(*this, static_cast<int>(column), description);
  }
}

LRESULT CSkinListCtrl::OnDestroy(WPARAM wParam, LPARAM lParam) {
  // Rows go before the records they point at, and the image list is detached from the list before
  // it is freed.
  DeleteAllRows();
  icons_.Destroy();
  ListView_SetImageList(*this, nullptr, LVSIL_SMALL);
  rowHeightImages_.reset();
  return DefWindowProc(WM_DESTROY, wParam, lParam);
}

// ---- rows ----

int CSkinListCtrl::RowCount() const { return GetSafeHwnd() ? ListView_GetItemCount(*this) : 0; }

// Counts the header's columns, or 0 without a header, so SetCellText and Sort do nothing on a list
// without columns.
int CSkinListCtrl::ColumnCount() const {
  const HWND header = ListView_GetHeader(*this);
  return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Null for a row out of range, a failed fetch, or an lParam that is not one of records_. The
// search is linear in the number of records.
CSkinListCtrl::RowRecord* CSkinListCtrl::RecordOf(int row) const {
  if (!IsRow(row)) return nullptr;
  LVITEMW item;
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (SendMessageW(*this, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) == 0) return nullptr;
  // Only records of our own count: a row inserted past this class has none.
  const auto* wanted = reinterpret_cast<const RowRecord*>(item.lParam);
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& record) { return record.get() == wanted; });
  return found != records_.end() ? found->get() : nullptr;
}

// Must run while the row still exists, since the record is found through the row's lParam. A row
// without an owned record frees nothing.
void CSkinListCtrl::FreeRecord(int row) {
  const RowRecord* record = RecordOf(row);
  std::erase_if(records_, [&](const auto& owned) { return owned.get() == record; });
}

void CSkinListCtrl::ResetSortState() {
  // -1 matches no column, so after any edit the next header click sorts ascending, whichever
  // column was sorted before.
  sortColumn_ = -1;
  sortAscending_ = true;
}

int CSkinListCtrl::InsertRow(int row, std::u16string_view text) {
  auto record = std::make_unique<RowRecord>();
  std::u16string label(text);
  LVITEMW item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  item.pszText = label.data();
  item.lParam = reinterpret_cast<LPARAM>(record.get());
  const int inserted = ListView_InsertItem(*this, item);
  // The record is kept only when the row went in. On failure the record is freed on return, and
  // both lastInsertedRow_ and the result are -1.
  if (inserted >= 0) records_.push_back(std::move(record));
  lastInsertedRow_ = inserted;
  ResetSortState();
  return inserted;
}

void CSkinListCtrl::SetCellText(int row, int column, std::u16string_view text) {
  // Rows or columns out of range are ignored silently.
  if (!IsRow(row) || column < 0 || column >= ColumnCount()) return;
  const std::u16string cell(text);
  ListView_SetItemText(*this, row, column, cell.c_str());
  ResetSortState();
}

std::u16string CSkinListCtrl::CellText(int row, int column) const {
  std::u16string text(64, u'\0');
  for (;;) {
    // The call returns the count of characters copied. A count of size-1 means the text may have
    // been cut, so the buffer doubles and the read repeats. A 100-character cell reads 63
    // characters into 64, then all 100 into 128, and is trimmed to 100.
    const int length = ListView_GetItemText(*this, row, column, text.data(), static_cast<int>(text.size()));
    if (length < static_cast<int>(text.size()) - 1) {
      text.resize(static_cast<std::size_t>(std::max(length, 0)));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

void CSkinListCtrl::DeleteRow(int row) {
  if (!IsRow(row)) return;
  // The record is found through the row, so it is freed before the row is deleted.
  FreeRecord(row);
  ListView_DeleteItem(*this, row);
}

void CSkinListCtrl::DeleteAllRows() {
  // Records are cleared even when there is no window.
  if (GetSafeHwnd()) ListView_DeleteAllItems(*this);
  records_.clear();
}

void CSkinListCtrl::Redraw() { InvalidateRect(*this, nullptr, TRUE); }

void CSkinListCtrl::SetRowValue(int row, int value, bool redraw) {
  // A row number that is not a row, such as -1, sets the value on every record.
  if (IsRow(row)) {
    if (RowRecord* record = RecordOf(row)) record->value = value;
  } else {
    for (const auto& record : records_) record->value = value;
  }
  if (redraw) Redraw();
}

int CSkinListCtrl::GetRowValue(int row, int column) const {
  const RowRecord* record = RecordOf(row);
  // The column is checked against at least 1, so a list without a header still answers for column
  // 0. A result of -1 means no record or no such column.
  if (!record || column < 0 || column >= std::max(ColumnCount(), 1)) return -1;
  return record->value;
}

void CSkinListCtrl::SetRowIcons(int row, int selectedIcon, int normalIcon, bool redraw) {
  const auto set = [&](RowRecord& record) {
    record.selectedIcon = selectedIcon;
    record.normalIcon = normalIcon;
  };
  if (IsRow(row)) {
    if (RowRecord* record = RecordOf(row)) set(*record);
  } else {
    for (const auto& record : records_) set(*record);
  }
  if (redraw) Redraw();
}

void CSkinListCtrl::SetPopupPasswordFlag(int row, bool offered) {
  if (RowRecord* record = RecordOf(row)) record->popupPassword = offered;
}

void CSkinListCtrl::SetColumnWidths(int card, int size, int used) {
  ListView_SetColumnWidth(*this, 0, card);
  ListView_SetColumnWidth(*this, 1, size);
  ListView_SetColumnWidth(*this, 2, used);
}

CSkinListCtrl::SelectedCard CSkinListCtrl::QuerySelectedCard() const {
  if (!GetSafeHwnd()) return {};
  // Only the first selected row counts; with none, or with no window, the default SelectedCard
  // comes back.
  const int row = ListView_GetNextItem(*this, -1, LVNI_SELECTED);
  if (row < 0) return {};
  return {CellText(row, 0), row};
}

void CSkinListCtrl::SetSeparatorText(std::u16string_view text) { separatorText_ = std::u16string(text); }

// ---- blank rows ----

void CSkinListCtrl::SetRealRowCount(int count) {
  // Negative counts become 0. The blank rows are then fitted to the new count, with kBlankText in
  // every cell.
  realRowCount_ = std::max(count, 0);
  FillBlankRows(kBlankText);
}

void CSkinListCtrl::FillPage() { FillBlankRows(std::nullopt); }

void CSkinListCtrl::FillBlankRows(const std::optional<std::u16string_view>& blankText) {
  const int perPage = std::max(ListView_GetCountPerPage(*this), 0);
  // PlanBlankRows takes the current row count, the real rows and the rows per page, and decides
  // how many rows to drop from the bottom and how many to append.
  const BlankRowChange change = PlanBlankRows(static_cast<std::size_t>(RowCount()), static_cast<std::size_t>(realRowCount_),
                                              static_cast<std::size_t>(perPage));
  for (std::size_t i = 0; i < change.rowsToDelete; ++i) DeleteRow(RowCount() - 1);
  for (std::size_t i = 0; i < change.rowsToAppend; ++i) {
    const int row = InsertRow(RowCount(), u"");
    if (row < 0) return;
    // With a text, each appended row is redrawn as its value is set and gets that text in every
    // column. Without one (FillPage), rows stay empty and a single redraw follows the batch. A
    // failed insert stops the fill.
    SetRowValue(row, kBlankRowValue, blankText.has_value());
    if (!blankText) continue;
    for (int column = 0; column < ColumnCount(); ++column) SetCellText(row, column, *blankText);
  }
  if (!blankText && change.rowsToAppend > 0) Redraw();
}

// ---- sorting ----

void CSkinListCtrl::Sort(int column, bool ascending) {
  if (column < 0 || column >= ColumnCount()) return;
  sortColumn_ = column;
  sortAscending_ = ascending;
  const int rows = RowCount();
  const int columns = ColumnCount();
  struct RowContents {
    std::vector<std::u16string> cells;
    LPARAM record = 0;
    UINT state = 0;  // the selection and focus go with the card, not the row position
  };
  constexpr UINT kMovedStates = LVIS_SELECTED | LVIS_FOCUSED;
  // Every row is saved before any is rewritten, since writing in place would overwrite rows not
  // yet read.
  std::vector<RowContents> contents(static_cast<std::size_t>(rows));
  std::vector<std::u16string> sortTexts;
  for (int row = 0; row < rows; ++row) {
    RowContents& saved = contents[static_cast<std::size_t>(row)];
    for (int cell = 0; cell < columns; ++cell) saved.cells.push_back(CellText(row, cell));
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(*this, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    saved.record = item.lParam;
    saved.state = ListView_GetItemState(*this, row, kMovedStates);
    sortTexts.push_back(saved.cells[static_cast<std::size_t>(column)]);
  }
  // order[i] names the saved row that goes to position i. The record pointer moves with the texts,
  // so values and icons follow their card.
  const std::vector<std::size_t> order = SortedRowOrder(sortTexts, separatorText_, ascending);
  for (int row = 0; row < rows; ++row) {
    const RowContents& moved = contents[order[static_cast<std::size_t>(row)]];
    for (int cell = 0; cell < columns; ++cell) {
      ListView_SetItemText(*this, row, cell, moved.cells[static_cast<std::size_t>(cell)].c_str());
    }
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = moved.record;
    SendMessageW(*this, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // Selection and focus are cleared from every row (-1) first, then each saved state is set at its
  // row's new position.
  ListView_SetItemState(*this, -1, 0, kMovedStates);
  for (int row = 0; row < rows; ++row) {
    const UINT state = contents[order[static_cast<std::size_t>(row)]].state;
    if (state != 0) ListView_SetItemState(*this, row, state, kMovedStates);
  }
  Redraw();
}

LRESULT CSkinListCtrl::OnColumnClick(NMHDR* header) {
  const HWND columnHeader = ListView_GetHeader(*this);
  // Clicks sort only when the header is visible and has the button style.
  if (!columnHeader || !IsWindowVisible(columnHeader)) return 0;
  if ((static_cast<DWORD>(GetWindowLongW(columnHeader, GWL_STYLE)) & HDS_BUTTONS) == 0) return 0;
  const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
  // Clicking the same column again reverses the direction. Another column, or any column after an
  // edit has reset sortColumn_, sorts ascending.
  Sort(column, column == sortColumn_ ? !sortAscending_ : true);
  return 0;
}

// ---- taps and the popup menu ----

LRESULT CSkinListCtrl::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  LVHITTESTINFO hit;
  hit.pt = point;
  const int row = ListView_SubItemHitTest(*this, &hit);
  // Kept for SelectPressedRow and OnContextMenu, which act on the row under the last press.
  pressedRow_ = row;
  // The scroll bars lie inside this list's client area, right of and below the rows.
  if (row < 0 && (hit.flags & (LVHT_TORIGHT | LVHT_BELOW)) != 0) return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
  const RowRecord* record = RecordOf(row);
  // Blank rows and empty space never take the selection.
  if (!record || record->value == kBlankRowValue) return 0;
  SHRGINFO gesture;
  gesture.hwndClient = *this;
  gesture.ptDown = point;
  gesture.dwFlags = SHRG_RETURNCMD;
  // With SHRG_RETURNCMD the recognizer reports a hold as GN_CONTEXTMENU. In that case the pressed
  // row is selected here and the press is not passed on. A plain tap falls through to the default
  // handling.
  if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) {
    SelectPressedRow();
    return 0;
  }
  return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

void CSkinListCtrl::SelectPressedRow() {
  // Focus and selection are cleared from the current row first, so only the pressed row ends up
  // selected and focused.
  const int current = ListView_GetNextItem(*this, -1, LVNI_FOCUSED | LVNI_SELECTED);
  if (current >= 0) ListView_SetItemState(*this, current, 0, LVIS_FOCUSED | LVIS_SELECTED);
  ListView_SetItemState(*this, pressedRow_, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

LRESULT CSkinListCtrl::OnContextMenu(NMHDR* header) {
  const RowRecord* record = RecordOf(pressedRow_);
  // The same test as a press: blank rows and empty space get no menu.
  if (!record || record->value == kBlankRowValue) return 0;
  // For this one showing.
  const UniqueMenu menu(CreatePopupMenu());
  if (!menu) return 0;
  // The items depend on the record's value and its popup-password flag.
  for (const PopupItem& item : CardPopupItems(record->value, record->popupPassword)) {
    const std::u16string text(item.text);
    AppendMenuW(menu.get(), MF_STRING, item.command, text.c_str());
  }
  const POINT at = reinterpret_cast<const NMRGINFO*>(header)->ptAction;
  // Without TPM_RETURNCMD, the chosen item comes back to this window as WM_COMMAND, where the
  // command range routes it to OnCardCommand.
  TrackPopupMenuEx(menu.get(), 0, at.x, at.y, *this, nullptr);
  return 0;
}

void CSkinListCtrl::OnCardCommand(UINT id) {
  // The parent sees a chosen command id n as the message WM_USER + n. With no parent, the choice
  // is dropped.
  if (const HWND parent = GetParent(*this)) SendMessageW(parent, WM_USER + id, 0, 0);
}

LRESULT CSkinListCtrl::OnSettingChange(WPARAM wParam, LPARAM /*lParam*/) {
  // The standard list must not see this: the page is refilled here instead.
  if (wParam == SETTINGCHANGE_RESET) FillPage();
  return 0;
}

// ---- drawing ----

void CSkinListCtrl::DrawItem(DRAWITEMSTRUCT* item) {
  if (item == nullptr || item->hDC == nullptr) return;
  const HDC dc = item->hDC;
  const RECT bounds = item->rcItem;
  const int row = static_cast<int>(item->itemID);
  const RowRecord* record = RecordOf(row);
  const bool blank = !record || record->value == kBlankRowValue;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;

  // Rows alternate: even rows, row 0 included, get rowColour_, and odd rows get white.
  COLORREF background = row % 2 != 0 ? kWhite : rowColour_;
  dc->FillSolidRect(bounds, background);
  COLORREF textColour = GetSysColor(COLOR_WINDOWTEXT);
  if (selected) {
    // A selected blank row keeps only its stripe: no selection colour, focus rectangle or text.
    if (blank) return;
    background = selectionColour_;
    dc->FillSolidRect(bounds, background);
    dc->DrawFocusRect(bounds);
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  if (blank) return;

  const int columns = ColumnCount();
  std::vector<int> order(static_cast<std::size_t>(columns));
  // Columns are drawn in display order, or in index order if the order cannot be read. Each cell
  // starts where the previous column's width ended.
  if (SendMessageW(*this, LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(order.data())) ==
      0) {
    for (int column = 0; column < columns; ++column) order[static_cast<std::size_t>(column)] = column;
  }
  dc->SetTextColor(textColour);
  dc->SetBkColor(background);
  int x = bounds.left;
  for (const int column : order) {
    const int width = ListView_GetColumnWidth(*this, column);
    DrawCell(dc, row, column, *record, RECT{x, bounds.top, x + width, bounds.bottom}, selected);
    x += width;
  }
}

void CSkinListCtrl::DrawCell(HDC dc, int row, int column, const RowRecord& record, const RECT& cell, bool selected) {
  const int scale = ScreenScale();
  // At scale 2 with 32-pixel icons, the icon starts 4 pixels in and the text at 4 + 10 + 32 = 46
  // pixels. Icons are centred vertically, and selectedIcon is used for a selected row.
  int textLeft = cell.left + 2 * scale;
  if (column == 0 && icons_.Count() > 0) {
    const int iconSize = icons_.Size();
    icons_.Draw(dc, selected ? record.selectedIcon : record.normalIcon, textLeft,
                cell.top + (RectHeight(cell) - iconSize) / 2);
    textLeft += 5 * scale + iconSize;
  }
  // A column too narrow to reach past its icon gets no text.
  if (textLeft >= cell.right) return;
  dc->SelectObject(textFont_);
  std::u16string text = CellText(row, column);
  SIZE measured;
  dc->GetTextExtentPoint32(text, &measured);
  const int available = cell.right - textLeft;
  if (measured.cx > available) {
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    std::u16string shown = ShortenedCellText(text, measured.cx, available, metrics.tmAveCharWidth, metrics.tmOverhang);
    // The average character width undercounts a text of wide letters, which would clip the
    // full stops away; such a text loses more letters until they show.
    constexpr std::u16string_view kEnding = u"... ";
    std::size_t keep = shown.size() - kEnding.size();
    // Each pass measures the shown text and, if it still overflows, rebuilds it from one fewer
    // leading character plus the ending. The loop stops at a fit, at zero kept characters, or if
    // measuring fails.
    while (keep > 0 && dc->GetTextExtentPoint32(shown, &measured) && measured.cx > available) {
      --keep;
      shown = text.substr(0, keep) + std::u16string(kEnding);
    }
    text = std::move(shown);
  }
  RECT place{textLeft, cell.top, cell.right, cell.bottom};
  // The clip is set inside a saved state that RestoreDC(-1) drops, so text never spills past this
  // cell and the clip does not carry over to later cells.
  dc->SaveDC();
  dc->IntersectClipRect(place.left, place.top, place.right, place.bottom);
  dc->DrawText(text, &place, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  dc->RestoreDC(-1);
}
