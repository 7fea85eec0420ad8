// A named lock shared by every process of one device, as the device's named mutexes are: one
// holder at a time across processes and threads alike. It is a file in the device's private
// runtime folder held with flock, so the kernel lets go of it when its holder ends, however it
// ends: a killed process never leaves it held. Each acquisition opens the file afresh, so two
// holders in one process exclude each other too.
//
// Threads: a DeviceLock belongs to the thread that holds it; Acquire may be called from any
// thread. Not re-entrant: a holder that acquires the same name again waits for itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/UniqueFd.h"
#include "platform/files/Device.h"

namespace platform {

class DeviceLock {
 public:
  // Waits at most `milliseconds` for the lock named `name` (letters, digits, '-' and '_') of the
  // device. The held lock, or nothing when the wait ran out, the name is refused, or the runtime
  // folder or the lock's file cannot be had.
  static std::optional<DeviceLock> Acquire(const Device& device, std::string_view name, std::uint32_t milliseconds);

  DeviceLock(DeviceLock&& other) noexcept = default;
  DeviceLock& operator=(DeviceLock&& other) noexcept = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  // Lets go of the lock (the descriptor that holds it closes).
  ~DeviceLock() = default;

 private:
  explicit DeviceLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;  // holds the flock; closing it releases
};

}  // namespace platform
