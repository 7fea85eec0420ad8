// The input panel: a small keyboard above the menu bar, in a window of class "SipWndClass".
// It never takes the activation, so what it types reaches the focused field of the active
// window, as the keys of the device's panel do.
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/shell/ShellMetrics.h"
#include "platform/ui/window/Input.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace shell {

namespace {

constexpr int kPanelHeight = 80;  // per scale unit
constexpr int kRows = 5;

// Keys by row; a key with a virtual key sends that key, the others type their text.
struct PanelKey {
  std::u16string_view label;
  UINT virtualKey = 0;
  int width = 1;  // in key units; a row is 10 units wide
};

const std::vector<std::vector<PanelKey>>& Layout() {
  static const std::vector<std::vector<PanelKey>> layout = [] {
    std::vector<std::vector<PanelKey>> rows;
    for (std::u16string_view row : {u"1234567890", u"qwertyuiop", u"asdfghjkl-", u"zxcvbnm.,_"}) {
      std::vector<PanelKey> keys;
      for (std::size_t index = 0; index < row.size(); ++index) keys.push_back({row.substr(index, 1)});
      rows.push_back(std::move(keys));
    }
    rows.push_back({{u"@"}, {u" ", 0, 5}, {u"Del", VK_BACK, 2}, {u"Enter", VK_RETURN, 2}});
    return rows;
  }();
  return layout;
}

// The key under a point of the panel's client area.
const PanelKey* KeyAt(POINT point, int width, int height) {
  const auto& rows = Layout();
  const int row = point.y * kRows / std::max(1, height);
  if (row < 0 || row >= kRows) return nullptr;
  int unit = point.x * 10 / std::max(1, width);
  for (const PanelKey& key : rows[static_cast<std::size_t>(row)]) {
    if (unit < key.width) return &key;
    unit -= key.width;
  }
  return nullptr;
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  dc->FillSolidRect(client, RGB(198, 206, 222));
  LOGFONT request;
  request.lfHeight = -10 * Scale();
  request.lfFaceName = u"Tahoma";
  dc->SelectObject(CreateFontIndirect(request));
  dc->SetBkMode(TRANSPARENT);
  const int width = RectWidth(client);
  const int rowHeight = RectHeight(client) / kRows;
  int y = 0;
  for (const auto& row : Layout()) {
    int unit = 0;
    for (const PanelKey& key : row) {
      RECT box{unit * width / 10 + 1, y + 1, (unit + key.width) * width / 10 - 1, y + rowHeight - 1};
      dc->FillSolidRect(box, RGB(255, 255, 255));
      dc->FrameRect(box, GetStockBrush(GRAY_BRUSH));
      dc->DrawText(key.label, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      unit += key.width;
    }
    y += rowHeight;
  }
  EndPaint(window, &paint);
}

LRESULT PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN: {
      RECT client;
      GetClientRect(window, &client);
      const PanelKey* key = KeyAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, RectWidth(client), RectHeight(client));
      if (key == nullptr) return 0;
      if (key->virtualKey != 0) {
        input::KeyDown(key->virtualKey);
        input::KeyUp(key->virtualKey);
      } else {
        input::Type(key->label);
      }
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) PlaceInputPanel(window);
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
