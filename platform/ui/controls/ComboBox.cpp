// The drop-down list: a box showing the selected entry with an arrow button; a tap opens the
// popup list to pick from. The up and down keys step the selection. A change the user makes is
// told with CBN_SELCHANGE; one made with CB_SETCURSEL is not.
#include <algorithm>

#include "platform/ui/controls/ComboBoxItems.h"
#include "platform/ui/controls/ComboPopup.h"
#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/UpDown.h"

namespace platform::controls {

namespace {

// Open sets popup and Closed clears it. While it is set, the arrow button is shaded and the
// selected entry is not highlighted.
struct ComboState {
  ControlFont font;
  ComboBoxItems items;
  HWND popup;
  bool focused = false;
};

bool Sorted(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & CBS_SORT) != 0; }

void Paint(HWND window, const ComboState& state) {
  const int scale = ControlScale();
  const bool enabled = IsWindowEnabled(window) != 0;
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    dc->FillSolidRect(client, enabled ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    // The arrow button is kUpDownWidth units wide, but never wider than the box.
    const int buttonWidth = std::min(RectWidth(client), kUpDownWidth * scale);
    const RECT button{client.right - buttonWidth, client.top, client.right, client.bottom};
    dc->FillSolidRect(button, state.popup ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNFACE));
    dc->FillSolidRect({button.left, client.top, button.left + scale, client.bottom}, GetSysColor(COLOR_WINDOWFRAME));
    DrawArrow(dc, button, ArrowDirection::Down, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
    RECT label{client.left + 3 * scale, client.top + 2 * scale, button.left - 2 * scale, client.bottom - 2 * scale};
    // With no selection (-1), At answers null and the label area stays blank.
    if (const auto* item = state.items.At(state.items.selection())) {
      if (state.focused && !state.popup) {
        dc->FillSolidRect(label, GetSysColor(COLOR_HIGHLIGHT));
      }
      RECT text = label;
      text.left += scale;
      DrawLabel(dc, item->text, text, state.font.get(),
                !enabled                          ? GetSysColor(COLOR_GRAYTEXT)
                : state.focused && !state.popup ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                  : GetSysColor(COLOR_WINDOWTEXT),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), scale);
  });
}

// A selection the user made: redrawn and told to the parent when it changed.
void ChooseByUser(HWND window, ComboState& state, int index) {
  // An index out of range, or one equal to the current selection, changes nothing and sends no
  // CBN_SELCHANGE. This is what stops stepping past either end.
  if (!state.items.At(index) || index == state.items.selection()) return;
  state.items.Select(index);
  InvalidateRect(window, nullptr, FALSE);
  NotifyCommand(window, CBN_SELCHANGE);
}

void Open(HWND window, ComboState& state) {
  // A second open while the list is up is ignored. The parent hears CBN_DROPDOWN before the popup
  // exists.
  if (state.popup) return;
  NotifyCommand(window, CBN_DROPDOWN);
  state.popup = OpenComboPopup(window, state.font.get());
  InvalidateRect(window, nullptr, FALSE);
}

void Closed(HWND window, ComboState& state, int chosen) {
  // The popup is forgotten first so the repaint shows the list closed. A chosen index gives
  // CBN_SELCHANGE if it differs, then CBN_SELENDOK. A negative one gives CBN_SELENDCANCEL, and
  // CBN_CLOSEUP comes last in both cases.
  state.popup = HWND();
  InvalidateRect(window, nullptr, FALSE);
  if (chosen >= 0) {
    ChooseByUser(window, state, chosen);
    NotifyCommand(window, CBN_SELENDOK);
  } else {
    NotifyCommand(window, CBN_SELENDCANCEL);
  }
  NotifyCommand(window, CBN_CLOSEUP);
}

// Answers the entry's length in characters without the terminator, or CB_ERR for a bad index. With
// a buffer it also copies the text and a terminating zero, so the buffer must hold length + 1
// characters.
LRESULT CopyEntry(const ComboState& state, WPARAM index, char16_t* buffer) {
  const auto* item = state.items.At(static_cast<int>(static_cast<LPARAM>(index)));
  if (!item) return CB_ERR;
  if (buffer != nullptr) {
    std::copy(item->text.begin(), item->text.end(), buffer);
    buffer[item->text.size()] = 0;
  }
  return static_cast<LRESULT>(item->text.size());
}

