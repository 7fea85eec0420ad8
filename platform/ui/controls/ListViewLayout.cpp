/*
 * Computes where a list view's header, rows and scroll bars lie, and answers the position
 * questions that depend on that layout. MeasureListView builds a ListViewGeometry from the window
 * style, the client rectangle, the font, the small image list and the model. The hit test, item
 * rectangles, scroll clamping and header placement each call it again, so their results follow the
 * current size, rows and columns. Points and row numbers are converted into each other through
 * topRow, scrollX and the row height. Clamping keeps those two scroll positions inside what the
 * geometry allows, and header placement shifts the header window by scrollX.
 */
#include <algorithm>

#include "platform/ui/controls/ListViewState.h"

namespace platform::controls {

namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// Without a font, the height falls back to a fixed value times the scale, e.g. 26 at scale 2.
int TextHeight(const ListViewState& state, int scale) {
  const HFONT font = state.font.get();
  return font ? font->metrics().tmHeight : 13 * scale;
}

}  // namespace

ListViewGeometry MeasureListView(HWND window, const ListViewState& state) {
  ListViewGeometry geometry;
  const DWORD style = StyleOf(window);
  geometry.scale = ControlScale();
  const int scale = geometry.scale;
  GetClientRect(window, &geometry.client);
  // A border is one pixel at every scale, as on the device: owners size columns by it.
  const int border = (style & WS_BORDER) != 0 ? 1 : 0;
  // The header takes no room when the style hides it or when the list has no header window.
  geometry.headerHeight = (style & LVS_NOCOLUMNHEADER) != 0 || !state.header ? 0 : kHeaderHeight * scale;
  int imageWidth = 0;
  int imageHeight = 0;
  ImageList_GetIconSize(state.images[LVSIL_SMALL], &imageWidth, &imageHeight);
  // A row is the text height plus 3 units of padding, or the small icon height if that is taller,
  // and never less than 1 so later divisions by it stay defined; e.g. a 13-high font at scale 1
  // gives 16.
  geometry.rowHeight = std::max({TextHeight(state, scale) + 3 * scale, imageHeight, 1});
  geometry.totalWidth = state.model.TotalWidth();
  const int bar = kScrollBarWidth * scale;
  const bool scrolls = (style & LVS_NOSCROLL) == 0;
  bool vertical = false;
  bool horizontal = false;
  // A bar takes room from the other direction, so decide twice.
  for (int pass = 0; pass < 2; ++pass) {
    const int width = RectWidth(geometry.client) - 2 * border - (vertical ? bar : 0);
    const int height = RectHeight(geometry.client) - 2 * border - geometry.headerHeight - (horizontal ? bar : 0);
    // Worked case: a 100x100 client with no border or header, 13-wide bars, 16-high rows, 6 rows
    // and 120 of column width. The first pass finds only the horizontal bar, since 96 fits in 100.
    // The second pass sees only 87 of height left and adds the vertical bar as well.
    vertical = scrolls && (style & WS_VSCROLL) != 0 && state.model.rowCount() * geometry.rowHeight > height;
    horizontal = scrolls && (style & WS_HSCROLL) != 0 && geometry.totalWidth > width;
  }
  // The rows' area lies inside the border, below the header, and left of and above any bars.
  geometry.content = {geometry.client.left + border, geometry.client.top + border + geometry.headerHeight,
                      geometry.client.right - border - (vertical ? bar : 0),
                      geometry.client.bottom - border - (horizontal ? bar : 0)};
  if (vertical) {
    geometry.verticalBar = {geometry.content.right, geometry.content.top, geometry.content.right + bar,
                            geometry.content.bottom};
  }
  if (horizontal) {
    geometry.horizontalBar = {geometry.content.left, geometry.content.bottom, geometry.content.right,
                              geometry.content.bottom + bar};
  }
  // Only whole rows count, e.g. 87 / 16 = 5; a content area with no positive height gives 0.
  geometry.countPerPage = std::max(0, RectHeight(geometry.content) / geometry.rowHeight);
  return geometry;
}

