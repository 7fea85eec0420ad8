// The cryptdisk library as a whole: the disk list and the idle thread, which live from the
// library's load to its unload, and the start and end of instances.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/DiskList.h"
#include "driver/IdleThread.h"

namespace cryptdisk {

// The cipher key of a card: the first 16 characters of its "Password" value in the ANSI code
// page, at most 16 bytes.
std::string KeyStringOf(std::u16string_view password);

class Driver {
 public:
  Driver() = default;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // DSK_Init: the handle of a new instance made from the registry, or 0.
  std::uintptr_t StartInstance(const char16_t* activeKeyPath);
  // DSK_Deinit: unlinks the instance, waits for a request in progress, syncs, unmaps and
  // announces the device change. A handle that is not live is left alone.
  void EndInstance(std::uintptr_t handle);

  DiskList& disks() { return disks_; }

 private:
  DiskList disks_;
  IdleThread idleThread_{disks_};  // declared last: stops before the list goes
};

// The library's one driver, made when the library is loaded.
Driver& TheDriver();

}  // namespace cryptdisk
