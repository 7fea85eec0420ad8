// A parent window for control tests: it records the notifications its controls send and can
// answer them, and it reflects them to the controls as a framework dialog would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/window/User.h"

namespace testing_support {

struct Notice {
  platform::UINT message = 0;  // WM_COMMAND, WM_NOTIFY, WM_VSCROLL or WM_DRAWITEM
  int id = 0;
  platform::UINT code = 0;     // the notification code; for WM_DRAWITEM the row drawn
};

class ControlHost {
 public:
  ControlHost();
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  platform::HWND window() const { return window_; }
  // A child control at (x, y) in the host.
  platform::HWND Create(const char16_t* className, const char16_t* text, platform::DWORD style, int id, int x, int y,
                        int width, int height);

  // Everything recorded since the last call.
  std::vector<Notice> Take();
  // Only the codes of one kind of message.
  std::vector<platform::UINT> Codes(platform::UINT message);

  // Answers WM_NOTIFY (after recording it); default 0.
  std::function<platform::LRESULT(const platform::NMHDR&)> onNotify;
  // Sees every WM_NOTIFY before it is recorded, with its full structure.
  std::function<void(const platform::NMHDR&)> inspect;
  bool reflect = false;

 private:
  static platform::LRESULT Procedure(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);
  platform::HWND window_;
  std::vector<Notice> notices_;
};

// A stylus tap at a client point of a control, as messages straight to it.
void TapControl(platform::HWND control, int x, int y);

std::u16string TextOf(platform::HWND window);

}  // namespace testing_support