int HitTestListView(HWND window, const ListViewState& state, LVHITTESTINFO& info) {
  const ListViewGeometry geometry = MeasureListView(window, state);
  // All outputs are reset first, so a miss leaves iItem at -1 and iSubItem at 0.
  info.flags = 0;
  info.iItem = -1;
  info.iSubItem = 0;
  const POINT point = info.pt;
  // A point outside the rows' area gets every direction flag that applies, e.g. above and to the
  // left together, and answers no row.
  if (point.y < geometry.content.top) info.flags |= LVHT_ABOVE;
  if (point.y >= geometry.content.bottom) info.flags |= LVHT_BELOW;
  if (point.x < geometry.content.left) info.flags |= LVHT_TOLEFT;
  if (point.x >= geometry.content.right) info.flags |= LVHT_TORIGHT;
  if (info.flags != 0) return -1;
  // Rows count from topRow, and x is moved into unscrolled column coordinates by adding scrollX.
  const int row = state.topRow + (point.y - geometry.content.top) / geometry.rowHeight;
  const int x = point.x - geometry.content.left + state.scrollX;
  int left = 0;
  int column = -1;
  // The loop does not stop at a match, and a zero-width column can never contain x.
  for (int index = 0; index < state.model.columnCount(); ++index) {
    const int width = state.model.ColumnAt(index)->width;
    if (x >= left && x < left + width) column = index;
    left += width;
  }
  // A point inside the area but past the last row or right of the last column is on no item.
  if (row >= state.model.rowCount() || column < 0) {
    info.flags = LVHT_NOWHERE;
    return -1;
  }
  info.iItem = row;
  info.iSubItem = column;
  int imageWidth = 0;
  int imageHeight = 0;
  // The icon area is column 0's first icon width plus 2 scale units, e.g. x < 18 for 16-wide icons
  // at scale 1; it counts only when ImageList_GetIconSize reports success.
  const bool onIcon = column == 0 && ImageList_GetIconSize(state.images[LVSIL_SMALL], &imageWidth, &imageHeight) &&
                      x < imageWidth + 2 * geometry.scale;
  info.flags = onIcon ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
  return row;
}

bool ListViewItemRect(HWND window, const ListViewState& state, int row, int column, int part, RECT& rect) {
  // A negative column means the whole row; a column beyond the last gives false.
  if (!state.model.RowAt(row) || column >= state.model.columnCount()) return false;
  const ListViewGeometry geometry = MeasureListView(window, state);
  // Rows above topRow get a top above the content, e.g. topRow 5, row 3, content top 20 and row
  // height 16 give -12.
  const int top = geometry.content.top + (row - state.topRow) * geometry.rowHeight;
  const int left = geometry.content.left - state.scrollX;
  rect = {left, top, left + geometry.totalWidth, top + geometry.rowHeight};
  if (column < 0) {
    // For the whole row, LVIR_LABEL and LVIR_ICON narrow the rectangle to column 0, while other
    // parts keep the full total width.
    if (part == LVIR_LABEL || part == LVIR_ICON) rect.right = left + (state.model.columnCount() > 0 ? state.model.ColumnAt(0)->width : 0);
    return true;
  }
  int cellLeft = left;
  // A cell starts after the summed widths of the columns before it.
  for (int index = 0; index < column; ++index) cellLeft += state.model.ColumnAt(index)->width;
  rect.left = cellLeft;
  rect.right = cellLeft + state.model.ColumnAt(column)->width;
  return true;
}

void ClampListViewScroll(HWND window, ListViewState& state) {
  const ListViewGeometry geometry = MeasureListView(window, state);
  // The last useful top row leaves one page of rows shown, e.g. 20 rows at 5 per page give 15. A
  // page of 0 counts as 1, and a list shorter than a page gives 0.
  const int lastTop = std::max(0, state.model.rowCount() - std::max(geometry.countPerPage, 1));
  state.topRow = std::clamp(state.topRow, 0, lastTop);
  // Sideways scrolling stops where the last column's right edge meets the content's right edge.
  state.scrollX = std::clamp(state.scrollX, 0, std::max(0, geometry.totalWidth - RectWidth(geometry.content)));
}

void PlaceListViewHeader(HWND window, const ListViewState& state) {
  if (!state.header) return;
  const ListViewGeometry geometry = MeasureListView(window, state);
  // With a header window present, only the style can make its height 0, and then the header is
  // hidden.
  const bool shown = geometry.headerHeight > 0;
  ShowWindow(state.header, shown ? SW_SHOWNA : SW_HIDE);
  if (!shown) return;
  // The border width is recovered as the content's inset from the client.
  const int border = geometry.content.left - geometry.client.left;
  // The header moves left by scrollX and widens by the same amount, so its right edge never falls
  // short of the columns or the inner width. E.g. no border, 300 of columns, 200 of inner width
  // and scrollX 50 place it at x -50, 350 wide.
  const int width = std::max(geometry.totalWidth, RectWidth(geometry.client) - 2 * border) + state.scrollX;
  MoveWindow(state.header, border - state.scrollX, border, width, geometry.headerHeight, TRUE);
}

void RedrawListView(HWND window, const ListViewState& state) {
  // No erase is asked for because PaintListView fills the whole client itself.
  if (state.redraw) InvalidateRect(window, nullptr, FALSE);
}

}  // namespace platform::controls
