// A second program for the tests of messages between programs. It shows one top-level window
// of the class and title given on its command line and answers:
//   kAdd (sent)        -> wParam + lParam
//   kSlow (sent)       -> sleeps lParam ms, then answers 1
//   kEcho (posted)     -> posts kEchoed with the same wParam to the window "PeerHost"
//   WM_DEVICECHANGE    -> posts kEchoed with wParam 0x219 to "PeerHost"
//   kAskBack (sent)    -> sends kAdd to "PeerHost" and answers what it said
// and ends when its window is destroyed (WM_CLOSE).
#include <chrono>
#include <string>
#include <thread>

#include "platform/core/Text.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiPeerProtocol.h"

using namespace platform;

namespace {

HWND Host() { return FindWindowW(u"PeerHost", nullptr); }

LRESULT PeerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case peer::kAdd:
      return static_cast<LRESULT>(wParam) + lParam;
    case peer::kSlow:
      std::this_thread::sleep_for(std::chrono::milliseconds(lParam));
      return 1;
    case peer::kEcho:
      PostMessageW(Host(), peer::kEchoed, wParam, 0);
      return 0;
    case WM_DEVICECHANGE:
      PostMessageW(Host(), peer::kEchoed, WM_DEVICECHANGE, lParam);
      return 0;
    case peer::kAskBack:
      return SendMessageW(Host(), peer::kAdd, wParam, lParam);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::u16string className = Utf8ToUtf16(argv[1]);
  const std::u16string title = Utf8ToUtf16(argv[2]);
  WNDCLASSW windowClass;
  windowClass.lpfnWndProc = PeerProcedure;
  windowClass.lpszClassName = className.c_str();
  if (RegisterClassW(&windowClass) == 0) return 1;
  HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
