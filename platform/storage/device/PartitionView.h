// A window of sectors on another device: sector 0 of the view is `firstSector` of the disk.
// The base class refuses any request outside the view, so nothing reaches the disk outside it.
#pragma once

#include <memory>

#include "platform/storage/device/BlockDevice.h"

namespace platform::storage {

class PartitionView final : public BlockDevice {
 public:
  // OutOfRange when the window does not lie wholly on the disk.
  static Result<std::unique_ptr<PartitionView>> Create(std::shared_ptr<BlockDevice> disk, std::uint64_t firstSector,
                                                       std::uint64_t sectorCount);

  std::uint32_t sectorSize() const override { return disk_->sectorSize(); }
  std::uint64_t sectorCount() const override { return sectorCount_; }
  std::uint64_t firstSector() const { return firstSector_; }
  Status Flush() override { return disk_->Flush(); }

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override;
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override;

 private:
  PartitionView(std::shared_ptr<BlockDevice> disk, std::uint64_t firstSector, std::uint64_t sectorCount)
      : disk_(std::move(disk)), firstSector_(firstSector), sectorCount_(sectorCount) {}

  const std::shared_ptr<BlockDevice> disk_;
  const std::uint64_t firstSector_;
  const std::uint64_t sectorCount_;
};

}  // namespace platform::storage