// A null text pointer is taken as the empty string.
const char16_t* TextParam(LPARAM lParam) { return lParam != 0 ? reinterpret_cast<const char16_t*>(lParam) : u""; }
// Casting through LPARAM keeps a wParam of -1 as -1 rather than a huge unsigned value.
int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<LPARAM>(wParam)); }

LRESULT HandleList(HWND window, ComboState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      // CB_ADDSTRING appends and is the only message that follows CBS_SORT. CB_INSERTSTRING puts
      // the entry at its index even in a sorted list.
      const int index = message == CB_ADDSTRING ? -1 : IndexParam(wParam);
      const int added = state.items.Insert(TextParam(lParam), index, message == CB_ADDSTRING && Sorted(window));
      InvalidateRect(window, nullptr, FALSE);
      return added;
    }
    case CB_DELETESTRING: {
      const int left = state.items.Remove(IndexParam(wParam));
      InvalidateRect(window, nullptr, FALSE);
      // Remove answers -1 for a bad index, which becomes CB_ERR; otherwise it answers the count
      // left.
      return left < 0 ? CB_ERR : left;
    }
    case CB_RESETCONTENT:
      state.items.Clear();
      InvalidateRect(window, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return state.items.count();
    case CB_GETCURSEL:
      return state.items.selection();
    case CB_SETCURSEL: {
      // An index of -1 or out of range clears the selection and answers CB_ERR. No CBN_SELCHANGE
      // is sent either way.
      const bool selected = state.items.Select(IndexParam(wParam));
      InvalidateRect(window, nullptr, FALSE);
      return selected ? state.items.selection() : CB_ERR;
    }
    case CB_GETLBTEXT:
      return CopyEntry(state, wParam, reinterpret_cast<char16_t*>(lParam));
    case CB_GETLBTEXTLEN:
      return CopyEntry(state, wParam, nullptr);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      // wParam is the index to search after, with -1 meaning from the top.
      return state.items.Find(TextParam(lParam), IndexParam(wParam), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      // This uses the same prefix match as CB_FINDSTRING. A miss leaves the selection as it was,
      // and a hit sends no notification.
      const int found = state.items.Find(TextParam(lParam), IndexParam(wParam), false);
      if (found < 0) return CB_ERR;
      state.items.Select(found);
      InvalidateRect(window, nullptr, FALSE);
      return found;
    }
    case CB_GETITEMDATA: {
      const auto* item = state.items.At(IndexParam(wParam));
      return item ? item->data : CB_ERR;
    }
    case CB_SETITEMDATA: {
      auto* item = state.items.At(IndexParam(wParam));
      if (!item) return CB_ERR;
      item->data = lParam;
      return CB_OKAY;
    }
    case CB_SHOWDROPDOWN:
      if (wParam != 0) {
        Open(window, state);
      } else if (state.popup) {
        // Closing is asked of the popup as if Escape were pressed. state.popup is cleared only
        // when kPopupClosed arrives.
        SendMessageW(state.popup, WM_KEYDOWN, VK_ESCAPE, 0);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return state.popup ? TRUE : FALSE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT Handle(HWND window, ComboState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return state.font.Handle(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != window) SetFocus(window);
      Open(window, state);
      return 0;
    case kPopupClosed:
      // wParam carries the chosen index, or a negative one when the list closed without a choice.
      Closed(window, state, static_cast<int>(static_cast<LPARAM>(wParam)));
      return 0;
    case WM_KEYDOWN:
      // Down from no selection picks entry 0. At the last entry the index equals count, and
      // ChooseByUser ignores it. Up stops at entry 0 and does nothing without a selection.
      if (wParam == VK_DOWN) ChooseByUser(window, state, state.items.selection() + 1);
      if (wParam == VK_UP && state.items.selection() > 0) ChooseByUser(window, state, state.items.selection() - 1);
      if (wParam == VK_RETURN || wParam == VK_SPACE) Open(window, state);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      state.focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      NotifyCommand(window, state.focused ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      // The popup does not outlive its box.
      if (state.popup) DestroyWindow(state.popup);
      return 0;
    case WM_GETDLGCODE:
      // Arrow keys come to the box instead of moving the dialog focus.
      return DLGC_WANTARROWS;
    default:
      // Everything else, including the CB_ list messages, goes to HandleList, which passes unknown
      // messages to DefWindowProcW.
      return HandleList(window, state, message, wParam, lParam);
  }
}

}  // namespace

LRESULT ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<ComboState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
