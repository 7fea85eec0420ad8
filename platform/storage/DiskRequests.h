// The disk requests a block driver answers and the storage manager and the store calls send:
// the request codes, the geometry, scatter/gather and device-information records, and their
// flags. Drivers publish them through their own interface header; they live here because the
// platform sends them and never includes a driver.
//
// Host layout of the records. The device lays SG_REQ out with 4-byte pointers (a 20-byte
// header and 8-byte SG_BUF entries). On this host pointers are 8 bytes, so SG_REQ and SG_BUF
// are the host's natural structures with pointer-sized fields, and a request's input size must
// be at least offsetof(SG_REQ, sr_sglist) + sizeof(SG_BUF) * sr_num_sg. Likewise the output of
// IOCTL_DISK_GET_SECTOR_ADDR is an array of pointer-sized addresses (see below).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::storage {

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

}  // namespace platform::storage
