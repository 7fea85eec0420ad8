// The tree view's messages and painting. A tap on an expand button opens or closes the item; a
// tap on an item selects it and a double tap on it opens or closes it. The up and down keys
// move the selection, right opens and left closes (or goes to the parent). The parent hears
// TVN_ITEMEXPANDINGW before an item opens or closes and may fill it then.
#include <algorithm>
#include <cstring>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/TreeModel.h"

namespace platform::controls {

namespace {

// Width of the scroll bar strip in unscaled pixels. It also sets the height of the arrow zones
// that Tap checks at each end.
constexpr int kScrollBarWidth = 13;

// Per-window state that the handlers below read and change. selection mirrors the one item whose
// TVIS_SELECTED bit Select sets in the model.
struct TreeState {
  ControlFont font;
  TreeModel model;
  HIMAGELIST images = nullptr;  // the owner's
  HTREEITEM selection = nullptr;
  int topIndex = 0;
  int indent = 0;  // 0: the default for the scale
  bool redraw = true;
  bool focused = false;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
HTREEITEM ItemParam(LPARAM lParam) { return reinterpret_cast<HTREEITEM>(lParam); }

// Layout from Measure. content is the client area less the border and any scroll bar, and all item
// rows are placed inside it.
struct TreeGeometry {
  int scale = 1;
  RECT content;
  RECT bar;  // empty without a scroll bar
  int rowHeight = 1;
  int rows = 0;  // whole rows that fit
  int indent = 1;
};

// Measure is recomputed on every use from the font, the image list, the style and the count of
// visible items, so it never goes stale after inserts, expands or resizes.
TreeGeometry Measure(HWND window, const TreeState& state) {
  TreeGeometry geometry;
  geometry.scale = ControlScale();
  const int scale = geometry.scale;
  RECT client;
  GetClientRect(window, &client);
  const int border = (StyleOf(window) & WS_BORDER) != 0 ? 1 : 0;  // one pixel at every scale
  int imageWidth = 0;
  int imageHeight = 0;
  ImageList_GetIconSize(state.images, &imageWidth, &imageHeight);
  const HFONT font = state.font.get();
  // The row fits both the text and an image. For example, at scale 1 a font 13 high and images 16
  // high give max(16, 17) = 17.
  geometry.rowHeight = std::max((font ? font->metrics().tmHeight : 13 * scale) + 3 * scale, imageHeight + scale);
  geometry.indent = state.indent > 0 ? state.indent : 16 * scale;
  geometry.content = {client.left + border, client.top + border, client.right - border, client.bottom - border};
  const int visible = static_cast<int>(state.model.VisibleItems().size());
  // A scroll bar appears only when the visible rows overflow, and it takes its width from the
  // content.
  if (visible * geometry.rowHeight > RectHeight(geometry.content)) {
    geometry.content.right -= kScrollBarWidth * scale;
    geometry.bar = {geometry.content.right, geometry.content.top, geometry.content.right + kScrollBarWidth * scale,
                    geometry.content.bottom};
  }
  // Only whole rows are counted, with at least 1. A content 100 high with rows of 17 gives 5.
  geometry.rows = std::max(1, RectHeight(geometry.content) / geometry.rowHeight);
  return geometry;
}

void Redraw(HWND window, const TreeState& state) {
  if (state.redraw) InvalidateRect(window, nullptr, FALSE);
}

// Keeps topIndex between 0 and visible minus rows. With 12 visible items and 5 rows the top can be
// at most 7. A shrinking list or a growing window pulls the view back this way.
void ClampScroll(HWND window, TreeState& state) {
  const TreeGeometry geometry = Measure(window, state);
  const int visible = static_cast<int>(state.model.VisibleItems().size());
  state.topIndex = std::clamp(state.topIndex, 0, std::max(0, visible - geometry.rows));
}

// Columns of indentation before an item's button: one per level, and one more with lines at
// the root.
int IndentColumns(HWND window, const TreeState& state, HTREEITEM item) {
  // A top-level item without TVS_LINESATROOT gets 0 columns, which also suppresses its button in
  // PartsOf.
  return state.model.Level(item) + ((StyleOf(window) & TVS_LINESATROOT) != 0 ? 1 : 0);
}

struct ItemParts {
  RECT row;
  RECT button;  // empty without one
  RECT image;   // empty without an image list
  RECT text;
};

// Places one row by its index in the visible list. Rows above topIndex get negative offsets rather
// than being rejected.
ItemParts PartsOf(HWND window, const TreeState& state, const TreeGeometry& geometry, HTREEITEM item, int visibleIndex) {
  ItemParts parts;
  const int top = geometry.content.top + (visibleIndex - state.topIndex) * geometry.rowHeight;
  parts.row = {geometry.content.left, top, geometry.content.right, top + geometry.rowHeight};
  const int columns = IndentColumns(window, state, item);
  int x = geometry.content.left + columns * geometry.indent;
  // The button sits in the item's last indent column, so it needs columns > 0.
  const bool buttons = (StyleOf(window) & TVS_HASBUTTONS) != 0 && state.model.Expandable(item) && columns > 0;
  if (buttons) {
    const int side = 9 * geometry.scale;
    // With indent 16, 2 columns and content.left 1, x is 33 and the button centre is 25. At scale
    // 1 the 9-pixel button spans 21 to 30.
    const int centreX = x - geometry.indent / 2;
    const int centreY = top + geometry.rowHeight / 2;
    parts.button = {centreX - side / 2, centreY - side / 2, centreX - side / 2 + side, centreY - side / 2 + side};
  }
  int imageWidth = 0;
  int imageHeight = 0;
  if (ImageList_GetIconSize(state.images, &imageWidth, &imageHeight)) {
    parts.image = {x + geometry.scale, top + (geometry.rowHeight - imageHeight) / 2, x + geometry.scale + imageWidth,
                   top + (geometry.rowHeight - imageHeight) / 2 + imageHeight};
    x = parts.image.right + geometry.scale;
  }
  const HFONT font = state.font.get();
  const TreeModel::Item* data = state.model.Find(item);
  const int textWidth = font && data ? font->TextWidth(data->text) : 0;
  // The label box is the measured text plus 4 * scale of padding, so hits past the text count as
  // TVHT_ONITEMRIGHT.
  parts.text = {x + geometry.scale, top, x + geometry.scale + textWidth + 4 * geometry.scale, top + geometry.rowHeight};
  return parts;
}

// Fills only the handle, state and param. For null or unknown items, state and lParam keep the
// TVITEMW defaults of 0.
TVITEMW Describe(const TreeState& state, HTREEITEM item) {
  TVITEMW described;
  described.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  described.hItem = item;
  if (const TreeModel::Item* data = state.model.Find(item)) {
    described.state = data->state;
    described.lParam = data->param;
  }
  return described;
}

// Returns false when nothing changes. This lets Key's left arrow fall back to moving to the
// parent.
bool Expand(HWND window, TreeState& state, HTREEITEM item, UINT code) {
  TreeModel::Item* data = state.model.Find(item);
  if (!data) return false;
  const bool open = (data->state & TVIS_EXPANDED) != 0;
  // TVE_TOGGLE carries both bits, so it is resolved against the current state. Other codes are
  // kept as their low two bits.
  const UINT action = (code & TVE_TOGGLE) == TVE_TOGGLE ? (open ? TVE_COLLAPSE : TVE_EXPAND) : (code & TVE_TOGGLE);
  // An item with no children can still be opened if its childrenMark is set. That gives the parent
  // its TVN_ITEMEXPANDINGW chance to insert them.
  if (action == TVE_EXPAND && (open || !state.model.Expandable(item))) return false;
  if (action == TVE_COLLAPSE && !open) return false;
  NMTREEVIEWW change;
  change.action = action;
  change.itemNew = Describe(state, item);
  // A non-zero answer from the parent vetoes the change.
  if (NotifyParent(window, change.hdr, TVN_ITEMEXPANDINGW) != 0) return false;
  data = state.model.Find(item);  // the parent may have changed the tree meanwhile
  if (!data) return false;
  if (action == TVE_EXPAND) {
    data->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    data->state &= ~TVIS_EXPANDED;
  }
  change.itemNew = Describe(state, item);
  NotifyParent(window, change.hdr, TVN_ITEMEXPANDEDW);
  // Expanding or collapsing changes the visible count, so the scroll position is re-clamped.
  ClampScroll(window, state);
  Redraw(window, state);
  return true;
}

// A null item clears the selection. Picking the already-selected item succeeds without sending
// notifications.
bool Select(HWND window, TreeState& state, HTREEITEM item, UINT cause) {
  if (item != nullptr && !state.model.Find(item)) return false;
  if (item == state.selection) return true;
  NMTREEVIEWW change;
  change.action = cause;
  change.itemOld = Describe(state, state.selection);
  change.itemNew = Describe(state, item);
  if (NotifyParent(window, change.hdr, TVN_SELCHANGINGW) != 0) return false;
  if (TreeModel::Item* old = state.model.Find(state.selection)) old->state &= ~TVIS_SELECTED;
  state.selection = item;
  if (TreeModel::Item* now = state.model.Find(item)) now->state |= TVIS_SELECTED;
  // itemOld was described before the change, so its TVIS_SELECTED bit is cleared to show the
  // parent the item's new state.
  change.itemOld.state &= ~TVIS_SELECTED;
  change.itemNew = Describe(state, item);
  NotifyParent(window, change.hdr, TVN_SELCHANGEDW);
  Redraw(window, state);
  return true;
}

// Scrolls only as far as needed. With 5 rows, top 0 and index 7, the top becomes 3. Items hidden
// under collapsed parents are left alone, and their parents are not opened.
void EnsureVisible(HWND window, TreeState& state, HTREEITEM item) {
  const std::vector<HTREEITEM> visible = state.model.VisibleItems();
  const auto at = std::find(visible.begin(), visible.end(), item);
  if (at == visible.end()) return;
  const int index = static_cast<int>(at - visible.begin());
  const int rows = Measure(window, state).rows;
  if (index < state.topIndex) state.topIndex = index;
  if (index >= state.topIndex + rows) state.topIndex = index - rows + 1;
  ClampScroll(window, state);
  Redraw(window, state);
}

void Delete(HWND window, TreeState& state, HTREEITEM item) {
  // TVI_ROOT and null both mean every item, gathered root by root.
  const std::vector<HTREEITEM> doomed = item == TVI_ROOT || item == nullptr ? [&] {
    std::vector<HTREEITEM> all;
    for (HTREEITEM root : std::vector<HTREEITEM>(state.model.roots())) {
      const auto below = state.model.Subtree(root);
      all.insert(all.end(), below.begin(), below.end());
    }
    return all;
  }() : state.model.Subtree(item);
  // Subtree order is deepest first, so each item is reported while it is still in the model and
  // erased only after its children. A deleted selection is cleared without any TVN_SELCHANGING
  // notifications.
  for (HTREEITEM gone : doomed) {
    NMTREEVIEWW deleted;
    deleted.itemOld = Describe(state, gone);
    NotifyParent(window, deleted.hdr, TVN_DELETEITEMW);
    if (gone == state.selection) state.selection = nullptr;
    state.model.Erase(gone);
  }
  ClampScroll(window, state);
  Redraw(window, state);
}

// Colours only the pixels where x + y is even, which gives a dotted line along a row or column.
void DrawDots(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  for (int x = x1; x <= x2; ++x) {
    for (int y = y1; y <= y2; ++y) {
      if ((x + y) % 2 == 0) dc->SetPixel(x, y, color);
    }
  }
}

void Paint(HWND window, TreeState& state) {
  // Validating the window ends the pending paint while redraw is off, so the view is not asked to
  // paint again until it is invalidated.
  if (!state.redraw) {
    ValidateRect(window, nullptr);
    return;
  }
  const DWORD style = StyleOf(window);
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    const TreeGeometry geometry = Measure(window, state);
    const int scale = geometry.scale;
    dc->FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    const std::vector<HTREEITEM> visible = state.model.VisibleItems();
    dc->SaveDC();
    // Clipping keeps rows off the scroll bar and the border. RestoreDC below lifts the clip before
    // those are drawn.
    dc->IntersectClipRect(geometry.content.left, geometry.content.top, geometry.content.right, geometry.content.bottom);
    // One row past the whole rows is drawn to fill a partly shown row at the bottom.
    const int last = std::min(static_cast<int>(visible.size()), state.topIndex + geometry.rows + 1);
    for (int index = state.topIndex; index < last; ++index) {
      const HTREEITEM item = visible[static_cast<std::size_t>(index)];
      const TreeModel::Item& data = *state.model.Find(item);
      const ItemParts parts = PartsOf(window, state, geometry, item, index);
      const int columns = IndentColumns(window, state, item);
      // lineX is the centre of the item's last indent column, the same x as its button centre.
      const int lineX = geometry.content.left + columns * geometry.indent - geometry.indent / 2;
      const int middle = parts.row.top + geometry.rowHeight / 2;
      if ((style & TVS_HASLINES) != 0 && columns > 0) {
        const COLORREF line = GetSysColor(COLOR_BTNSHADOW);
        DrawDots(dc, lineX, middle, lineX + geometry.indent / 2, middle, line);
        const bool hasNext = state.model.Sibling(item, 1) != nullptr;
        // A line comes down from above when there is something above to connect to: a parent or a
        // previous sibling. It continues below only toward a next sibling.
        const bool hasAbove = data.parent != nullptr || state.model.Sibling(item, -1) != nullptr;
        DrawDots(dc, lineX, hasAbove ? parts.row.top : middle, lineX, hasNext ? parts.row.bottom : middle, line);
        // Ancestors with later siblings carry their line on through this row.
        int ancestorX = lineX - geometry.indent;
        // Each step moves one column left and one ancestor up.
        for (HTREEITEM up = data.parent; up && ancestorX >= geometry.content.left; ancestorX -= geometry.indent) {
          if (state.model.Sibling(up, 1)) DrawDots(dc, ancestorX, parts.row.top, ancestorX, parts.row.bottom, line);
          up = state.model.Find(up)->parent;
        }
      }
      if (!IsRectEmpty(parts.button)) {
        dc->FillSolidRect(parts.button, GetSysColor(COLOR_WINDOW));
        DrawFrame(dc, parts.button, GetSysColor(COLOR_BTNSHADOW), scale);
        const int centreX = (parts.button.left + parts.button.right) / 2;
        const int centreY = (parts.button.top + parts.button.bottom) / 2;
        // At scale 1 the 9-pixel button gives an arm of 2, so the minus is 5 pixels wide. The
        // vertical stroke making a plus is added only while the item is collapsed.
        const int arm = RectWidth(parts.button) / 2 - 2 * scale;
        dc->FillSolidRect({centreX - arm, centreY, centreX + arm + 1, centreY + scale}, GetSysColor(COLOR_WINDOWTEXT));
        if ((data.state & TVIS_EXPANDED) == 0) {
          dc->FillSolidRect({centreX, centreY - arm, centreX + scale, centreY + arm + 1}, GetSysColor(COLOR_WINDOWTEXT));
        }
      }
      const bool selected = item == state.selection;
      if (!IsRectEmpty(parts.image)) {
        ImageList_Draw(state.images, selected ? data.selectedImage : data.image, dc, parts.image.left, parts.image.top,
                       ILD_NORMAL);
      }
      // The selection is highlighted in focus colours. Without focus it is shown in the
      // button-face colour, and only with TVS_SHOWSELALWAYS.
      const bool highlighted = selected && (state.focused || (style & TVS_SHOWSELALWAYS) != 0);
      if (highlighted) dc->FillSolidRect(parts.text, GetSysColor(state.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      RECT text = parts.text;
      text.left += 2 * scale;
      DrawLabel(dc, data.text, text, state.font.get(),
                highlighted && state.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->RestoreDC(-1);
    DrawScrollBar(dc, geometry.bar, true, state.topIndex, geometry.rows, static_cast<int>(visible.size()), scale);
    if ((style & WS_BORDER) != 0) DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), 1);
  });
}

// Leaves hItem null and flags as TVHT_NOWHERE for points outside the content or below the last
// item.
HTREEITEM HitTest(HWND window, const TreeState& state, TVHITTESTINFO& info) {
  const TreeGeometry geometry = Measure(window, state);
  info.hItem = nullptr;
  info.flags = TVHT_NOWHERE;
  if (!PtInRect(geometry.content, info.pt)) return nullptr;
  const std::vector<HTREEITEM> visible = state.model.VisibleItems();
  const int index = state.topIndex + (info.pt.y - geometry.content.top) / geometry.rowHeight;
  if (index >= static_cast<int>(visible.size())) return nullptr;
  const HTREEITEM item = visible[static_cast<std::size_t>(index)];
  const ItemParts parts = PartsOf(window, state, geometry, item, index);
  info.hItem = item;
  // The parts are checked in order: button, image, label. Anything else left of the label is
  // indent, and anything right of it is TVHT_ONITEMRIGHT.
  if (PtInRect(parts.button, info.pt)) {
    info.flags = TVHT_ONITEMBUTTON;
  } else if (PtInRect(parts.image, info.pt)) {
    info.flags = TVHT_ONITEMICON;
  } else if (info.pt.x >= parts.text.left && info.pt.x < parts.text.right) {
    info.flags = TVHT_ONITEMLABEL;
  } else {
    info.flags = info.pt.x < parts.text.left ? TVHT_ONITEMINDENT : TVHT_ONITEMRIGHT;
  }
  return item;
}

// Taking focus first means the tap is painted with focus highlighting.
void Tap(HWND window, TreeState& state, POINT point, bool doubleTap) {
  if (GetFocus() != window) SetFocus(window);
  const TreeGeometry geometry = Measure(window, state);
  if (PtInRect(geometry.bar, point)) {
    const int bar = kScrollBarWidth * geometry.scale;
    // Taps within one bar width of either end step one row. Elsewhere the view pages by a whole
    // screen toward the half that was tapped. For example, with the bar from 0 to 100 at scale 1,
    // y 10 steps up, y 90 steps down and y 30 pages up.
    const int step = point.y < geometry.bar.top + bar ? -1 : point.y >= geometry.bar.bottom - bar ? 1 : 0;
    state.topIndex += step != 0 ? step : (point.y < (geometry.bar.top + geometry.bar.bottom) / 2 ? -geometry.rows : geometry.rows);
    ClampScroll(window, state);
    Redraw(window, state);
    return;
  }
  TVHITTESTINFO hit;
  hit.pt = point;
  const HTREEITEM item = HitTest(window, state, hit);
  NMHDR click;
  // NM_CLICK goes out for every tap on the content, even one that hits no item.
  NotifyParent(window, click, NM_CLICK);
  if (!item) return;
  // A button tap toggles the item without selecting it.
  if (hit.flags == TVHT_ONITEMBUTTON) {
    Expand(window, state, item, TVE_TOGGLE);
    return;
  }
  Select(window, state, item, TVC_BYMOUSE);
  if (doubleTap) Expand(window, state, item, TVE_TOGGLE);
}

void Key(HWND window, TreeState& state, UINT key) {
  const std::vector<HTREEITEM> visible = state.model.VisibleItems();
  if (visible.empty()) return;
  const auto at = std::find(visible.begin(), visible.end(), state.selection);
  // With no visible selection, index is -1, so both down and up pick the first visible item. At
  // the last item, down re-selects it, and EnsureVisible still runs.
  const int index = at == visible.end() ? -1 : static_cast<int>(at - visible.begin());
  HTREEITEM target = nullptr;
  if (key == VK_DOWN) target = visible[static_cast<std::size_t>(std::min(index + 1, static_cast<int>(visible.size()) - 1))];
  if (key == VK_UP) target = visible[static_cast<std::size_t>(std::max(index - 1, 0))];
  if (key == VK_RIGHT && state.selection) Expand(window, state, state.selection, TVE_EXPAND);
  // Left first tries to collapse. Only when the item was already closed does the selection move to
  // the parent, and a top-level item has no parent to move to.
  if (key == VK_LEFT && state.selection && !Expand(window, state, state.selection, TVE_COLLAPSE)) {
    target = state.model.Find(state.selection)->parent;
  }
  if (target && Select(window, state, target, TVC_BYKEYBOARD)) EnsureVisible(window, state, target);
}

LRESULT CopyOut(const TreeState& state, TVITEMW& item) {
  const TreeModel::Item* data = state.model.Find(item.hItem);
  if (!data) return FALSE;
  if ((item.mask & TVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
    // Text is cut to fit with its terminator. For example, cchTextMax 4 and "folder" give "fol".
    const std::size_t count = std::min(data->text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::copy_n(data->text.begin(), count, item.pszText);
    item.pszText[count] = 0;
  }
  if ((item.mask & TVIF_IMAGE) != 0) item.iImage = data->image;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) item.iSelectedImage = data->selectedImage;
  // Real children always report 1. Otherwise the stored mark is returned.
  if ((item.mask & TVIF_CHILDREN) != 0) item.cChildren = data->children.empty() ? data->childrenMark : 1;
  // A zero stateMask returns every state bit.
  if ((item.mask & TVIF_STATE) != 0) item.state = data->state & (item.stateMask != 0 ? item.stateMask : 0xFFFFFFFF);
  if ((item.mask & TVIF_PARAM) != 0) item.lParam = data->param;
  return TRUE;
}

LRESULT CopyIn(HWND window, TreeState& state, const TVITEMW& item) {
  TreeModel::Item* data = state.model.Find(item.hItem);
  if (!data) return FALSE;
  // A null text pointer stores an empty text.
  if ((item.mask & TVIF_TEXT) != 0) data->text = item.pszText != nullptr ? item.pszText : u"";
  if ((item.mask & TVIF_IMAGE) != 0) data->image = item.iImage;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) data->selectedImage = item.iSelectedImage;
  if ((item.mask & TVIF_CHILDREN) != 0) data->childrenMark = item.cChildren;
  if ((item.mask & TVIF_PARAM) != 0) data->param = item.lParam;
  if ((item.mask & TVIF_STATE) != 0) {
    const UINT kept = TVIS_SELECTED;  // selection changes only through TVM_SELECTITEM
    // Bits named in stateMask are replaced, and the rest are kept, except that TVIS_SELECTED is
    // always kept. For example, a stored state 0x22 with mask 0x32 and state 0x10 gives 0x12. Bits
    // set here do not notify the parent or re-clamp the scroll position.
    data->state = (data->state & (~item.stateMask | kept)) | (item.state & item.stateMask & ~kept);
  }
  Redraw(window, state);
  return TRUE;
}

HTREEITEM NextItem(const TreeState& state, HTREEITEM item, UINT code) {
  const TreeModel::Item* data = state.model.Find(item);
  // The visible list is built only for the three visible codes, which are the only ones that need
  // it.
  const std::vector<HTREEITEM> visible = code >= TVGN_FIRSTVISIBLE && code <= TVGN_PREVIOUSVISIBLE
                                             ? state.model.VisibleItems()
                                             : std::vector<HTREEITEM>();
  const auto at = std::find(visible.begin(), visible.end(), item);
  switch (code) {
    case TVGN_ROOT:
      return state.model.roots().empty() ? nullptr : state.model.roots().front();
    case TVGN_NEXT:
      return state.model.Sibling(item, 1);
    case TVGN_PREVIOUS:
      return state.model.Sibling(item, -1);
    case TVGN_PARENT:
      return data ? data->parent : nullptr;
    case TVGN_CHILD:
      // Asking for the child of null or TVI_ROOT gives the first top-level item.
      if (item == nullptr || item == TVI_ROOT) return NextItem(state, nullptr, TVGN_ROOT);
      return data && !data->children.empty() ? data->children.front() : nullptr;
    case TVGN_FIRSTVISIBLE:
      return state.topIndex < static_cast<int>(visible.size()) ? visible[static_cast<std::size_t>(state.topIndex)] : nullptr;
    case TVGN_NEXTVISIBLE:
      return at != visible.end() && at + 1 != visible.end() ? *(at + 1) : nullptr;
    case TVGN_PREVIOUSVISIBLE:
      return at != visible.end() && at != visible.begin() ? *(at - 1) : nullptr;
    case TVGN_CARET:
      return state.selection;
    default:
      return nullptr;
  }
}

// The innermost handler for item messages. Anything it does not know goes to DefWindowProcW.
LRESULT HandleItems(HWND window, TreeState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_INSERTITEMW: {
      if (lParam == 0) return 0;
      const HTREEITEM item = state.model.Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
      Redraw(window, state);
      return reinterpret_cast<LRESULT>(item);
    }
    case TVM_DELETEITEM:
      // lParam 0 and TVI_ROOT both clear the whole tree. Any other handle must exist, or nothing
      // is deleted.
      if (lParam != 0 && ItemParam(lParam) != TVI_ROOT && !state.model.Find(ItemParam(lParam))) return FALSE;
      Delete(window, state, ItemParam(lParam));
      return TRUE;
    case TVM_EXPAND:
      return Expand(window, state, ItemParam(lParam), static_cast<UINT>(wParam)) ? TRUE : FALSE;
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(NextItem(state, ItemParam(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM:
      if (wParam != TVGN_CARET) return FALSE;
      if (!Select(window, state, ItemParam(lParam), TVC_UNKNOWN)) return FALSE;
      // A null lParam clears the selection without scrolling.
      if (ItemParam(lParam)) EnsureVisible(window, state, ItemParam(lParam));
      return TRUE;
    case TVM_GETITEMW:
      return lParam != 0 ? CopyOut(state, *reinterpret_cast<TVITEMW*>(lParam)) : FALSE;
    case TVM_SETITEMW:
      return lParam != 0 ? CopyIn(window, state, *reinterpret_cast<const TVITEMW*>(lParam)) : FALSE;
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(state.model.count());
    case TVM_ENSUREVISIBLE:
      EnsureVisible(window, state, ItemParam(lParam));
      return TRUE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT HandleView(HWND window, TreeState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_SETIMAGELIST: {
      // Only the normal image list is held. Other lists are refused with 0.
      if (wParam != TVSIL_NORMAL) return 0;
      const HIMAGELIST previous = state.images;
      state.images = reinterpret_cast<HIMAGELIST>(lParam);
      Redraw(window, state);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETIMAGELIST:
      return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(state.images) : 0;
    case TVM_GETINDENT:
      return Measure(window, state).indent;
    case TVM_SETINDENT:
      // The stored value is used only when positive. Measure falls back to 16 * scale otherwise,
      // and TVM_GETINDENT reports that effective value.
      state.indent = static_cast<int>(static_cast<LPARAM>(wParam));
      Redraw(window, state);
      return 0;
    case TVM_GETVISIBLECOUNT:
      return Measure(window, state).rows;
    case TVM_HITTEST:
      return lParam != 0 ? reinterpret_cast<LRESULT>(HitTest(window, state, *reinterpret_cast<TVHITTESTINFO*>(lParam))) : 0;
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return FALSE;
      HTREEITEM item;
      // On input the RECT carries the item handle in its first bytes, and it is overwritten with
      // the answer.
      std::memcpy(&item, rect, sizeof item);
      const std::vector<HTREEITEM> visible = state.model.VisibleItems();
      const auto at = std::find(visible.begin(), visible.end(), item);
      if (at == visible.end()) return FALSE;
      const ItemParts parts = PartsOf(window, state, Measure(window, state), item, static_cast<int>(at - visible.begin()));
      *rect = wParam != 0 ? parts.text : parts.row;
      return TRUE;
    }
    default:
      return HandleItems(window, state, message, wParam, lParam);
  }
}

// The outermost handler, for window messages. Unknown messages go on to HandleView and then
// HandleItems, in that order.
LRESULT Handle(HWND window, TreeState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client itself, so background erasing is skipped.
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return state.font.Handle(window, message, wParam, lParam);
    case WM_SETREDRAW:
      state.redraw = wParam != 0;
      // Changes made while redraw was off may have left topIndex out of range, so it is clamped
      // before the full repaint.
      if (state.redraw) {
        ClampScroll(window, state);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_SIZE:
      ClampScroll(window, state);
      Redraw(window, state);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Tap(window, state, PointOf(lParam), message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_KEYDOWN:
      Key(window, state, static_cast<UINT>(wParam));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      state.focused = message == WM_SETFOCUS;
      NMHDR focus;
      NotifyParent(window, focus, state.focused ? NM_SETFOCUS : NM_KILLFOCUS);
      Redraw(window, state);
      return 0;
    }
    case WM_DESTROY:
      // Clearing the tree on destroy sends the parent a TVN_DELETEITEMW for every remaining item.
      Delete(window, state, TVI_ROOT);
      return 0;
    case WM_GETDLGCODE:
      // Asks a dialog to pass arrow keys to the tree so Key receives them.
      return DLGC_WANTARROWS;
    default:
      return HandleView(window, state, message, wParam, lParam);
  }
}

}  // namespace

LRESULT TreeViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<TreeState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
