// Painting the list: the rows (by the parent through WM_DRAWITEM with LVS_OWNERDRAWFIXED, else
// by the list), the border and the scroll bars. The header paints itself.
#include <algorithm>

#include "platform/ui/controls/ListViewState.h"

namespace platform::controls {

namespace {

// CLR_INVALID in a colour field stands for the given system colour.
COLORREF Or(COLORREF color, int system) { return color != CLR_INVALID ? color : GetSysColor(system); }

void DrawRowItself(HDC dc, const ListViewState& state, const ListViewGeometry& geometry, int row, const RECT& bounds,
                   bool listFocused) {
  const int scale = geometry.scale;
  const ListViewModel::Row& data = *state.model.RowAt(row);
  const bool selected = (data.state & LVIS_SELECTED) != 0;
  const bool fullRow = (state.extendedStyle & LVS_EX_FULLROWSELECT) != 0;
  const int firstWidth = state.model.columnCount() > 0 ? state.model.ColumnAt(0)->width : 0;
  // A selection is highlighted over the whole row with LVS_EX_FULLROWSELECT, and over column 0
  // otherwise. It uses the button face colour when the list neither has focus nor has
  // LVS_SHOWSELALWAYS.
  if (selected) {
    RECT highlight = bounds;
    if (!fullRow) highlight.right = bounds.left + firstWidth;
    dc->FillSolidRect(highlight, GetSysColor(listFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  } else if (state.textBackground != CLR_INVALID) {
    dc->FillSolidRect(bounds, state.textBackground);
  }
  int left = bounds.left;
  for (int column = 0; column < state.model.columnCount(); ++column) {
    const ListViewModel::Column& description = *state.model.ColumnAt(column);
    RECT cell{left, bounds.top, left + description.width, bounds.bottom};
    left += description.width;
    int textLeft = cell.left + 2 * scale;
    // Column 0 keeps room for an icon whenever a small image list exists, even for rows whose
    // image is -1, so their texts line up with the others.
    if (column == 0 && state.images[LVSIL_SMALL] != nullptr) {
      int width = 0;
      int height = 0;
      ImageList_GetIconSize(state.images[LVSIL_SMALL], &width, &height);
      if (data.image >= 0) {
        ImageList_Draw(state.images[LVSIL_SMALL], data.image, dc, textLeft, cell.top + (RectHeight(cell) - height) / 2,
                       ILD_NORMAL);
      }
      textLeft += width + 2 * scale;
    }
    // The highlight text colour is used only where the highlight colour was filled; an unfocused
    // selection keeps the normal text colour on the button face.
    const bool highlighted = selected && (fullRow || column == 0) && listFocused;
    RECT text{textLeft, cell.top, cell.right - 2 * scale, cell.bottom};
    std::uint32_t format = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    // The low two bits of the column format choose right or centred alignment; any other value
    // stays left.
    if ((description.format & 0x3) == LVCFMT_RIGHT) format |= DT_RIGHT;
    if ((description.format & 0x3) == LVCFMT_CENTER) format |= DT_CENTER;
    dc->SaveDC();
    // Each cell is clipped so its text cannot spill into the next column, and RestoreDC(-1) drops
    // that clip before the next cell.
    dc->IntersectClipRect(cell.left, cell.top, cell.right, cell.bottom);
    // CellText is non-null here because the row exists and the column is not negative.
    DrawLabel(dc, *state.model.CellText(row, column), text, state.font.get(),
              highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : Or(state.textColor, COLOR_WINDOWTEXT), format);
    dc->RestoreDC(-1);
  }
}

void DrawRowByOwner(HWND window, HDC dc, const ListViewState& state, int row, const RECT& bounds, bool listFocused) {
  const ListViewModel::Row& data = *state.model.RowAt(row);
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_LISTVIEW;
  draw.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
  draw.itemID = static_cast<UINT>(row);
  draw.itemAction = ODA_DRAWENTIRE;
  // The focus state is passed only while the list counts as focused, and a disabled list tells the
  // owner so.
  draw.itemState = ((data.state & LVIS_SELECTED) != 0 ? ODS_SELECTED : 0) |
                   ((data.state & LVIS_FOCUSED) != 0 && listFocused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(window) ? 0 : ODS_DISABLED);
  draw.hwndItem = window;
  draw.hDC = dc;
  draw.rcItem = bounds;
  // itemData carries the row's param value to the owner.
  draw.itemData = static_cast<UINT_PTR>(data.param);
  const HWND parent = GetParent(window);
  // The DC is saved around the owner's drawing so any clip, colour or object it changes does not
  // carry into the next row.
  dc->SaveDC();
  // Without a parent, the row is left showing the background.
  if (parent) SendMessageW(parent, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
  dc->RestoreDC(-1);
}

}  // namespace

void PaintListView(HWND window, ListViewState& state) {
  // With drawing suspended, the update region is validated so no further paint is asked for, and
  // nothing is drawn.
  if (!state.redraw) {
    ValidateRect(window, nullptr);
    return;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // Owner drawing applies only in report view.
  const bool ownerDrawn = (style & LVS_OWNERDRAWFIXED) != 0 && (style & LVS_TYPEMASK) == LVS_REPORT;
  // LVS_SHOWSELALWAYS makes selections draw as if the list had focus.
  const bool listFocused = state.focused || (style & LVS_SHOWSELALWAYS) != 0;
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    const ListViewGeometry geometry = MeasureListView(window, state);
    dc->FillSolidRect(client, Or(state.background, COLOR_WINDOW));
    dc->SaveDC();
    // Rows are clipped to the content so a partly shown row, or one wider than the list, cannot
    // draw over the bars, header area or border.
    dc->IntersectClipRect(geometry.content.left, geometry.content.top, geometry.content.right, geometry.content.bottom);
    // One row past the page is drawn, for the partly visible row under the last whole one.
    const int last = std::min(state.model.rowCount(), state.topRow + geometry.countPerPage + 1);
    for (int row = state.topRow; row < last; ++row) {
      RECT bounds;
      ListViewItemRect(window, state, row, -1, LVIR_BOUNDS, bounds);
      if (ownerDrawn) {
        DrawRowByOwner(window, dc, state, row, bounds, listFocused);
      } else {
        DrawRowItself(dc, state, geometry, row, bounds, listFocused);
      }
    }
    dc->RestoreDC(-1);
    // The bars are drawn after the clip is restored because they lie outside the content.
    DrawScrollBar(dc, geometry.verticalBar, true, state.topRow, geometry.countPerPage, state.model.rowCount(), geometry.scale);
    DrawScrollBar(dc, geometry.horizontalBar, false, state.scrollX, RectWidth(geometry.content), geometry.totalWidth,
            geometry.scale);
    // The square where both bars meet belongs to neither bar and is filled separately.
    if (!IsRectEmpty(geometry.verticalBar) && !IsRectEmpty(geometry.horizontalBar)) {
      dc->FillSolidRect({geometry.verticalBar.left, geometry.horizontalBar.top, geometry.verticalBar.right,
                         geometry.horizontalBar.bottom},
                        GetSysColor(COLOR_BTNFACE));
    }
    // The one-pixel border is drawn last, over the client edge the geometry left outside the
    // content.
    if ((style & WS_BORDER) != 0) DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), 1);
  });
}

}  // namespace platform::controls
