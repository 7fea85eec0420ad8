/*
 * Gives the shell tests windows of class "ShellRecorder", whose procedure copies WM_COMMAND,
 * WM_INITMENUPOPUP, WM_HOTKEY, WM_NOTIFY, WM_KEYDOWN and WM_CHAR into one process-wide Recorder
 * before DefWindowProcW handles them. MakeRecorderWindow registers the class once and then creates
 * the window. Tests read the events back with Take or Of. One mutex guards the list, so the
 * procedure and a User thread may reach it at the same time.
 */
#include "tests/uishell/ShellTestSupport.h"

#include <utility>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/window/Input.h"

namespace shell_test {

using namespace platform;

namespace {

LRESULT RecorderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_INITMENUPOPUP || message == WM_HOTKEY || message == WM_NOTIFY ||
      message == WM_KEYDOWN || message == WM_CHAR) {
    // For WM_NOTIFY, lParam points at an NMHDR, so its code is read now while the message is
    // handled; other messages record 0.
    const UINT code = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam)->code : 0;
    Recorder::Get().Add({window, message, wParam, lParam, code});
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Recorder& Recorder::Get() {
  static Recorder recorder;
  return recorder;
}

void Recorder::Register() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW recorderClass;
    recorderClass.lpfnWndProc = RecorderProcedure;
    recorderClass.lpszClassName = u"ShellRecorder";
    RegisterClassW(&recorderClass);
  });
}

void Recorder::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::vector<Event> Recorder::Take() {
  std::lock_guard lock(mutex_);
  // Hands back the list and leaves it empty under one lock, so no event slips in between.
  return std::exchange(events_, {});
}

std::vector<Event> Recorder::Of(UINT message) {
  std::lock_guard lock(mutex_);
  std::vector<Event> found;
  for (const Event& event : events_) {
    if (event.message == message) found.push_back(event);
  }
  return found;
}

void Recorder::Add(const Event& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

HWND MakeRecorderWindow(const char16_t* title, DWORD style, RECT place, HWND parent, int id) {
  Recorder::Get().Register();
  return CreateWindowExW(0, u"ShellRecorder", title, style, place.left, place.top, RectWidth(place),
                         RectHeight(place), parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                         nullptr);
}

void Tap(POINT point) {
  input::StylusDown(point);
  input::StylusUp(point);
}

}  // namespace shell_test
