// The task bar: the strip at the top of the screen with the foreground window's caption and
// the time. It looks once a second; it repaints only when either changed.
#include <ctime>
#include <mutex>
#include <string>

#include "platform/core/Text.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/shell/ShellMetrics.h"
#include "platform/ui/shell/WindowStates.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform::shell {

namespace {

// IsShellWindow also checks this class name, so the bar never shows its own caption.
constexpr const char16_t* kTaskBarClass = u"HHTaskBar";
constexpr UINT_PTR kClockTimer = 1;
constexpr COLORREF kBarColor = RGB(0, 45, 110);

// What a task bar shows; kept in Shows() from the bar's making to its WM_NCDESTROY.
struct Shown {
  std::u16string caption;
  std::u16string time;
};

// Never destroyed: a bar may go while the process ends.
WindowStates<Shown>& Shows() {
  static WindowStates<Shown>& shows = *new WindowStates<Shown>;
  return shows;
}

// Windows of the shell itself never name the foreground program.
bool IsShellWindow(HWND window) {
  char16_t name[32] = {};
  GetClassNameW(window, name, 32);
  const std::u16string_view className(name);
  return className == kTaskBarClass || className == kMenuBarClass || className == u"MenuPopup" ||
         className == kInputPanelClass;
}

std::u16string TimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local tm without shared static storage; the format gives 24-hour text such
  // as 9:05 or 14:30.
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", local.tm_hour, local.tm_min);
  return Utf8ToUtf16(text);
}

Shown Current(const Shown& before) {
  // The time is always refreshed, but the caption keeps its earlier value when there is no
  // foreground window or the foreground is a shell window, so tapping the bar or a menu does not
  // blank it.
  Shown now{before.caption, TimeText()};
  const HWND foreground = GetForegroundWindow();
  if (foreground && !IsShellWindow(foreground)) {
    char16_t caption[128] = {};
    // Captions longer than 127 characters arrive cut; the paint shortens what is left with an
    // ellipsis.
    GetWindowTextW(foreground, caption, 128);
    now.caption = caption;
  }
  return now;
}

void Paint(HWND window, const Shown& shown) {
  const PaintDC paint(window);
  const HDC dc = paint.dc();
  // Without a device context nothing is drawn.
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  const int s = Scale();
  dc->FillSolidRect(client, kBarColor);
  // The start mark: a storage card, its top-right corner cut.
  const int flag = 6 * s;
  // The mark is centred vertically: at scale 1 on a 26-pixel bar, flag is 6 and top is (26 - 12) /
  // 2 = 7, giving the card {4, 7, 17, 20}.
  const int top = (RectHeight(client) - 2 * flag) / 2;
  const RECT card{4 * s, top, 5 * s + 2 * flag, top + 2 * flag + s};
  dc->FillSolidRect(card, RGB(225, 232, 255));
  // The top-right corner, 3 units square, is painted back in the bar colour; at scale 1 that is
  // {14, 7, 17, 10}.
  dc->FillSolidRect({card.right - 3 * s, card.top, card.right, card.top + 3 * s}, kBarColor);
  // A bar-coloured slot near the card's foot; at scale 1 {6, 16, 15, 18}.
  dc->FillSolidRect({card.left + 2 * s, card.bottom - 4 * s, card.right - 2 * s, card.bottom - 2 * s}, kBarColor);
  LOGFONT request;
  // A negative height asks for a character height of 12 pixels per scale unit.
  request.lfHeight = -12 * s;
  request.lfWeight = FW_BOLD;
  request.lfFaceName = u"Tahoma";
  dc->SelectObject(CreateFontIndirect(request));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 255, 255));
  // The time takes a column 46 units wide at the right; the caption fills from just past the mark
  // (20 pixels at scale 1) to 4 units before the time.
  RECT time{client.right - 50 * s, 0, client.right - 4 * s, client.bottom};
  dc->DrawText(shown.time, &time, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  RECT caption{8 * s + 2 * flag, 0, time.left - 4 * s, client.bottom};
  dc->DrawText(shown.caption, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void Place(HWND window) { MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), TaskBarHeight(), TRUE); }

LRESULT TaskBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Shown* shown = Shows().Find(window);
  switch (message) {
    case WM_PAINT:
      // Without a state the message falls through to DefWindowProcW.
      if (shown == nullptr) break;
      Paint(window, *shown);
      return 0;
    case WM_ERASEBKGND:
      // Paint covers the whole client itself, so erasing is skipped.
      return 1;
    case WM_TIMER:
      if (wParam == kClockTimer && shown != nullptr) {
        // Repainting only on a change means the once-a-second tick redraws about once a minute for
        // the clock, plus whenever the caption changes.
        Shown now = Current(*shown);
        if (now.caption != shown->caption || now.time != shown->time) {
          *shown = std::move(now);
          InvalidateRect(window, nullptr, FALSE);
        }
      }
      return 0;
    case WM_SETTINGCHANGE:
      // On a screen reset the bar spans the new width and the full-screen dialogs are placed again
      // for the new screen.
      if (wParam == SETTINGCHANGE_RESET) {
        Place(window);
        PlaceFullScreenDialogs();
      }
      return 0;
    case WM_NCDESTROY:
      Shows().Release(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND CreateTaskBar() {
  static std::once_flag registered;
  // The class is registered once per process; later bars reuse it.
  std::call_once(registered, [] {
    WNDCLASSW barClass;
    barClass.lpfnWndProc = TaskBarProcedure;
    barClass.lpszClassName = kTaskBarClass;
    RegisterClassW(&barClass);
  });
  // A topmost popup without parent that never takes activation; it has no size until Place.
  const HWND bar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kTaskBarClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr);
  if (!bar) return nullptr;
  // The state is made before the bar is placed or shown, so its first WM_PAINT finds it; with an
  // empty earlier state the caption stays empty when the foreground is a shell window.
  Shows().Make(bar, Shown{Current({}).caption, TimeText()});
  Place(bar);
  ShowWindow(bar, SW_SHOWNA);
  // The one-second timer drives the WM_TIMER refresh above.
  SetTimer(bar, kClockTimer, 1000, nullptr);
  return bar;
}

}  // namespace platform::shell
