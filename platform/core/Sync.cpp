/*
 * Event is built on one mutex and one condition variable. Set raises a flag that waiters check.
 * Pulse bumps a counter and leaves the flag clear, so the waiters already present still see a
 * change. Wait takes either change as its signal and, for an automatic event, clears the flag
 * itself.
 */
#include "platform/core/Sync.h"

#include <chrono>

namespace platform {

Event::Event(Reset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {}

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  if (reset_ == Reset::Manual) {
    signalled_.notify_all();
  } else {
    signalled_.notify_one();
  }
}

void Event::ResetEvent() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

void Event::Pulse() {
  std::lock_guard lock(mutex_);
  ++pulses_;
  set_ = false;
  if (reset_ == Reset::Manual) {
    signalled_.notify_all();
  } else {
    signalled_.notify_one();
  }
}

std::uint32_t Event::Wait(std::uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  // A waiter that starts after a pulse records the raised count, so that pulse never releases it;
  // only a pulse that comes later does.
  const std::uint64_t pulsesAtStart = pulses_;
  auto ready = [&] { return set_ || pulses_ != pulsesAtStart; };
  if (milliseconds == INFINITE) {
    signalled_.wait(lock, ready);
  } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  // Only an automatic event is consumed by the waiter that saw it; a manual one stays set until
  // ResetEvent.
  if (reset_ == Reset::Automatic) set_ = false;
  return WAIT_OBJECT_0;
}

}  // namespace platform
