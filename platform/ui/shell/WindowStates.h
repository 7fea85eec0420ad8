// WindowStates: the state each window of one class keeps, owned here and keyed by the window.
// A window's state is made when the window is (by its procedure at WM_NCCREATE or by its maker)
// and released by the procedure at WM_NCDESTROY, so nothing of it outlives the window and the
// next window of the class starts fresh. Handles are never reused, so a stale one finds nothing.
//
// Threads: the map is guarded by its mutex. A state belongs to its window's thread, which alone
// makes, uses and releases it; Find's pointer is for that thread and holds until its own
// Release. Another thread looks at a state only through Read, under the mutex, so the state
// cannot go meanwhile. A state's destructor runs outside the lock and may send messages.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/ui/window/WindowTypes.h"

namespace platform {

template <class State>
class WindowStates {
 public:
  WindowStates() = default;
  WindowStates(const WindowStates&) = delete;
  WindowStates& operator=(const WindowStates&) = delete;

  // Makes the window's state; one it had already is released first.
  template <class... Args>
  State& Make(HWND window, Args&&... args) {
    auto made = std::make_unique<State>(std::forward<Args>(args)...);
    State& state = *made;
    std::unique_ptr<State> previous;
    {
      std::lock_guard lock(mutex_);
      std::unique_ptr<State>& slot = states_[window];
      previous = std::move(slot);
      slot = std::move(made);
    }
    return state;
  }

  // The window's state, null before it is made and after it is released. On the window's
  // thread only.
  State* Find(HWND window) const {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(window);
    return found != states_.end() ? found->second.get() : nullptr;
  }

  // What `read(const State&)` answers for the window's state, nothing without one. From any
  // thread; `read` runs under the lock, so it only looks and sends nothing.
  template <class Reader>
  auto Read(HWND window, Reader read) const -> std::optional<std::invoke_result_t<Reader, const State&>> {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(window);
    if (found == states_.end()) return std::nullopt;
    return read(static_cast<const State&>(*found->second));
  }

  // Destroys the window's state, if it has one (at WM_NCDESTROY).
  void Release(HWND window) {
    std::unique_ptr<State> released;
    {
      std::lock_guard lock(mutex_);
      const auto found = states_.find(window);
      if (found == states_.end()) return;
      released = std::move(found->second);
      states_.erase(found);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<HWND, std::unique_ptr<State>> states_;  // guarded by mutex_
};

}  // namespace platform
