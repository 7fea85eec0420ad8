/*
 * Implements the control-test host, a visible popup window of a class registered once. Its
 * procedure finds the ControlHost through the window's user data. It records WM_COMMAND,
 * WM_NOTIFY, WM_DRAWITEM and scroll messages as Notices, which tests drain with Take or Codes. The
 * constructor stores the host pointer after the window is created, and the destructor clears it
 * before destroying the window. Messages handled outside that span fall through to the default
 * procedure. When reflect is set, the sending control gets the notification first, and it is
 * recorded only if reflection does not take it.
 */
#include "tests/uicontrols/ControlTestSupport.h"

#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/window/Paint.h"

namespace testing_support {

using namespace platform;

ControlHost::ControlHost() {
  InitCommonControls();
  // A function-local static runs the registration once per process, so later hosts reuse the
  // class.
  static const bool registered = [] {
    WNDCLASSW windowClass;
    windowClass.lpfnWndProc = &ControlHost::Procedure;
    windowClass.hbrBackground = GetStockBrush(WHITE_BRUSH);
    windowClass.lpszClassName = u"ControlHost";
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
  window_ = CreateWindowExW(0, u"ControlHost", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            nullptr, nullptr);
  // Messages sent during CreateWindowExW arrive before this pointer is stored. They take the
  // null-host path in Procedure.
  SetWindowLongW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ControlHost::~ControlHost() {
  // Cleared before DestroyWindow, so messages sent while the window is torn down are not recorded
  // into a host that is being destroyed.
  SetWindowLongW(window_, GWL_USERDATA, 0);
  DestroyWindow(window_);
}

HWND ControlHost::Create(const char16_t* className, const char16_t* text, DWORD style, int id, int x, int y,
                         int width, int height) {
  // The id travels in the HMENU parameter, which for a child window is its control id, as reported
  // later in notifications and by GetDlgCtrlID.
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window_,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

std::vector<Notice> ControlHost::Take() {
  std::vector<Notice> taken;
  // The swap leaves notices_ empty, so each notice is returned by exactly one Take.
  taken.swap(notices_);
  return taken;
}

std::vector<UINT> ControlHost::Codes(UINT message) {
  std::vector<UINT> codes;
  // Drains every notice, so notices of other message kinds are discarded as well.
  for (const Notice& notice : Take()) {
    if (notice.message == message) codes.push_back(notice.code);
  }
  return codes;
}

LRESULT ControlHost::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<ControlHost*>(GetWindowLongW(window, GWL_USERDATA));
  if (host == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM: {
      LRESULT reflected = 0;
      // When ReflectToControl returns true, its result goes back to the sender and nothing is
      // recorded.
      if (host->reflect && ReflectToControl(window, message, wParam, lParam, &reflected)) return reflected;
      if (message == WM_COMMAND) {
        // The control id comes from the low word of wParam and the notification code from the high
        // word.
        host->notices_.push_back({message, LOWORD(wParam), HIWORD(wParam)});
        return 0;
      }
      if (message == WM_DRAWITEM) {
        const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For owner drawing, the code slot holds the item drawn. TRUE tells the sender the item
        // has been drawn.
        host->notices_.push_back({message, static_cast<int>(draw.CtlID), draw.itemID});
        return TRUE;
      }
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      // inspect sees the notification before it is recorded, and before onNotify chooses the
      // reply.
      if (host->inspect) host->inspect(header);
      host->notices_.push_back({message, static_cast<int>(header.idFrom), header.code});
      return host->onNotify ? host->onNotify(header) : 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The id is read from the control whose handle is in lParam. The code slot takes the high
      // word of wParam.
      host->notices_.push_back({message, GetDlgCtrlID(HWND::FromParam(lParam)), HIWORD(wParam)});
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void TapControl(HWND control, int x, int y) {
  // Press then release at the same point. Each coordinate is cast to WORD, so a negative value
  // wraps within its 16-bit half of the LPARAM.
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

std::u16string TextOf(HWND window) {
  // GetWindowTextW truncates text longer than 511 characters so that the null terminator fits in
  // the zeroed buffer.
  char16_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

}  // namespace testing_support
