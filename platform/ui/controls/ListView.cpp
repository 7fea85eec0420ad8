// The list view's messages. A tap selects and focuses the row under it (and clears the other
// rows' selection); a tap on empty space clears the selection; the parent hears NM_CLICK either
// way. Taps on the scroll bars scroll by a row (arrows) or a page (track). The header's clicks
// become LVN_COLUMNCLICK to the list's parent.
#include <algorithm>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ListViewState.h"

namespace platform::controls {

namespace {

// Reads the window's style bits, so checks of LVS_* flags reflect the style as it is now rather
// than as it was at creation.
DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
// Goes through the signed LPARAM so a wParam of -1 comes back as row -1, the "every row" or
// "before the first" value used by LVM_SETITEMSTATE, LVM_GETNEXTITEM and LVM_FINDITEMW.
int RowParam(WPARAM wParam) { return static_cast<int>(static_cast<LPARAM>(wParam)); }

// Called after anything that moves rows, columns or the scroll position. Clamping comes first so
// the header is placed and the rows are drawn from the clamped topRow and scrollX.
void Relayout(HWND window, ListViewState& state) {
  ClampListViewScroll(window, state);
  PlaceListViewHeader(window, state);
  RedrawListView(window, state);
}

// Sets state bits of one row (or every row for -1) with LVN_ITEMCHANGING before each change,
// which the parent may refuse, and LVN_ITEMCHANGED after it.
bool ChangeState(HWND window, ListViewState& state, int row, UINT bits, UINT mask) {
  // Row -1 passes this check and means every row; a row at or past the end fails. Once this check
  // passes, the function answers true even when the parent refuses some or all changes.
  if (row >= state.model.rowCount()) return false;
  // Only one row holds the focus: focusing a row takes it from the others.
  if ((mask & bits & LVIS_FOCUSED) != 0) {
    for (int other = 0; other < state.model.rowCount(); ++other) {
      if (other != row && (state.model.RowAt(other)->state & LVIS_FOCUSED) != 0) {
        ChangeState(window, state, other, 0, LVIS_FOCUSED);
      }
    }
  }
  // For row -1 the loop runs over every row, from 0 to rowCount-1; otherwise it touches just the
  // given row.
  const int first = row < 0 ? 0 : row;
  const int last = row < 0 ? state.model.rowCount() - 1 : row;
  for (int index = first; index <= last; ++index) {
    const UINT old = state.model.RowAt(index)->state;
    // Only bits in the mask change. For example, old 0x3, bits 0, mask LVIS_SELECTED gives next
    // 0x1: the focus bit stays set.
    const UINT next = (old & ~mask) | (bits & mask);
    if (next == old) continue;
    NMLISTVIEW change;
    change.iItem = index;
    change.uNewState = next;
    change.uOldState = old;
    change.uChanged = LVIF_STATE;
    change.lParam = state.model.RowAt(index)->param;
    // A nonzero answer to LVN_ITEMCHANGING vetoes this row. That row is left as it was and gets no
    // LVN_ITEMCHANGED; the remaining rows are still tried.
    if (NotifyParent(window, change.hdr, LVN_ITEMCHANGING) != 0) continue;
    state.model.SetState(index, bits, mask);
    // The selection mark follows the row most recently selected through this path.
    if ((next & LVIS_SELECTED) != 0) state.selectionMark = index;
    NotifyParent(window, change.hdr, LVN_ITEMCHANGED);
  }
  RedrawListView(window, state);
  return true;
}

// Row -1, from a tap on empty space, only clears the selection. Clearing the other rows first
// means each LVN_ITEMCHANGED for a deselect arrives before the one for the new selection.
void SelectOnly(HWND window, ListViewState& state, int row) {
  for (int other = 0; other < state.model.rowCount(); ++other) {
    if (other != row && (state.model.RowAt(other)->state & LVIS_SELECTED) != 0) {
      ChangeState(window, state, other, 0, LVIS_SELECTED);
    }
  }
  if (row >= 0) ChangeState(window, state, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Scrolls the least distance needed. With topRow 5 and 10 rows per page, row 20 makes topRow 11,
// so row 20 is the last visible row; row 3 makes topRow 3. A page count of 0 is treated as 1.
void EnsureVisible(HWND window, ListViewState& state, int row) {
  const ListViewGeometry geometry = MeasureListView(window, state);
  if (row < state.topRow) state.topRow = row;
  if (row >= state.topRow + std::max(geometry.countPerPage, 1)) state.topRow = row - std::max(geometry.countPerPage, 1) + 1;
  // Relayout clamps the new topRow as well as redrawing.
  Relayout(window, state);
}

// Answers whether the tap hit a scroll bar (and scrolled).
bool TapScrollBar(HWND window, ListViewState& state, POINT point) {
  const ListViewGeometry geometry = MeasureListView(window, state);
  // Each arrow button is a square of scroll-bar width scaled for the device. Taps within that
  // distance of either end of a bar count as arrow taps.
  const int bar = kScrollBarWidth * geometry.scale;
  if (PtInRect(geometry.verticalBar, point)) {
    const int page = std::max(1, geometry.countPerPage);
    if (point.y < geometry.verticalBar.top + bar) {
      --state.topRow;
    } else if (point.y >= geometry.verticalBar.bottom - bar) {
      ++state.topRow;
    } else {
      const int track = RectHeight(geometry.verticalBar) - 2 * bar;
      // Estimates the thumb's top edge from topRow's share of all rows. For example, a 200-pixel
      // track with topRow 25 of 100 rows puts the thumb 50 pixels below the up arrow. A tap above
      // that point pages up, and any other tap pages down.
      const int thumb = geometry.verticalBar.top + bar + track * state.topRow / std::max(1, state.model.rowCount());
      state.topRow += point.y < thumb ? -page : page;
    }
    Relayout(window, state);
    return true;
  }
  if (PtInRect(geometry.horizontalBar, point)) {
    // An arrow tap moves 16 pixels at scale 1. A tap on the track moves one content width, the
    // horizontal page.
    const int step = 16 * geometry.scale;
    if (point.x < geometry.horizontalBar.left + bar) {
      state.scrollX -= step;
    } else if (point.x >= geometry.horizontalBar.right - bar) {
      state.scrollX += step;
    } else {
      const int track = RectWidth(geometry.horizontalBar) - 2 * bar;
      // The same thumb estimate as the vertical bar, but from scrollX as a share of the total
      // column width.
      const int thumb = geometry.horizontalBar.left + bar + track * state.scrollX / std::max(1, geometry.totalWidth);
      state.scrollX += point.x < thumb ? -RectWidth(geometry.content) : RectWidth(geometry.content);
    }
    Relayout(window, state);
    return true;
  }
  return false;
}

void Tap(HWND window, ListViewState& state, POINT point) {
  // Takes the focus first, even for scroll-bar taps, so key presses reach Key afterwards.
  if (GetFocus() != window) SetFocus(window);
  // Taps on a scroll bar only scroll: they change no selection and send no NM_CLICK.
  if (TapScrollBar(window, state, point)) return;
  LVHITTESTINFO hit;
  hit.pt = point;
  // Yields -1 when no row is hit. SelectOnly then clears the selection, and NM_CLICK reports iItem
  // -1.
  const int row = HitTestListView(window, state, hit);
  SelectOnly(window, state, row);
  NMLISTVIEW click;
  click.iItem = row;
  click.iSubItem = hit.iSubItem;
  click.ptAction = point;
  NotifyParent(window, click.hdr, NM_CLICK);
}

void Key(HWND window, ListViewState& state, UINT key) {
  NMLVKEYDOWN pressed;
  pressed.wVKey = static_cast<WORD>(key);
  // The parent hears LVN_KEYDOWN for every key, before the arrows are handled and whether or not
  // the list acts on it.
  NotifyParent(window, pressed.hdr, LVN_KEYDOWN);
  if (key != VK_UP && key != VK_DOWN) return;
  const int focused = state.model.NextRow(-1, LVNI_FOCUSED);
  // With no focused row, either arrow goes to row 0; otherwise the focus moves one row, held
  // within the first and last rows. For example, focus 3 with VK_UP gives 2, and the last row with
  // VK_DOWN stays put.
  const int target = std::clamp(focused < 0 ? 0 : focused + (key == VK_DOWN ? 1 : -1), 0, state.model.rowCount() - 1);
  if (target < 0) return;
  SelectOnly(window, state, target);
  EnsureVisible(window, state, target);
}

void CreateHeader(HWND window, ListViewState& state) {
  const DWORD style = StyleOf(window);
  // Without HDS_BUTTONS the header's items are not buttons that notify HDN_ITEMCLICKW, so
  // LVS_NOSORTHEADER lists send no LVN_COLUMNCLICK.
  const DWORD buttons = (style & LVS_NOSORTHEADER) != 0 ? 0 : HDS_BUTTONS;
  // Created with zero size; the Relayout that WM_CREATE runs next places it.
  state.header = CreateWindowExW(0, WC_HEADERW, u"", WS_CHILD | HDS_HORZ | buttons, 0, 0, 0, 0, window, nullptr,
                                 nullptr, nullptr);
}

// Copies at most capacity-1 characters and always ends with a terminator, answering the count
// copied. For example, "abcdef" into capacity 4 gives "abc" and 3. A null buffer or a capacity of
// zero or less writes nothing and answers 0.
LRESULT CopyText(const std::u16string& text, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

bool SetItem(HWND window, ListViewState& state, const LVITEMW& item) {
  ListViewModel::Row* row = state.model.RowAt(item.iItem);
  if (!row) return false;
  // Text is stored before any other field, so a failed text change returns false and leaves the
  // image, param and state as they were.
  if ((item.mask & LVIF_TEXT) != 0 && !state.model.SetCellText(item.iItem, item.iSubItem, item.pszText ? item.pszText : u"")) {
    return false;
  }
  // Images and params belong to the row, so they are taken only when the request names column 0.
  if ((item.mask & LVIF_IMAGE) != 0 && item.iSubItem == 0) row->image = item.iImage;
  if ((item.mask & LVIF_PARAM) != 0 && item.iSubItem == 0) row->param = item.lParam;
  // Goes through ChangeState, so state changes here send the same LVN_ITEMCHANGING /
  // LVN_ITEMCHANGED pair and may be refused.
  if ((item.mask & LVIF_STATE) != 0) ChangeState(window, state, item.iItem, item.state, item.stateMask);
  RedrawListView(window, state);
  return true;
}

bool GetItem(const ListViewState& state, LVITEMW& item) {
  const ListViewModel::Row* row = state.model.RowAt(item.iItem);
  const std::u16string* text = state.model.CellText(item.iItem, item.iSubItem);
  // Fails unless both the row and the named cell exist, even when LVIF_TEXT is not asked for.
  if (!row || !text) return false;
  if ((item.mask & LVIF_TEXT) != 0) CopyText(*text, item.pszText, item.cchTextMax);
  if ((item.mask & LVIF_IMAGE) != 0) item.iImage = row->image;
  if ((item.mask & LVIF_PARAM) != 0) item.lParam = row->param;
  // Answers only the bits named in the caller's stateMask.
  if ((item.mask & LVIF_STATE) != 0) item.state = row->state & item.stateMask;
  return true;
}

void SyncHeaderItem(const ListViewState& state, int column, bool inserted) {
  if (!state.header) return;
  // The column must already exist in the model; callers pass an index the model has just accepted.
  const ListViewModel::Column& description = *state.model.ColumnAt(column);
  HDITEMW item;
  item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  // Points into the model's own string, which stays valid for the synchronous SendMessageW below.
  item.pszText = const_cast<char16_t*>(description.text.c_str());
  item.cxy = description.width;
  // Keeps the two low bits, where LVCFMT_LEFT, LVCFMT_RIGHT and LVCFMT_CENTER lie. These have the
  // same values as HDF_LEFT, HDF_RIGHT and HDF_CENTER.
  item.fmt = description.format & 0x3;
  SendMessageW(state.header, inserted ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(column),
               reinterpret_cast<LPARAM>(&item));
}

int DeleteRows(HWND window, ListViewState& state) {
  NMLISTVIEW all;
  // A nonzero answer to LVN_DELETEALLITEMS silences the per-row LVN_DELETEITEM notices; the rows
  // are removed either way.
  const bool quiet = NotifyParent(window, all.hdr, LVN_DELETEALLITEMS) != 0;
  for (int row = 0; !quiet && row < state.model.rowCount(); ++row) {
    NMLISTVIEW deleted;
    deleted.iItem = row;
    deleted.lParam = state.model.RowAt(row)->param;
    NotifyParent(window, deleted.hdr, LVN_DELETEITEM);
  }
  state.model.DeleteAllRows();
  // Resets scrolling and the mark, since no row remains for them to name.
  state.topRow = 0;
  state.selectionMark = -1;
  Relayout(window, state);
  return TRUE;
}

// Last handler in the chain Handle, HandleView, HandleColumns and HandleItems; unknown messages
// end in DefWindowProcW.
LRESULT HandleItems(HWND window, ListViewState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  switch (message) {
    case LVM_GETITEMCOUNT:
      return state.model.rowCount();
    case LVM_INSERTITEMW: {
      if (item == nullptr) return -1;
      const DWORD style = StyleOf(window);
      // The model picks the row's position: from the sort style when one is set, otherwise
      // presumably from the request.
      const int row = state.model.InsertRow(*item, (style & LVS_SORTASCENDING) != 0, (style & LVS_SORTDESCENDING) != 0);
      if (row >= 0) {
        // Shifts the mark so it still names the same row. For example, a mark of 4 with a row
        // inserted at 2 becomes 5.
        if (state.selectionMark >= row) ++state.selectionMark;
        NMLISTVIEW inserted;
        inserted.iItem = row;
        NotifyParent(window, inserted.hdr, LVN_INSERTITEM);
        Relayout(window, state);
      }
      return row;
    }
    case LVM_DELETEITEM: {
      const int row = RowParam(wParam);
      if (!state.model.RowAt(row)) return FALSE;
      NMLISTVIEW deleted;
      deleted.iItem = row;
      deleted.lParam = state.model.RowAt(row)->param;
      // Sent before the row is removed, so the parent can still read its lParam.
      NotifyParent(window, deleted.hdr, LVN_DELETEITEM);
      state.model.DeleteRow(row);
      if (state.selectionMark == row) state.selectionMark = -1;
      // A mark below the deleted row is kept, the deleted row's mark is cleared, and a mark above
      // it moves down one.
      if (state.selectionMark > row) --state.selectionMark;
      Relayout(window, state);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      return DeleteRows(window, state);
    case LVM_SETITEMW:
      return item != nullptr && SetItem(window, state, *item) ? TRUE : FALSE;
    case LVM_GETITEMW:
      return item != nullptr && GetItem(state, *item) ? TRUE : FALSE;
    case LVM_SETITEMTEXTW: {
      if (item == nullptr) return FALSE;
      const bool done = state.model.SetCellText(RowParam(wParam), item->iSubItem, item->pszText ? item->pszText : u"");
      RedrawListView(window, state);
      return done ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTW: {
      const std::u16string* text = item != nullptr ? state.model.CellText(RowParam(wParam), item->iSubItem) : nullptr;
      // A missing row or cell still writes an empty string to the caller's buffer and answers 0.
      if (!text) return item != nullptr ? CopyText(u"", item->pszText, item->cchTextMax) : 0;
      return CopyText(*text, item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE:
      return item != nullptr && ChangeState(window, state, RowParam(wParam), item->state, item->stateMask) ? TRUE : FALSE;
    case LVM_GETITEMSTATE: {
      const ListViewModel::Row* row = state.model.RowAt(RowParam(wParam));
      return row ? static_cast<LRESULT>(row->state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_GETNEXTITEM:
      return state.model.NextRow(RowParam(wParam), static_cast<UINT>(lParam));
    case LVM_FINDITEMW:
      return lParam != 0 ? state.model.Find(RowParam(wParam), *reinterpret_cast<const LVFINDINFOW*>(lParam)) : -1;
    case LVM_GETSELECTEDCOUNT:
      return state.model.SelectedCount();
    case LVM_GETSELECTIONMARK:
      return state.selectionMark;
    case LVM_SETSELECTIONMARK: {
      const int previous = state.selectionMark;
      // Stored as given; the previous mark is answered.
      state.selectionMark = static_cast<int>(lParam);
      return previous;
    }
    case LVM_SETITEMCOUNT:
      // Accepted and ignored, answering TRUE.
      return TRUE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT HandleColumns(HWND window, ListViewState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  // For the column messages wParam is the column, read as signed like a row.
  const int column = RowParam(wParam);
  auto* description = reinterpret_cast<LVCOLUMNW*>(lParam);
  switch (message) {
    case LVM_INSERTCOLUMNW: {
      if (description == nullptr) return -1;
      const int inserted = state.model.InsertColumn(column, *description);
      // Syncs the header at the index the model answered, which is the one returned to the caller.
      SyncHeaderItem(state, inserted, true);
      Relayout(window, state);
      return inserted;
    }
    case LVM_DELETECOLUMN:
      if (!state.model.DeleteColumn(column)) return FALSE;
      // Removes the header item at the same index, keeping header items aligned with model
      // columns.
      if (state.header) SendMessageW(state.header, HDM_DELETEITEM, wParam, 0);
      Relayout(window, state);
      return TRUE;
    case LVM_SETCOLUMNW: {
      ListViewModel::Column* target = state.model.ColumnAt(column);
      if (target == nullptr || description == nullptr) return FALSE;
      if ((description->mask & LVCF_TEXT) != 0) target->text = description->pszText ? description->pszText : u"";
      // Negative widths are stored as 0.
      if ((description->mask & LVCF_WIDTH) != 0) target->width = std::max(0, description->cx);
      if ((description->mask & LVCF_FMT) != 0) target->format = description->fmt;
      SyncHeaderItem(state, column, false);
      Relayout(window, state);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      const ListViewModel::Column* source = state.model.ColumnAt(column);
      if (source == nullptr || description == nullptr) return FALSE;
      if ((description->mask & LVCF_TEXT) != 0) CopyText(source->text, description->pszText, description->cchTextMax);
      if ((description->mask & LVCF_WIDTH) != 0) description->cx = source->width;
      if ((description->mask & LVCF_FMT) != 0) description->fmt = source->format;
      if ((description->mask & LVCF_SUBITEM) != 0) description->iSubItem = column;
      // Columns are never reordered here, so a column's order and subitem are its own index.
      if ((description->mask & LVCF_ORDER) != 0) description->iOrder = column;
      return TRUE;
    }
    case LVM_SETCOLUMNWIDTH: {
      ListViewModel::Column* target = state.model.ColumnAt(column);
      if (target == nullptr) return FALSE;
      // Reads the low word of lParam as signed, then clamps at 0. For example, 120 stays 120,
      // while 0xFFFF reads as -1 and becomes 0.
      target->width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)))));
      SyncHeaderItem(state, column, false);
      Relayout(window, state);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      const ListViewModel::Column* source = state.model.ColumnAt(column);
      return source ? source->width : 0;
    }
    case LVM_GETCOLUMNORDERARRAY: {
      auto* order = reinterpret_cast<int*>(lParam);
      // The caller's count in wParam must cover every column; the array is then filled with 0, 1,
      // 2, and so on.
      if (order == nullptr || column < state.model.columnCount()) return FALSE;
      for (int index = 0; index < state.model.columnCount(); ++index) order[index] = index;
      return TRUE;
    }
    default:
      return HandleItems(window, state, message, wParam, lParam);
  }
}

LRESULT HandleView(HWND window, ListViewState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_GETCOUNTPERPAGE:
      return MeasureListView(window, state).countPerPage;
    case LVM_GETTOPINDEX:
      return state.topRow;
    case LVM_ENSUREVISIBLE:
      if (!state.model.RowAt(RowParam(wParam))) return FALSE;
      EnsureVisible(window, state, RowParam(wParam));
      return TRUE;
    case LVM_SCROLL: {
      const int rowHeight = MeasureListView(window, state).rowHeight;
      state.scrollX += static_cast<int>(static_cast<LPARAM>(wParam));
      // Whole rows only, with truncation: a dy of 50 at a row height of 18 scrolls 2 rows, and the
      // rest is dropped. dx scrolls by pixels.
      state.topRow += static_cast<int>(lParam) / rowHeight;
      Relayout(window, state);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // The LVIR_* code arrives in rect->left; column -1 asks for the whole row.
      return rect != nullptr && ListViewItemRect(window, state, RowParam(wParam), -1, rect->left, *rect) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // Here rect->top carries the column and rect->left the LVIR_* code.
      return rect != nullptr && ListViewItemRect(window, state, RowParam(wParam), rect->top, rect->left, *rect) ? TRUE
                                                                                                              : FALSE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
      return lParam != 0 ? HitTestListView(window, state, *reinterpret_cast<LVHITTESTINFO*>(lParam)) : -1;
    case LVM_SETIMAGELIST: {
      // Only LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE index the images array.
      if (wParam > LVSIL_STATE) return 0;
      const HIMAGELIST previous = state.images[wParam];
      state.images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      Relayout(window, state);
      return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST:
      return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(state.images[wParam]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD previous = state.extendedStyle;
      // A mask of 0 means every bit. For example, previous 0x21 with mask 0x20 and bits 0 gives
      // 0x01.
      const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      state.extendedStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
      RedrawListView(window, state);
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return state.extendedStyle;
    case LVM_GETHEADER:
      return state.header.ToParam();
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: {
      COLORREF& target = message == LVM_SETBKCOLOR ? state.background
                         : message == LVM_SETTEXTCOLOR ? state.textColor
                                                      : state.textBackground;
      // CLR_NONE is stored as CLR_INVALID, which the getters below turn into the system color, so
      // it restores the default.
      target = static_cast<COLORREF>(lParam) == CLR_NONE ? CLR_INVALID : static_cast<COLORREF>(lParam);
      RedrawListView(window, state);
      return TRUE;
    }
    case LVM_GETBKCOLOR:
      return state.background != CLR_INVALID ? state.background : GetSysColor(COLOR_WINDOW);
    case LVM_GETTEXTCOLOR:
      return state.textColor != CLR_INVALID ? state.textColor : GetSysColor(COLOR_WINDOWTEXT);
    case LVM_GETTEXTBKCOLOR:
      return state.textBackground != CLR_INVALID ? state.textBackground : GetSysColor(COLOR_WINDOW);
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
      RedrawListView(window, state);
      return TRUE;
    case LVM_GETSTRINGWIDTHW: {
      const HFONT font = state.font.get();
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      // Answers 0 when no font is set or no text is passed.
      return font && text != nullptr ? font->TextWidth(text) : 0;
    }
    default:
      return HandleColumns(window, state, message, wParam, lParam);
  }
}

LRESULT Handle(HWND window, ListViewState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateHeader(window, state);
      Relayout(window, state);
      return 0;
    case WM_PAINT:
      PaintListView(window, state);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, leaving all drawing to PaintListView.
      return 1;
    case WM_SIZE:
      Relayout(window, state);
      return 0;
    case WM_SETFONT:
    case WM_GETFONT: {
      // The header gets the same font before the list stores it.
      if (message == WM_SETFONT && state.header) SendMessageW(state.header, WM_SETFONT, wParam, lParam);
      const LRESULT result = state.font.Handle(window, message, wParam, lParam);
      // Geometry is measured afresh after a font change, so the layout is redone.
      if (message == WM_SETFONT) Relayout(window, state);
      return result;
    }
    case WM_SETREDRAW:
      state.redraw = wParam != 0;
      // Turning redraw back on relays out and repaints once; turning it off only records the flag.
      if (state.redraw) Relayout(window, state);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A double click is handled exactly like a single tap.
      Tap(window, state, PointOf(lParam));
      return 0;
    case WM_KEYDOWN:
      Key(window, state, static_cast<UINT>(wParam));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      state.focused = message == WM_SETFOCUS;
      NMHDR focus;
      NotifyParent(window, focus, state.focused ? NM_SETFOCUS : NM_KILLFOCUS);
      RedrawListView(window, state);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
      // Only item clicks from this list's own header become LVN_COLUMNCLICK, with iSubItem set to
      // the clicked header item and iItem -1.
      if (header != nullptr && header->hdr.hwndFrom == state.header && header->hdr.code == HDN_ITEMCLICKW) {
        NMLISTVIEW click;
        click.iItem = -1;
        click.iSubItem = header->iItem;
        NotifyParent(window, click.hdr, LVN_COLUMNCLICK);
      }
      return 0;
    }
    case WM_GETDLGCODE:
      // Asks a dialog to pass arrow keys through, so they reach Key instead of moving between
      // controls.
      return DLGC_WANTARROWS;
    default:
      return HandleView(window, state, message, wParam, lParam);
  }
}

}  // namespace

LRESULT ListViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Dispatches every message to Handle together with this window's ListViewState.
  return StateProcedure<ListViewState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
