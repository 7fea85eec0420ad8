// Shared by the shell tests: a window class that records what it is told, and the user's
// thread that acts while this thread runs its message loop.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/window/User.h"

namespace shell_test {

struct Event {
  platform::HWND window;
  platform::UINT message = 0;
  platform::WPARAM wParam = 0;
  platform::LPARAM lParam = 0;
  platform::UINT notifyCode = 0;  // for WM_NOTIFY
};

// Windows of class "ShellRecorder" keep WM_COMMAND, WM_INITMENUPOPUP, WM_NOTIFY and WM_HOTKEY.
class Recorder {
 public:
  static Recorder& Get();
  void Register();
  void Clear();
  std::vector<Event> Take();
  std::vector<Event> Of(platform::UINT message);
  void Add(const Event& event);

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

platform::HWND MakeRecorderWindow(const char16_t* title, platform::DWORD style, platform::RECT place,
                                  platform::HWND parent = {}, int id = 0);

// Runs `act` on a thread of its own; joined by the destructor.
class User {
 public:
  explicit User(std::function<void()> act) : thread_(std::move(act)) {}
  ~User() {
    if (thread_.joinable()) thread_.join();
  }
  void Join() { thread_.join(); }

 private:
  std::thread thread_;
};

void Tap(platform::POINT point);

}  // namespace shell_test
