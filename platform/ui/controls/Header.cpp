// The header control: a row of column titles. With HDS_BUTTONS each title is a button that is
// pressed while the stylus is down on it and tells the parent HDN_ITEMCLICKW when the stylus goes
// up on it.
#include <algorithm>
#include <vector>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/ListView.h"

namespace platform::controls {

namespace {

// One column title. `width` is never negative because ApplyItem clamps it, and the low two bits of
// `format` pick the alignment.
struct HeaderItem {
  std::u16string text;
  int width = 0;
  int format = HDF_LEFT;
  LPARAM param = 0;
};

struct HeaderState {
  ControlFont font;
  std::vector<HeaderItem> items;
  // Index of the title held down while the stylus is captured, -1 when none; Paint shades it.
  int pressed = -1;
};

bool HasButtons(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & HDS_BUTTONS) != 0; }

// Titles sit side by side from x 0, so an item's left is the sum of the earlier widths. Widths 50,
// 80 and 60 put item 2 at 130..190, over the full client height. Callers pass an index within
// items.
RECT ItemRect(HWND window, const HeaderState& state, int index) {
  int left = 0;
  for (int i = 0; i < index; ++i) left += state.items[static_cast<std::size_t>(i)].width;
  return {left, 0, left + state.items[static_cast<std::size_t>(index)].width, ClientHeight(window)};
}

// Each title is tested in turn, so a point right of the last title, or on a header with no titles,
// gives -1.
int ItemAt(HWND window, const HeaderState& state, POINT point) {
  for (int index = 0; index < static_cast<int>(state.items.size()); ++index) {
    if (PtInRect(ItemRect(window, state, index), point)) return index;
  }
  return -1;
}

void Paint(HWND window, const HeaderState& state) {
  const int scale = ControlScale();
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    for (int index = 0; index < static_cast<int>(state.items.size()); ++index) {
      const HeaderItem& item = state.items[static_cast<std::size_t>(index)];
      const RECT rect = ItemRect(window, state, index);
      if (index == state.pressed) dc->FillSolidRect(rect, GetSysColor(COLOR_BTNSHADOW));
      // A light edge at the left and a dark one at the right make each title a button.
      dc->FillSolidRect({rect.left, rect.top, rect.left + scale, rect.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
      dc->FillSolidRect({rect.right - scale, rect.top, rect.right, rect.bottom}, GetSysColor(COLOR_BTNSHADOW));
      // The label is inset 4 scale units on each side, and DT_END_ELLIPSIS shortens a title wider
      // than its column.
      RECT label{rect.left + 4 * scale, rect.top, rect.right - 4 * scale, rect.bottom};
      std::uint32_t format = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
      if ((item.format & 0x3) == HDF_RIGHT) format |= DT_RIGHT;
      if ((item.format & 0x3) == HDF_CENTER) format |= DT_CENTER;
      DrawLabel(dc, item.text, label, state.font.get(), GetSysColor(COLOR_BTNTEXT), format);
    }
    dc->FillSolidRect({client.left, client.bottom - scale, client.right, client.bottom}, GetSysColor(COLOR_BTNSHADOW));
  });
}

void ApplyItem(HeaderItem& item, const HDITEMW& description) {
  // Only the fields named in `mask` change; a null text becomes empty and a negative width becomes
  // 0.
  if ((description.mask & HDI_TEXT) != 0) item.text = description.pszText != nullptr ? description.pszText : u"";
  if ((description.mask & HDI_WIDTH) != 0) item.width = std::max(0, description.cxy);
  if ((description.mask & HDI_FORMAT) != 0) item.format = description.fmt;
  if ((description.mask & HDI_LPARAM) != 0) item.param = description.lParam;
}

void CopyItem(const HeaderItem& item, HDITEMW& description) {
  if ((description.mask & HDI_WIDTH) != 0) description.cxy = item.width;
  if ((description.mask & HDI_FORMAT) != 0) description.fmt = item.format;
  if ((description.mask & HDI_LPARAM) != 0) description.lParam = item.param;
  // Text is copied only into a buffer with room, cut to cchTextMax - 1 characters and terminated:
  // with cchTextMax 4, "Name" comes back as "Nam".
  if ((description.mask & HDI_TEXT) != 0 && description.pszText != nullptr && description.cchTextMax > 0) {
    const std::size_t count = std::min(item.text.size(), static_cast<std::size_t>(description.cchTextMax - 1));
    std::copy_n(item.text.begin(), count, description.pszText);
    description.pszText[count] = 0;
  }
}

LRESULT Handle(HWND window, HeaderState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  // Item messages carry the index in wParam. Going through LPARAM makes an all-ones wParam read as
  // -1, which `valid` then refuses.
  const int index = static_cast<int>(static_cast<LPARAM>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(state.items.size());
  switch (message) {
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased; Paint fills the whole client itself.
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return state.font.Handle(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!HasButtons(window)) return 0;
      state.pressed = ItemAt(window, state, PointOf(lParam));
      // The stylus is captured only when it lands on a title, so WM_LBUTTONUP acts only for a
      // press that started on one.
      if (state.pressed >= 0) SetCapture(window);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != window) return 0;
      const int pressed = state.pressed;  // releasing the capture forgets it
      ReleaseCapture();
      state.pressed = -1;
      InvalidateRect(window, nullptr, FALSE);
      // The click counts only when the stylus comes up on the same title it went down on; sliding
      // off cancels it.
      if (pressed >= 0 && ItemAt(window, state, PointOf(lParam)) == pressed) {
        NMHEADERW click;
        click.iItem = pressed;
        NotifyParent(window, click.hdr, HDN_ITEMCLICKW);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture any other way un-presses the title without a notification.
      if (state.pressed >= 0) {
        state.pressed = -1;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case HDM_GETITEMCOUNT:
      return static_cast<LRESULT>(state.items.size());
    case HDM_INSERTITEMW: {
      // A missing description fails with -1, which is never a valid position.
      if (lParam == 0) return -1;
      HeaderItem item;
      ApplyItem(item, *reinterpret_cast<const HDITEMW*>(lParam));
      // An index past the end appends and a negative one prepends: 99 with 3 items inserts at 3,
      // and that position is returned.
      const int position = std::clamp(index, 0, static_cast<int>(state.items.size()));
      state.items.insert(state.items.begin() + position, std::move(item));
      InvalidateRect(window, nullptr, FALSE);
      return position;
    }
    case HDM_DELETEITEM:
      if (!valid) return FALSE;
      state.items.erase(state.items.begin() + index);
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    case HDM_GETITEMW:
      // Both a valid index and a non-null lParam are needed; otherwise FALSE is returned and the
      // description is left untouched.
      if (!valid || lParam == 0) return FALSE;
      CopyItem(state.items[static_cast<std::size_t>(index)], *reinterpret_cast<HDITEMW*>(lParam));
      return TRUE;
    case HDM_SETITEMW:
      if (!valid || lParam == 0) return FALSE;
      ApplyItem(state.items[static_cast<std::size_t>(index)], *reinterpret_cast<const HDITEMW*>(lParam));
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    case HDM_GETITEMRECT:
      // The rectangle is in client coordinates, as ItemRect computes it.
      if (!valid || lParam == 0) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(window, state, index);
      return TRUE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT HeaderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<HeaderState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
