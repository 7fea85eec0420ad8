// A small program for the automation and display tests: a full-screen window titled
// "Velnor demo" with a header, a check box that toggles when the stylus goes down and up on it
// (sliding off before lifting cancels, as with a push button), a field that collects typed
// characters (Return clears it) and a close box. It follows rotations by filling the new screen.
#include <string>

#include "platform/ui/display/Display.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

using namespace platform;

namespace {

// The ids travel to each child through the HMENU argument of CreateWindowExW and come back through
// GetDlgCtrlID, which is how the single control procedure tells the check box, the field and the
// close box apart.
constexpr int kCheckId = 1;
constexpr int kFieldId = 2;
constexpr int kCloseId = 3;

// Built on the first call and kept in a function-level static, so every label shares one font
// handle for the life of the program; it is never deleted.
HFONT TextFont() {
  static const HFONT font = [] {
    LOGFONT request;
    request.lfHeight = -13;
    request.lfWeight = FW_BOLD;
    request.lfFaceName = u"Tahoma";
    return CreateFontIndirect(request);
  }();
  return font;
}

// A transparent background lets the fill already drawn under the label show around the glyphs. The
// area is copied because DrawText takes a non-const pointer to the box.
void DrawLabel(HDC dc, const RECT& area, const std::u16string& text, COLORREF color) {
  dc->SelectObject(TextFont());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  RECT box = area;
  dc->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Reads into a fixed buffer of 128 characters, the terminator included.
std::u16string TextOf(HWND window) {
  char16_t text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

// Serves all three controls; the id chooses the behaviour. The check box keeps its state in
// GWL_USERDATA: 0 is unchecked and anything else is checked.
LRESULT ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = GetDlgCtrlID(window);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      // The stored value matters only for the check box; the field and the close box always draw
      // grey with black text.
      const bool checked = GetWindowLongW(window, GWL_USERDATA) != 0;
      dc->FillSolidRect(client, id == kCheckId && checked ? RGB(0, 128, 0) : RGB(220, 220, 220));
      dc->FrameRect(client, GetStockBrush(BLACK_BRUSH));
      DrawLabel(dc, client, TextOf(window), id == kCheckId && checked ? RGB(255, 255, 255) : RGB(0, 0, 0));
      EndPaint(window, &paint);
      return 0;
    }
    // Every pressed control takes focus, which is how the field comes to receive WM_CHAR. The
    // check box captures the stylus so the matching button-up reaches it even after sliding off.
    // Close is posted, so WM_CLOSE reaches the parent from the message loop after this handler
    // returns.
    case WM_LBUTTONDOWN:
      SetFocus(window);
      if (id == kCheckId) {
        SetCapture(window);
      } else if (id == kCloseId) {
        PostMessageW(GetParent(window), WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_LBUTTONUP:
      // A toggle needs the press to have started on this box, which the capture shows. The up
      // point is then tested against the client area: on a 200 x 30 box, lifting at (210, 10)
      // falls outside, so nothing changes.
      if (id == kCheckId && GetCapture() == window) {
        ReleaseCapture();
        RECT client;
        GetClientRect(window, &client);
        if (PtInRect(client, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
          SetWindowLongW(window, GWL_USERDATA, GetWindowLongW(window, GWL_USERDATA) == 0 ? 1 : 0);
          InvalidateRect(window, nullptr, TRUE);
        }
      }
      return 0;
    case WM_CHAR:
      if (id == kFieldId) {
        // Return empties the field. Any other character is appended to the current text, and the
        // control is then repainted.
        const std::u16string text = wParam == u'\r' ? std::u16string() : TextOf(window) + static_cast<char16_t>(wParam);
        SetWindowTextW(window, text.c_str());
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    case WM_AUTOMATIONSTATE:
      // Reports the check box's state to the automation tests; other controls and the unchecked
      // box answer 0.
      return id == kCheckId && GetWindowLongW(window, GWL_USERDATA) != 0 ? AUTOMATION_CHECKED : 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The three controls are stacked at y 60, 110 and 160, below the 40-pixel header, each 200 x
    // 30, with their ids passed through HMENU.
    case WM_CREATE:
      CreateWindowExW(0, u"DemoControl", u"Check me", WS_CHILD | WS_VISIBLE, 20, 60, 200, 30, window,
                      reinterpret_cast<HMENU>(std::uintptr_t{kCheckId}), nullptr, nullptr);
      CreateWindowExW(0, u"DemoControl", u"", WS_CHILD | WS_VISIBLE, 20, 110, 200, 30, window,
                      reinterpret_cast<HMENU>(std::uintptr_t{kFieldId}), nullptr, nullptr);
      CreateWindowExW(0, u"DemoControl", u"Close", WS_CHILD | WS_VISIBLE, 20, 160, 200, 30, window,
                      reinterpret_cast<HMENU>(std::uintptr_t{kCloseId}), nullptr, nullptr);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      const RECT header{0, 0, client.right, 40};
      dc->FillSolidRect(header, RGB(0, 70, 140));
      DrawLabel(dc, header, u"Velnor demo", RGB(255, 255, 255));
      EndPaint(window, &paint);
      return 0;
    }
    // A reset is how a rotation arrives here; the window is resized to the new screen size so it
    // stays full-screen.
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) {
        MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
      }
      return 0;
    case WM_DESTROY:
      // Posts the quit message that ends main's loop.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  StartDisplay();
  // The control class sets no background brush, so each control paints its whole client area
  // itself in WM_PAINT.
  WNDCLASSW control;
  control.lpfnWndProc = ControlProcedure;
  control.lpszClassName = u"DemoControl";
  RegisterClassW(&control);
  WNDCLASSW main;
  main.lpfnWndProc = MainProcedure;
  main.hbrBackground = GetStockBrush(WHITE_BRUSH);
  main.lpszClassName = u"DemoMain";
  RegisterClassW(&main);
  if (!CreateWindowExW(0, u"DemoMain", u"Velnor demo", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                       GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr)) {
    return 1;
  }
  MSG message;
  // The loop stops when GetMessageW returns 0 for WM_QUIT or -1 for an error; the exit code is
  // then the quit message's wParam, 0 here.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
