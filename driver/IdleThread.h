// The library's one background thread: every 5 seconds it flushes everything written since the
// last sync to the card file of each card that has been quiet for a second, and starts the
// dismount program of cards that have been quiet for longer than their idle time-out (again on
// every pass, until they are dismounted).
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "driver/DiskList.h"
#include "platform/core/Sync.h"

namespace cryptdisk {

inline constexpr std::uint32_t kIdlePassInterval = 5000;
inline constexpr std::uint32_t kIdleFlushDelay = 1000;

// One pass over the cards, newest first, under the list lock. The tick count is read afresh
// for each card.
void RunIdlePass(const DiskList& disks, const std::function<std::uint32_t()>& tickCount);

class IdleThread {
 public:
  // Starts the thread at once.
  explicit IdleThread(const DiskList& disks);
  // Wakes the thread and waits for it to end; it never runs past this.
  ~IdleThread();
  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;

 private:
  void Run();

  const DiskList& disks_;
  platform::Event stop_{platform::Event::Reset::Manual};
  std::thread thread_;
};

}  // namespace cryptdisk
