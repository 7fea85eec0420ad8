// Push buttons and check boxes. A button is pressed while the stylus is down on it and clicks
// when the stylus goes up still on it (BN_CLICKED to the parent); sliding off cancels. An
// automatic check box toggles its check before it tells the parent. Return and space click a
// focused button.
#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/StandardControls.h"

namespace platform::controls {

namespace {

struct ButtonState {
  ControlFont font;
  // Only BST_UNCHECKED or BST_CHECKED is ever stored: Click toggles between them, and BM_SETCHECK
  // keeps only the BST_CHECKED bit.
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;  // the stylus is down on the button
  bool focused = false;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
DWORD KindOf(HWND window) { return StyleOf(window) & BS_TYPEMASK; }
// Both kinds draw and report as check boxes; only BS_AUTOCHECKBOX changes its own check on a
// click.
bool IsCheckBox(HWND window) { return KindOf(window) == BS_CHECKBOX || KindOf(window) == BS_AUTOCHECKBOX; }

void Click(HWND window, ButtonState& state) {
  // The check is flipped before BN_CLICKED goes out, so a parent that asks BM_GETCHECK in its
  // handler reads the new value.
  if (KindOf(window) == BS_AUTOCHECKBOX) {
    state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    InvalidateRect(window, nullptr, FALSE);
  }
  NotifyCommand(window, BN_CLICKED);
}

void SetPushed(HWND window, ButtonState& state, bool pushed) {
  // Redraws only on a real change, so stylus moves that stay on or off the button cause no
  // repaint.
  if (state.pushed == pushed) return;
  state.pushed = pushed;
  InvalidateRect(window, nullptr, FALSE);
}

void PaintPushButton(HDC dc, const RECT& client, HWND window, const ButtonState& state, int scale) {
  const bool enabled = IsWindowEnabled(window) != 0;
  const bool isDefault = KindOf(window) == BS_DEFPUSHBUTTON;
  dc->FillSolidRect(client, state.pushed ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNFACE));
  // The default push button gets a frame two scale units thick instead of one. A pushed button
  // shifts its label one unit right and down.
  DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), isDefault ? 2 * scale : scale);
  RECT label = client;
  if (state.pushed) OffsetRect(label, scale, scale);
  DrawLabel(dc, WindowText(window), label, state.font.get(),
            enabled ? GetSysColor(state.pushed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT),
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (state.focused) {
    RECT focus = client;
    InflateRect(focus, -3 * scale, -3 * scale);
    dc->DrawFocusRect(focus);
  }
}

void PaintCheckBox(HDC dc, const RECT& client, HWND window, const ButtonState& state, int scale) {
  const bool enabled = IsWindowEnabled(window) != 0;
  dc->FillSolidRect(client, GetSysColor(COLOR_WINDOW));
  // The box is 13 units square and centred in height. With scale 2 and a client 40 high, side is
  // 26 and top is (40 - 26) / 2 = 7. The label starts 4 units right of the box.
  const int side = 13 * scale;
  const int top = (RectHeight(client) - side) / 2;
  const RECT box{client.left, top, client.left + side, top + side};
  dc->FillSolidRect(box, state.pushed ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
  DrawFrame(dc, box, enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT), scale);
  if (state.check == BST_CHECKED) {
    RECT inner = box;
    InflateRect(inner, -2 * scale, -2 * scale);
    DrawCheckMark(dc, inner, enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT), scale);
  }
  RECT label{box.right + 4 * scale, client.top, client.right, client.bottom};
  DrawLabel(dc, WindowText(window), label, state.font.get(),
            enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (state.focused) {
    SIZE extent;
    dc->GetTextExtentPoint32(WindowText(window), &extent);
    // The focus rectangle wraps the text's measured extent with one unit to spare on each side,
    // cut off at the client's right edge.
    RECT focus{label.left - scale, (RectHeight(client) - extent.cy) / 2 - scale, 0, 0};
    focus.right = std::min(client.right, label.left + extent.cx + scale);
    focus.bottom = focus.top + extent.cy + 2 * scale;
    dc->DrawFocusRect(focus);
  }
}

void PaintOwnerDrawn(HWND window, const ButtonState& state) {
  // The parent does the drawing into the buffered DC through WM_DRAWITEM. Pushed, focused and
  // disabled are passed as ODS_SELECTED, ODS_FOCUS and ODS_DISABLED, and without a parent nothing
  // is sent.
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = (state.pushed ? ODS_SELECTED : 0) | (state.focused ? ODS_FOCUS : 0) |
                     (IsWindowEnabled(window) ? 0 : ODS_DISABLED);
    draw.hwndItem = window;
    draw.hDC = dc;
    draw.rcItem = client;
    if (const HWND parent = GetParent(window)) {
      SendMessageW(parent, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    }
  });
}

