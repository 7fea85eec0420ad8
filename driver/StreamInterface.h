// The cryptdisk stream interface: the entry points that the device manager resolves by the
// prefix "DSK" (dlsym of "DSK_Init" ... "DSK_PowerDown"), and the disk request records and
// codes that DSK_IOControl accepts.
//
// Entry points have C linkage and plain C types. A handle is an opaque non-zero number; a
// handle that is not (or no longer) a live instance is refused, never dereferenced. Results
// typed int are the device's BOOL: 1 (TRUE) or 0 (FALSE). Failures set the thread's last error
// (platform::GetLastError).
//
// Host layout of the records. The device lays SG_REQ out with 4-byte pointers (a 20-byte
// header and 8-byte SG_BUF entries). On this host pointers are 8 bytes, so SG_REQ and SG_BUF
// are the host's natural structures with pointer-sized fields, and a request's input size must
// be at least offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * sr_num_sg. Likewise the output of
// IOCTL_DISK_GET_SECTOR_ADDR is an array of pointer-sized addresses (see below).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptdisk {

struct DISK_INFO {
  std::uint32_t di_total_sectors;
  std::uint32_t di_bytes_per_sect;
  std::uint32_t di_cylinders;
  std::uint32_t di_heads;
  std::uint32_t di_sectors;
  std::uint32_t di_flags;
};
static_assert(sizeof(DISK_INFO) == 24);

inline constexpr std::uint32_t DISK_INFO_FLAG_CHS_UNCERTAIN = 2;
inline constexpr std::uint32_t DISK_INFO_FLAG_UNFORMATTED = 4;
inline constexpr std::uint32_t DISK_INFO_FLAG_PAGEABLE = 8;

struct SG_BUF {
  std::uint8_t* sb_buf;
  std::uint32_t sb_len;
};

struct SG_REQ;
using PFN_REQDONE = void (*)(SG_REQ*);

struct SG_REQ {
  std::uint32_t sr_start;    // first sector
  std::uint32_t sr_num_sec;  // sector count
  std::uint32_t sr_num_sg;   // buffers that follow
  std::uint32_t sr_status;   // written by the driver
  PFN_REQDONE sr_callback;   // never called
  SG_BUF sr_sglist[1];       // sr_num_sg entries; the record is allocated to hold them all
};

inline constexpr std::uint32_t MAX_SG_BUF = 8;

// The input size that a scatter/gather request with `buffers` entries needs.
constexpr std::size_t ScatterGatherRequestSize(std::uint32_t buffers) {
  return offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * buffers;
}

struct STORAGEDEVICEINFO {
  std::uint32_t cbSize;  // not touched by the driver
  char16_t szProfile[32];
  std::uint32_t dwDeviceClass;
  std::uint32_t dwDeviceType;
  std::uint32_t dwDeviceFlags;
};
static_assert(sizeof(STORAGEDEVICEINFO) == 80);

inline constexpr std::uint32_t STORAGE_DEVICE_CLASS_BLOCK = 1;
inline constexpr std::uint32_t STORAGE_DEVICE_TYPE_UNKNOWN = 0x20000000;
inline constexpr std::uint32_t STORAGE_DEVICE_FLAG_READWRITE = 1;

// Request codes.
inline constexpr std::uint32_t DISK_IOCTL_GETINFO = 1;
inline constexpr std::uint32_t DISK_IOCTL_READ = 2;
inline constexpr std::uint32_t DISK_IOCTL_WRITE = 3;
inline constexpr std::uint32_t DISK_IOCTL_INITIALIZED = 4;
inline constexpr std::uint32_t DISK_IOCTL_SETINFO = 5;
inline constexpr std::uint32_t DISK_IOCTL_FORMAT_MEDIA = 6;
inline constexpr std::uint32_t DISK_IOCTL_GETNAME = 9;
inline constexpr std::uint32_t IOCTL_DISK_DEVICE_INFO = 0x71800;
inline constexpr std::uint32_t IOCTL_DISK_GETINFO = 0x71C00;
inline constexpr std::uint32_t IOCTL_DISK_SETINFO = 0x71C04;
inline constexpr std::uint32_t IOCTL_DISK_READ = 0x75C08;
inline constexpr std::uint32_t IOCTL_DISK_WRITE = 0x79C0C;
inline constexpr std::uint32_t IOCTL_DISK_FORMAT_MEDIA = 0x79C14;
inline constexpr std::uint32_t IOCTL_DISK_GETNAME = 0x71C20;
// No buffers (any given are ignored). TRUE once everything written since the last sync and the
// card file itself are on the host's disk; FALSE with ERROR_WRITE_FAULT when the host failed.
inline constexpr std::uint32_t IOCTL_DISK_FLUSH_CACHE = 0x71C24;
// Input: an array of 32-bit sector numbers. Output: one std::uintptr_t per sector number
// (input size / 4 entries, so the output size must be that count times sizeof(uintptr_t)):
// the address of the sector's enciphered bytes in the driver's mapping, or
// kNoSectorAddress for a sector outside the card.
inline constexpr std::uint32_t IOCTL_DISK_GET_SECTOR_ADDR = 0x71C50;
inline constexpr std::uintptr_t kNoSectorAddress = UINTPTR_MAX;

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
