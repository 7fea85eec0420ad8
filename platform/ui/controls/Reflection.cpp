// Reflection of a control's notifications from its parent back to the control.
#include "platform/ui/controls/Controls.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

// The reflection being handled on this thread: a control's procedure runs on the thread of
// its parent, so the answer of a nested reflection never mixes with an outer one.
struct ReflectionFrame {
  bool handled = false;
  LRESULT result = 0;
};
thread_local ReflectionFrame* gCurrentFrame = nullptr;

UINT ReflectedForm(UINT message) {
  switch (message) {
    case WM_NOTIFY:
      return OCM_NOTIFY;
    case WM_COMMAND:
      return OCM_COMMAND;
    case WM_DRAWITEM:
      return OCM_DRAWITEM;
    case WM_MEASUREITEM:
      return OCM_MEASUREITEM;
    default:
      return 0;
  }
}

}  // namespace

HWND NotifyingControl(HWND parent, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  HWND control;
  switch (message) {
    case WM_NOTIFY:
      if (lParam != 0) control = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
      break;
    case WM_COMMAND:
      control = HWND::FromParam(lParam);
      break;
    case WM_DRAWITEM:
      if (lParam != 0) control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
      break;
    default:
      break;
  }
  if (!control || GetParent(control) != parent) return HWND();
  return control;
}

bool ReflectToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const UINT reflected = ReflectedForm(message);
  const HWND control = NotifyingControl(parent, message, wParam, lParam);
  if (reflected == 0 || !control) return false;
  ReflectionFrame frame;
  ReflectionFrame* const outer = gCurrentFrame;
  gCurrentFrame = &frame;
  SendMessageW(control, reflected, wParam, lParam);
  gCurrentFrame = outer;
  if (!frame.handled) return false;
  if (result != nullptr) *result = frame.result;
  return true;
}

void SetReflectedResult(LRESULT result) {
  if (gCurrentFrame == nullptr) return;
  gCurrentFrame->handled = true;
  gCurrentFrame->result = result;
}

}  // namespace platform
