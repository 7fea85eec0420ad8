// Static text: one or more lines in the control's font on the parent's background colour
// (WM_CTLCOLORSTATIC may answer a brush), left, centred or right.
#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/StandardControls.h"

namespace platform::controls {

namespace {

// The font is the only state a static keeps; its text and style are read from the window on each
// paint.
struct StaticState {
  ControlFont font;
};

// The background asked of the parent; white when it gives none.
COLORREF BackgroundOf(HWND window, HDC dc) {
  const HWND parent = GetParent(window);
  if (!parent) return GetSysColor(COLOR_WINDOW);
  // The parent's reply is read as a pointer to a brush, and a null reply or null brush falls back
  // to the system window colour.
  const auto* brush = reinterpret_cast<const HBRUSH*>(
      SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), window.ToParam()));
  return brush != nullptr && *brush ? (*brush)->color() : GetSysColor(COLOR_WINDOW);
}

void Paint(HWND window, StaticState& state) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const std::u16string text = WindowText(window);
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    dc->SetTextColor(GetSysColor((style & WS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    dc->FillSolidRect(client, BackgroundOf(window, dc));
    std::uint32_t format = DT_WORDBREAK;
    // The low two style bits choose centred or right alignment; otherwise the text is left-aligned
    // and wraps at words.
    if ((style & 0x3) == SS_CENTER) format |= DT_CENTER;
    if ((style & 0x3) == SS_RIGHT) format |= DT_RIGHT;
    // SS_CENTERIMAGE drops word wrapping and draws one vertically centred line.
    if ((style & SS_CENTERIMAGE) != 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
    // The colour set above is read back from the DC.
    DrawLabel(dc, text, client, state.font.get(), dc->GetTextColor(), format);
  });
}

}  // namespace

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<StaticState>(window, message, wParam, lParam,
                                     [](HWND self, StaticState& state, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    switch (msg) {
      case WM_PAINT:
        Paint(self, state);
        return 0;
      case WM_ERASEBKGND:
        // Erasing is skipped because Paint fills the whole client.
        return 1;
      case WM_SETTEXT: {
        // The default procedure stores the text first, then the control repaints without erasing.
        const LRESULT result = DefWindowProcW(self, msg, wp, lp);
        InvalidateRect(self, nullptr, FALSE);
        return result;
      }
      case WM_SETFONT:
      case WM_GETFONT:
        return state.font.Handle(self, msg, wp, lp);
      case WM_LBUTTONDOWN:
        // Clicks reach the parent as STN_CLICKED only with SS_NOTIFY.
        if ((GetWindowLongW(self, GWL_STYLE) & SS_NOTIFY) != 0) NotifyCommand(self, STN_CLICKED);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      default:
        return DefWindowProcW(self, msg, wp, lp);
    }
  });
}

}  // namespace platform::controls
