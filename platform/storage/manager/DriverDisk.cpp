/*
 * Adapts a driver instance's IOControl calls to BlockDevice: Open asks the driver for its geometry
 * once, and reads and writes both go through Transfer, which splits them into requests sent one at
 * a time. An IOControl answer of 0 counts as failure throughout.
 */
#include "platform/storage/manager/DriverDisk.h"

#include <algorithm>

#include "platform/storage/DiskRequests.h"

namespace platform::storage {

namespace {

constexpr std::uint32_t kMaxRequestBytes = 1u << 20;

}  // namespace

Result<std::unique_ptr<DriverDisk>> DriverDisk::Open(const DriverInstance& instance) {
  DISK_INFO info{};
  if (instance.IOControl(DISK_IOCTL_GETINFO, &info, sizeof(info), nullptr, 0, nullptr) == 0) {
    return StorageError::Io;
  }
  // A zero-sector disk, or a sector size IsValidSectorSize refuses, is taken as an I/O failure
  // rather than opened.
  if (!IsValidSectorSize(info.di_bytes_per_sect) || info.di_total_sectors == 0) return StorageError::Io;
  return std::unique_ptr<DriverDisk>(new DriverDisk(instance, info.di_bytes_per_sect, info.di_total_sectors));
}

Status DriverDisk::ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  return Transfer(DISK_IOCTL_READ, lba, count, buffer.data());
}

Status DriverDisk::WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  // The driver only reads from the buffer of a write request.
  return Transfer(DISK_IOCTL_WRITE, lba, count, const_cast<std::byte*>(data.data()));
}

Status DriverDisk::Flush() {
  if (instance_.IOControl(IOCTL_DISK_FLUSH_CACHE, nullptr, 0, nullptr, 0, nullptr) == 0) {
    return StorageError::Io;
  }
  return {};
}

Status DriverDisk::Transfer(std::uint32_t code, std::uint64_t lba, std::uint32_t count, std::byte* bytes) {
  // With 512-byte sectors a request carries at most 2048 sectors, so 5000 sectors go as 2048, 2048
  // and 904; max keeps at least one sector per request.
  const std::uint32_t chunkSectors = std::max<std::uint32_t>(1, kMaxRequestBytes / sectorSize_);
  while (count > 0) {
    const std::uint32_t sectors = std::min(count, chunkSectors);
    SG_REQ request{};
    request.sr_start = static_cast<std::uint32_t>(lba);  // the device's sector count fits 32 bits
    request.sr_num_sec = sectors;
    request.sr_num_sg = 1;
    request.sr_sglist[0].sb_buf = reinterpret_cast<std::uint8_t*>(bytes);
    request.sr_sglist[0].sb_len = sectors * sectorSize_;
    const int ok = instance_.IOControl(code, &request, static_cast<std::uint32_t>(ScatterGatherRequestSize(1)),
                                       nullptr, 0, nullptr);
    // The driver may refuse the call or report failure in sr_status; either stops the transfer,
    // and chunks already sent stay done.
    if (ok == 0 || request.sr_status != 0) return StorageError::Io;
    lba += sectors;
    count -= sectors;
    bytes += static_cast<std::size_t>(sectors) * sectorSize_;
  }
  return {};
}

}  // namespace platform::storage