void Paint(HWND window, const ButtonState& state) {
  if (KindOf(window) == BS_OWNERDRAW) {
    PaintOwnerDrawn(window, state);
    return;
  }
  const int scale = ControlScale();
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    if (IsCheckBox(window)) {
      PaintCheckBox(dc, client, window, state, scale);
    } else {
      PaintPushButton(dc, client, window, state, scale);
    }
  });
}

LRESULT Handle(HWND window, ButtonState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      // Painting fills the client area itself, so the separate background erase is skipped.
      return 1;
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, FALSE);
      return result;
    }
    case WM_SETFONT:
    case WM_GETFONT:
      return state.font.Handle(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window);
      // Capture keeps move and up messages coming while the stylus is off the button, so the press
      // can be cancelled or resumed.
      SetCapture(window);
      SetPushed(window, state, true);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == window) {
        RECT client;
        GetClientRect(window, &client);
        // Sliding off drops the pushed look, and sliding back restores it.
        SetPushed(window, state, PtInRect(client, PointOf(lParam)));
      }
      return 0;
    case WM_LBUTTONUP: {
      // An up that ends no press started here is ignored.
      if (GetCapture() != window) return 0;
      // This is read before ReleaseCapture, because the WM_CAPTURECHANGED it causes clears pushed.
      const bool wasPushed = state.pushed;
      ReleaseCapture();
      SetPushed(window, state, false);
      RECT client;
      GetClientRect(window, &client);
      if (wasPushed && PtInRect(client, PointOf(lParam))) Click(window, state);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away by anything else ends the press without a click.
      SetPushed(window, state, false);
      return 0;
    case WM_KEYDOWN:
      // A key clicks at once on key down, with no pushed look.
      if (wParam == VK_SPACE || wParam == VK_RETURN) Click(window, state);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      state.focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      if ((StyleOf(window) & BS_NOTIFY) != 0) NotifyCommand(window, state.focused ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case BM_GETCHECK:
      return static_cast<LRESULT>(state.check);
    case BM_SETCHECK:
      // Plain push buttons ignore this message. Any wParam with the BST_CHECKED bit set counts as
      // checked.
      if (IsCheckBox(window) && state.check != (wParam & BST_CHECKED)) {
        state.check = wParam & BST_CHECKED;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case BM_GETSTATE:
      return static_cast<LRESULT>(state.check | (state.pushed ? BST_PUSHED : 0) | (state.focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      SetPushed(window, state, wParam != 0);
      return 0;
    case BM_SETSTYLE:
      SetWindowLongW(window, GWL_STYLE,
                     static_cast<LONG_PTR>((StyleOf(window) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK)));
      if (lParam != 0) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case BM_CLICK:
      Click(window, state);
      return 0;
    case WM_GETDLGCODE:
      if (IsCheckBox(window)) return DLGC_BUTTON;
      // Push buttons tell the dialog whether they are the default one.
      return DLGC_BUTTON | (KindOf(window) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_AUTOMATIONSTATE:
      // Automation reads only the check, never a selection.
      return state.check == BST_CHECKED ? AUTOMATION_CHECKED : 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<ButtonState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
