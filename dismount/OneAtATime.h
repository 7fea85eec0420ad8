// Keeps dismount programs of one device from working at the same time. The driver starts one
// for an idle card on every pass until the card is gone, and a hardware button may start
// another; two that both found the card mounted would both tell the main window, which would
// then show the card mounted again.
#pragma once

#include "platform/files/Device.h"

namespace dismount {

class OneAtATime {
 public:
  // Waits until no other dismount program of the device is at work. Without a runtime folder
  // (or a lock) it goes on unguarded rather than leave the card mounted.
  explicit OneAtATime(const platform::Device& device);
  ~OneAtATime();
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace dismount
