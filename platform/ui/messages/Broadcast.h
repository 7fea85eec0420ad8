// Notifying every top-level window of every program: the SendNotifyMessageW role with
// HWND_BROADCAST. Programs without windows of their own (the block driver) use it to announce
// device changes.
#pragma once

#include <cstdint>

namespace platform {

class Broadcast {
 public:
  virtual ~Broadcast() = default;
  // Queues the message for every top-level window and returns at once; the sender never
  // waits for the receivers.
  virtual void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// The process-wide one: SendNotifyMessageW to HWND_BROADCAST, reaching the top-level windows of
// this program and of every other program of the device.
Broadcast& ThisBroadcast();

// Puts a stand-in in place of the process-wide one while it lives; for tests.
class ScopedBroadcast {
 public:
  explicit ScopedBroadcast(Broadcast& replacement);
  ~ScopedBroadcast();
  ScopedBroadcast(const ScopedBroadcast&) = delete;
  ScopedBroadcast& operator=(const ScopedBroadcast&) = delete;

 private:
  Broadcast* previous_;
};

}  // namespace platform
