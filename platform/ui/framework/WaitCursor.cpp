/*
 * Shows a busy symbol while any CWaitCursor lives. A shared counter tracks the instances; the
 * first constructor creates a small top-most, non-activating popup in the screen centre, and the
 * last destructor destroys it. Nested instances therefore show one window.
 */
#include "platform/ui/framework/WaitCursor.h"

#include <atomic>

#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

std::atomic<int> gWaiting{0};

// The wait symbol: a small window in the screen's middle, above everything, never active.
LRESULT WaitProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    const PaintDC painting(window);
    const HDC dc = painting.dc();
    RECT client;
    GetClientRect(window, &client);
    dc->FillSolidRect(client, RGB(255, 255, 255));
    const int size = RectWidth(client);
    // Four dots of a busy wheel.
    const COLORREF shades[] = {RGB(0, 70, 160), RGB(80, 130, 200), RGB(150, 180, 225), RGB(200, 215, 240)};
    // The dots sit at top, right, bottom and left, a fifth of the side in from the edge. For a
    // 32-pixel window they are at (16,6), (25,16), (16,25) and (6,16), with radius 4.
    const POINT dots[] = {{size / 2, size / 5}, {4 * size / 5, size / 2}, {size / 2, 4 * size / 5}, {size / 5, size / 2}};
    const int radius = size / 8;
    for (int index = 0; index < 4; ++index) {
      dc->FillSolidRect({dots[index].x - radius, dots[index].y - radius, dots[index].x + radius, dots[index].y + radius},
                        shades[index]);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND& WaitWindow() {
  thread_local HWND window;
  return window;
}

}  // namespace

CWaitCursor::CWaitCursor() {
  // Only the step from 0 to 1 creates the window; inner instances just count.
  if (gWaiting++ != 0) return;
  static const ATOM registered = [] {
    WNDCLASSW waitClass;
    waitClass.lpfnWndProc = WaitProcedure;
    waitClass.lpszClassName = u"WaitCursor";
    return RegisterClassW(&waitClass);
  }();
  (void)registered;
  const int size = 32 * CurrentScreenScale();
  WaitWindow() = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"WaitCursor", u"", WS_POPUP,
                                 (GetSystemMetrics(SM_CXSCREEN) - size) / 2, (GetSystemMetrics(SM_CYSCREEN) - size) / 2, size, size, nullptr,
                                 nullptr, nullptr, nullptr);
  // SW_SHOWNA shows the window without taking activation from the program's windows; UpdateWindow
  // paints it at once, before the busy work starts.
  ShowWindow(WaitWindow(), SW_SHOWNA);
  UpdateWindow(WaitWindow());
}

CWaitCursor::~CWaitCursor() {
  if (--gWaiting != 0) return;
  if (IsWindow(WaitWindow())) DestroyWindow(WaitWindow());
  WaitWindow() = HWND();
}

bool CWaitCursor::Showing() { return gWaiting > 0; }

}  // namespace platform
