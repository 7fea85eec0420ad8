// Critical sections and events in the device's manner, on standard threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;

// Re-entrant for its owning thread, like the device's critical section. Satisfies Lockable,
// so std::lock_guard / std::unique_lock hold it.
class CriticalSection {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class Event {
 public:
  enum class Reset { Manual, Automatic };

  explicit Event(Reset reset, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void ResetEvent();
  // Releases the waiters present now and leaves the event clear.
  void Pulse();
  // WAIT_OBJECT_0 when the event was set in time, WAIT_TIMEOUT otherwise.
  std::uint32_t Wait(std::uint32_t milliseconds = INFINITE);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  const Reset reset_;
  bool set_;               // guarded by mutex_
  std::uint64_t pulses_ = 0;  // guarded by mutex_
};

}  // namespace platform
