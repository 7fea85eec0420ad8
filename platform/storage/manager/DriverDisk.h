// A driver instance's disk as a sector device: DISK_IOCTL_GETINFO for its geometry,
// scatter/gather DISK_IOCTL_READ and DISK_IOCTL_WRITE requests for its sectors, and
// IOCTL_DISK_FLUSH_CACHE to have what it wrote reach the host's disk.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/manager/DiskConsumer.h"

namespace platform::storage {

class DriverDisk final : public BlockDevice {
 public:
  // Io when the driver refuses the geometry request or reports a geometry no device can have.
  static Result<std::unique_ptr<DriverDisk>> Open(const DriverInstance& instance);

  std::uint32_t sectorSize() const override { return sectorSize_; }
  std::uint64_t sectorCount() const override { return sectorCount_; }
  // Writes reach the card file's pages at once but its disk only on the driver's schedule, so
  // a sync asks the driver for one. Io when the driver refuses or fails it.
  Status Flush() override;

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override;
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override;

 private:
  DriverDisk(const DriverInstance& instance, std::uint32_t sectorSize, std::uint64_t sectorCount)
      : instance_(instance), sectorSize_(sectorSize), sectorCount_(sectorCount) {}
  // One request per chunk of at most kMaxRequestBytes, each with one buffer.
  Status Transfer(std::uint32_t code, std::uint64_t lba, std::uint32_t count, std::byte* bytes);

  const DriverInstance instance_;
  const std::uint32_t sectorSize_;
  const std::uint64_t sectorCount_;
};

}  // namespace platform::storage
