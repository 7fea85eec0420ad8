/*
 * Serves the disk requests a partition gets from its block device, for the storage card tests.
 * DeviceIoControl answers the info request from the device's geometry. For reads and writes it
 * records each request in `transfers`, checks its shape and may fail it on purpose while
 * `failNext` lasts. Otherwise it moves the single scatter-gather buffer through the device. The
 * outcome goes back into sr_status and the last error.
 */
#include "tests/engine/storagecard/StorageCardDoubles.h"

#include <cstring>

#include "platform/core/Win32Errors.h"
#include "platform/storage/DiskRequests.h"

namespace storagecard_test {

using platform::storage::DISK_INFO;
using platform::storage::SG_REQ;

bool BlockDevicePartition::DeviceIoControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                                           std::uint32_t outSize) {
  const auto fail = [](std::uint32_t error) {
    platform::SetLastError(error);
    return false;
  };
  if (code == platform::storage::DISK_IOCTL_GETINFO) {
    // The info goes back through the input buffer. It is copied to `out` only when `out` is given
    // with exactly the struct's size.
    if (in == nullptr || inSize != sizeof(DISK_INFO)) return fail(platform::ERROR_INVALID_PARAMETER);
    DISK_INFO info{};
    info.di_total_sectors = static_cast<std::uint32_t>(disk_->sectorCount());
    info.di_bytes_per_sect = disk_->sectorSize();
    std::memcpy(in, &info, sizeof(info));
    if (out != nullptr && outSize == sizeof(info)) std::memcpy(out, &info, sizeof(info));
    return true;
  }
  const bool write = code == platform::storage::DISK_IOCTL_WRITE;
  if ((!write && code != platform::storage::DISK_IOCTL_READ) || in == nullptr ||
      inSize < platform::storage::ScatterGatherRequestSize(1)) {
    return fail(platform::ERROR_INVALID_PARAMETER);
  }
  auto& request = *static_cast<SG_REQ*>(in);
  // Taken before the status is overwritten below, so tests see what the caller put in.
  statusSeen = request.sr_status;
  // Recorded before the shape checks, so a malformed request still shows up in `transfers`, with
  // succeeded left false.
  transfers.push_back({write, request.sr_start, request.sr_num_sec, false});
  // Exactly one buffer, sized to the sector count: 4 sectors of 512 bytes need sb_len 2048.
  if (request.sr_num_sg != 1 || request.sr_sglist[0].sb_len != request.sr_num_sec * disk_->sectorSize()) {
    return fail(platform::ERROR_INVALID_PARAMETER);
  }
  // An injected failure stamps sr_status and the last error without touching the device.
  if (failNext > 0) {
    --failNext;
    request.sr_status = failWith;
    return fail(failWith);
  }
  const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(request.sr_sglist[0].sb_buf),
                                   request.sr_sglist[0].sb_len);
  const bool done = write ? disk_->Write(request.sr_start, request.sr_num_sec, bytes).ok()
                          : disk_->Read(request.sr_start, request.sr_num_sec, bytes).ok();
  const std::uint32_t error = done ? platform::ERROR_SUCCESS
                                   : (write ? platform::ERROR_WRITE_FAULT : platform::ERROR_READ_FAULT);
  request.sr_status = error;
  transfers.back().succeeded = done;
  if (!done) return fail(error);
  return true;
}

}  // namespace storagecard_test
