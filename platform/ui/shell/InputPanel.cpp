// The input panel: a small keyboard above the menu bar, in a window of class "SipWndClass".
// It never takes the activation, so what it types reaches the focused field of the active
// window, as the keys of the device's panel do. Its keys are InputPanelLayout's; the page it
// shows and its one-time shift belong to the window and live on its thread.
#include <mutex>
#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/shell/InputPanelLayout.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/shell/ShellMetrics.h"
#include "platform/ui/shell/WindowStates.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace shell {

namespace {

constexpr int kPanelHeight = 80;  // per scale unit
constexpr COLORREF kPanelColor = RGB(198, 206, 222);
constexpr COLORREF kKeyColor = RGB(255, 255, 255);
constexpr COLORREF kLatchedColor = RGB(0, 0, 128);  // Shift while it is on

// What the panel shows; kept in Panels() from WM_NCCREATE to WM_NCDESTROY, so a new panel
// starts on its letters, unshifted.
struct PanelState {
  PanelPage page = PanelPage::Letters;
  bool shifted = false;
};

// Never destroyed: a panel may go while the process ends.
WindowStates<PanelState>& Panels() {
  static WindowStates<PanelState>& panels = *new WindowStates<PanelState>;
  return panels;
}

void Paint(HWND window, const PanelState& state) {
  const PaintDC paint(window);
  const HDC dc = paint.dc();
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  dc->FillSolidRect(client, kPanelColor);
  LOGFONT request;
  request.lfHeight = -10 * Scale();
  request.lfFaceName = u"Tahoma";
  dc->SelectObject(CreateFontIndirect(request));
  dc->SetBkMode(TRANSPARENT);
  for (const PlacedPanelKey& placed : PlacePanelKeys(state.page, RectWidth(client), RectHeight(client))) {
    RECT box{placed.box.left + 1, placed.box.top + 1, placed.box.right - 1, placed.box.bottom - 1};
    const bool latched = placed.key->action == PanelAction::Shift && state.shifted;
    dc->FillSolidRect(box, latched ? kLatchedColor : kKeyColor);
    dc->FrameRect(box, GetStockBrush(GRAY_BRUSH));
    dc->SetTextColor(latched ? kKeyColor : RGB(0, 0, 0));
    dc->DrawText(PanelKeyText(*placed.key, state.shifted), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void Tap(HWND window, PanelState& state, POINT point) {
  RECT client;
  GetClientRect(window, &client);
  const PanelKey* key = PanelKeyAt(state.page, point, RectWidth(client), RectHeight(client));
  if (key == nullptr) return;
  switch (key->action) {
    case PanelAction::Type:
      input::Type(PanelKeyText(*key, state.shifted));
      state.shifted = false;
      break;
    case PanelAction::Press:
      input::KeyDown(key->virtualKey);
      input::KeyUp(key->virtualKey);
      state.shifted = false;
      break;
    case PanelAction::Shift:
      state.shifted = !state.shifted;
      break;
    case PanelAction::TurnTo:
      state.page = key->page;
      state.shifted = false;
      break;
  }
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) Panels().Make(window);
  PanelState* state = Panels().Find(window);
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(window, *state);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      Tap(window, *state, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) PlaceInputPanel(window);
      return 0;
    case WM_NCDESTROY:
      Panels().Release(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

void PlaceInputPanel(HWND panel) {
  const int height = kPanelHeight * Scale();
  const RECT area = WorkArea(true);
  MoveWindow(panel, 0, area.bottom - height, RectWidth(area), height, TRUE);
}

HWND CreateInputPanel() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW panelClass;
    panelClass.lpfnWndProc = PanelProcedure;
    panelClass.lpszClassName = kInputPanelClass;
    RegisterClassW(&panelClass);
  });
  const HWND panel = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kInputPanelClass, u"Input Panel", WS_POPUP, 0,
                                     0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (panel) PlaceInputPanel(panel);
  return panel;
}

}  // namespace shell

namespace {

BOOL ShowInputPanel(bool show) {
  const HWND panel = FindWindowW(kInputPanelClass, nullptr);
  if (!panel) return FALSE;
  ShowWindow(panel, show ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

}  // namespace

BOOL SHSipPreference(HWND /*window*/, SIPSTATE state) {
  if (state == SIP_UNCHANGED) return TRUE;
  return ShowInputPanel(state == SIP_UP || state == SIP_INPUTDIALOG);
}

BOOL SipShowIM(DWORD flags) { return ShowInputPanel((flags & SIPF_ON) != 0); }

}  // namespace platform
