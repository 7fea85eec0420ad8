// The cryptdisk stream interface: the entry points that the device manager resolves by the
// prefix "DSK" (dlsym of "DSK_Init" ... "DSK_PowerDown"), and the disk request records and
// codes that DSK_IOControl accepts.
//
// Entry points have C linkage and plain C types. A handle is an opaque non-zero number; a
// handle that is not (or no longer) a live instance is refused, never dereferenced. Results
// typed int are the device's BOOL: 1 (TRUE) or 0 (FALSE). Failures set the thread's last error
// (platform::GetLastError).
//
// The records and codes are the platform's disk requests (platform/storage/DiskRequests.h),
// named here as the driver and its callers know them.
#pragma once

#include <cstdint>

#include "platform/storage/DiskRequests.h"

namespace cryptdisk {

using platform::storage::DISK_INFO;
using platform::storage::DISK_INFO_FLAG_CHS_UNCERTAIN;
using platform::storage::DISK_INFO_FLAG_UNFORMATTED;
using platform::storage::DISK_INFO_FLAG_PAGEABLE;
using platform::storage::SG_BUF;
using platform::storage::PFN_REQDONE;
using platform::storage::SG_REQ;
using platform::storage::MAX_SG_BUF;
using platform::storage::ScatterGatherRequestSize;
using platform::storage::STORAGEDEVICEINFO;
using platform::storage::STORAGE_DEVICE_CLASS_BLOCK;
using platform::storage::STORAGE_DEVICE_TYPE_UNKNOWN;
using platform::storage::STORAGE_DEVICE_FLAG_READWRITE;
using platform::storage::DISK_IOCTL_GETINFO;
using platform::storage::DISK_IOCTL_READ;
using platform::storage::DISK_IOCTL_WRITE;
using platform::storage::DISK_IOCTL_INITIALIZED;
using platform::storage::DISK_IOCTL_SETINFO;
using platform::storage::DISK_IOCTL_FORMAT_MEDIA;
using platform::storage::DISK_IOCTL_GETNAME;
using platform::storage::IOCTL_DISK_DEVICE_INFO;
using platform::storage::IOCTL_DISK_GETINFO;
using platform::storage::IOCTL_DISK_SETINFO;
using platform::storage::IOCTL_DISK_READ;
using platform::storage::IOCTL_DISK_WRITE;
using platform::storage::IOCTL_DISK_FORMAT_MEDIA;
using platform::storage::IOCTL_DISK_GETNAME;
using platform::storage::IOCTL_DISK_FLUSH_CACHE;
using platform::storage::IOCTL_DISK_GET_SECTOR_ADDR;
using platform::storage::kNoSectorAddress;

// Entry point types, for the device manager's dlsym.
using DSK_InitFunction = std::uintptr_t (*)(const char16_t*, const void*);
using DSK_DeinitFunction = int (*)(std::uintptr_t);
using DSK_OpenFunction = std::uintptr_t (*)(std::uintptr_t, std::uint32_t, std::uint32_t);
using DSK_CloseFunction = int (*)(std::uintptr_t);
using DSK_ReadFunction = std::uint32_t (*)(std::uintptr_t, void*, std::uint32_t);
using DSK_WriteFunction = std::uint32_t (*)(std::uintptr_t, const void*, std::uint32_t);
using DSK_SeekFunction = std::uint32_t (*)(std::uintptr_t, std::int32_t, std::uint32_t);
using DSK_IOControlFunction = int (*)(std::uintptr_t, std::uint32_t, void*, std::uint32_t, void*, std::uint32_t,
                                      std::uint32_t*);
using DSK_PowerFunction = void (*)(std::uintptr_t);

}  // namespace cryptdisk

#if defined(__GNUC__)
#define CRYPTDISK_EXPORT __attribute__((visibility("default")))
#else
#define CRYPTDISK_EXPORT
#endif

extern "C" {

// Starts an instance for the card that the driver key "Drivers\Builtin\QuarnelSD" describes.
// `activeKeyPath` is the instance's active key under HKEY_LOCAL_MACHINE (may be null);
// `busContext` is unused. The instance handle, or 0 on failure.
CRYPTDISK_EXPORT std::uintptr_t DSK_Init(const char16_t* activeKeyPath, const void* busContext);
// Ends the instance: written data reaches the card file on the host's disk, the file is
// unmapped. Always TRUE.
CRYPTDISK_EXPORT int DSK_Deinit(std::uintptr_t handle);
// The same handle if it is a live instance, else 0.
CRYPTDISK_EXPORT std::uintptr_t DSK_Open(std::uintptr_t handle, std::uint32_t access, std::uint32_t shareMode);
// TRUE if the handle is a live instance, else FALSE; nothing else happens.
CRYPTDISK_EXPORT int DSK_Close(std::uintptr_t handle);
// The driver has no byte-stream access: these answer 0.
CRYPTDISK_EXPORT std::uint32_t DSK_Read(std::uintptr_t handle, void* buffer, std::uint32_t count);
CRYPTDISK_EXPORT std::uint32_t DSK_Write(std::uintptr_t handle, const void* buffer, std::uint32_t count);
CRYPTDISK_EXPORT std::uint32_t DSK_Seek(std::uintptr_t handle, std::int32_t distance, std::uint32_t method);
// A disk request (codes above). TRUE or FALSE, with the last error set as each request says.
CRYPTDISK_EXPORT int DSK_IOControl(std::uintptr_t handle, std::uint32_t code, void* in, std::uint32_t inSize,
                                   void* out, std::uint32_t outSize, std::uint32_t* bytesReturned);
// Nothing is done.
CRYPTDISK_EXPORT void DSK_PowerUp(std::uintptr_t handle);
CRYPTDISK_EXPORT void DSK_PowerDown(std::uintptr_t handle);

}  // extern "C"
