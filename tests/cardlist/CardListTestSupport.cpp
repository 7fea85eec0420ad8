/*
 * Implements the test host window and the screen override. CListHost::Create registers its window
 * class once per process, with a procedure that only defers to DefWindowProcW, and opens a visible
 * popup the size of the current screen. Its message map sends WM_USER + 3000 to WM_USER + 3012 to
 * OnCardMessage, which records the offset and counts messages that carry a nonzero parameter.
 * ScreenFor sets a screen size and reruns detection; its destructor sets 240 by 320 and detects
 * again.
 */
#include "tests/cardlist/CardListTestSupport.h"

#include "skin/ScreenDetection.h"

namespace cardlist_test {

using namespace platform;

namespace {

constexpr const char16_t* kHostClass = u"CardListHost";

LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool CListHost::Create() {
  // The lambda runs only on the first call, so later hosts reuse the class; if registration
  // failed, every later Create fails too.
  static const bool registered = [] {
    WNDCLASSW windowClass;
    windowClass.lpfnWndProc = HostProcedure;
    windowClass.lpszClassName = kHostClass;
    windowClass.hbrBackground = GetStockBrush(WHITE_BRUSH);
    return RegisterClassW(&windowClass) != 0;
  }();
  const ScreenSize screen = GetScreenSize();
  return registered && CreateEx(0, kHostClass, u"Card list", WS_POPUP | WS_VISIBLE, RECT{0, 0, screen.width, screen.height},
                                HWND(), 0);
}

const MessageMap* CListHost::GetMessageMap() const {
  using R = Routes<CListHost>;
  static const MessageMap map{CWindowBase::ThisMessageMap(),
                              {R::MessageRange(WM_USER + 3000, WM_USER + 3012, &CListHost::OnCardMessage)}};
  return &map;
}

LRESULT CListHost::OnCardMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  cardMessages.push_back(message - WM_USER);
  if (wParam != 0 || lParam != 0) ++cardMessagesWithParameters;
  return 0;
}

ScreenFor::ScreenFor(ScreenSize size) {
  SetScreenSize(size);
  DetectScreenAndPlatform();
}

ScreenFor::~ScreenFor() {
  SetScreenSize({240, 320});
  DetectScreenAndPlatform();
}

}  // namespace cardlist_test
