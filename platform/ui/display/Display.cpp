#include "platform/ui/display/Display.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/ui/automation/AutomationServer.h"
#include "platform/ui/display/DisplayBackend.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/WindowInternals.h"

namespace platform {

namespace {

using Clock = MessageQueue::Clock;

// The process-wide display. The backend is touched only on the display thread; the rest is
// guarded by mutex.
struct DisplayState {
  std::unique_ptr<DisplayBackend> backend;  // fixed after start
  std::thread::id thread;                   // fixed after start
  std::shared_ptr<MessageQueue> queue;      // fixed after start
  std::mutex mutex;
  std::condition_variable readBackDone;
  std::uint64_t frames = 0;          // guarded by mutex
  std::uint64_t readBackWanted = 0;  // guarded by mutex: requests made
  std::uint64_t readBackServed = 0;  // guarded by mutex: requests answered
  HBITMAP readBack;                  // guarded by mutex
};

DisplayState& State() {
  // Never destroyed: the automation channel may wait on it while the process ends.
  static DisplayState& state = *new DisplayState;
  return state;
}

std::unique_ptr<DisplayBackend> ChooseBackend() {
  const char* configured = std::getenv("VELNOR_DISPLAY");
  const std::string wanted = configured != nullptr ? configured : "";
  if (wanted == "headless") return CreateHeadlessDisplay();
  const bool hostHasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (wanted == "sdl" || (wanted.empty() && hostHasDisplay)) {
    if (auto sdl = CreateSdlDisplay()) return sdl;
    DebugOutput(u"display: no host display; running headless\r\n");
  }
  return CreateHeadlessDisplay();
}

// Nothing shows a headless program, so its channel is the one way to see or drive it and is
// always open; a program with a window opens it on VELNOR_AUTOMATION=1.
bool WantsAutomation(const DisplayBackend& backend) {
  if (backend.name() == "headless") return true;
  const char* configured = std::getenv("VELNOR_AUTOMATION");
  return configured != nullptr && std::string(configured) == "1";
}

// Runs on every message loop before it waits; only the display thread's does any work.
std::optional<Clock::time_point> OnIdle() {
  auto& state = State();
  if (std::this_thread::get_id() != state.thread) return std::nullopt;
  state.backend->PumpEvents();
  bool wanted = false;
  {
    std::lock_guard lock(state.mutex);
    wanted = state.readBackWanted != state.readBackServed;
  }
  if (ScreenDirty().exchange(false) || wanted) {
    if (const HBITMAP screen = ComposeScreen()) {
      state.backend->Present(screen->surface());
      std::lock_guard lock(state.mutex);
      ++state.frames;
      if (wanted) {
        state.readBack = state.backend->ReadBack();
        state.readBackServed = state.readBackWanted;
        state.readBackDone.notify_all();
      }
    }
  }
  const auto interval = state.backend->pollInterval();
  if (!interval) return std::nullopt;
  return Clock::now() + *interval;
}

}  // namespace

void StartDisplay() {
  auto& state = State();
  static std::once_flag started;
  std::call_once(started, [&] {
    state.backend = ChooseBackend();
    state.thread = std::this_thread::get_id();
    state.queue = MessageQueue::ForThisThread();
    ScreenDirty() = true;
    SetIdleHook(OnIdle);
    if (WantsAutomation(*state.backend)) {
      StartAutomation(AutomationHost{state.queue, DisplayName, FramesPresented, DisplayedFrame});
    }
  });
}

std::string DisplayName() {
  auto& state = State();
  return state.backend ? state.backend->name() : std::string();
}

std::uint64_t FramesPresented() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return state.frames;
}

HBITMAP DisplayedFrame(std::uint32_t timeout) {
  auto& state = State();
  if (!state.backend) return nullptr;
  if (std::this_thread::get_id() == state.thread) {
    // The display thread itself asks: show a frame now rather than wait for its own loop.
    {
      std::lock_guard lock(state.mutex);
      ++state.readBackWanted;
    }
    OnIdle();
    std::lock_guard lock(state.mutex);
    return state.readBack;
  }
  std::unique_lock lock(state.mutex);
  const std::uint64_t request = ++state.readBackWanted;
  state.queue->Wake();
  if (!state.readBackDone.wait_for(lock, std::chrono::milliseconds(timeout),
                                   [&] { return state.readBackServed >= request; })) {
    return nullptr;
  }
  return state.readBack;
}

}  // namespace platform
