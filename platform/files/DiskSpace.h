// Free and total space of the volume that holds a device path (GetDiskFreeSpaceExW role). For
// a mounted card's folder that is the card's own FAT volume, as its file system reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files/Device.h"

namespace platform {

struct DiskSpace {
  std::uint64_t freeBytesAvailable = 0;  // to this caller
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFreeBytes = 0;
};

// Nothing, with the thread's last error set, when the path is refused or cannot be measured.
std::optional<DiskSpace> GetDiskFreeSpaceEx(const Device& device, std::u16string_view devicePath);

}  // namespace platform
