// The exported entry points: each one hands over to the driver and lets no exception out.
#include "driver/StreamInterface.h"

#include <exception>

#include "driver/DiskRequests.h"
#include "driver/Driver.h"
#include "platform/core/Win32Errors.h"

using cryptdisk::TheDriver;

extern "C" {

std::uintptr_t DSK_Init(const char16_t* activeKeyPath, const void* /*busContext*/) {
  try {
    return TheDriver().StartInstance(activeKeyPath);
  } catch (const std::exception&) {
    return 0;
  }
}

int DSK_Deinit(std::uintptr_t handle) {
  try {
    TheDriver().EndInstance(handle);
  } catch (const std::exception&) {
    // The instance is unlinked before anything can throw; it is gone either way.
  }
  return 1;
}

std::uintptr_t DSK_Open(std::uintptr_t handle, std::uint32_t /*access*/, std::uint32_t /*shareMode*/) {
  return TheDriver().disks().Find(handle) ? handle : 0;
}

int DSK_Close(std::uintptr_t handle) { return TheDriver().disks().Find(handle) ? 1 : 0; }

std::uint32_t DSK_Read(std::uintptr_t, void*, std::uint32_t) { return 0; }

std::uint32_t DSK_Write(std::uintptr_t, const void*, std::uint32_t) { return 0; }

std::uint32_t DSK_Seek(std::uintptr_t, std::int32_t, std::uint32_t) { return 0; }

int DSK_IOControl(std::uintptr_t handle, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                  std::uint32_t outSize, std::uint32_t* bytesReturned) {
  try {
    return cryptdisk::HandleDiskRequest(TheDriver().disks(), handle, code, in, inSize, out, outSize, bytesReturned)
               ? 1
               : 0;
  } catch (const std::exception&) {
    platform::SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

void DSK_PowerUp(std::uintptr_t) {}

void DSK_PowerDown(std::uintptr_t) {}

}  // extern "C"
