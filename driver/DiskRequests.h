// DSK_IOControl: the membership and trust checks, the buffer checks of each request code, and
// the requests themselves.
#pragma once

#include <cstdint>

#include "driver/DiskList.h"

namespace cryptdisk {

// TRUE or FALSE as the device's BOOL, with the thread's last error set as each request says.
bool HandleDiskRequest(const DiskList& disks, std::uintptr_t handle, std::uint32_t code, void* in,
                       std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytesReturned);

}  // namespace cryptdisk
