/*
 * Translates view-relative sector numbers to disk sectors by adding firstSector_. Create has
 * already checked that the whole window lies on the disk.
 */
#include "platform/storage/device/PartitionView.h"

namespace platform::storage {

Result<std::unique_ptr<PartitionView>> PartitionView::Create(std::shared_ptr<BlockDevice> disk,
                                                             std::uint64_t firstSector, std::uint64_t sectorCount) {
  if (!disk) return StorageError::InvalidArgument;
  const std::uint64_t total = disk->sectorCount();
  // An overflow-safe bounds check: on a 1000-sector disk at firstSector 900, a count of 100 fits,
  // while 150 is refused because 150 > 1000 - 900.
  if (firstSector > total || sectorCount > total - firstSector) return StorageError::OutOfRange;
  return std::unique_ptr<PartitionView>(new PartitionView(std::move(disk), firstSector, sectorCount));
}

Status PartitionView::ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  // This goes through the disk's public Read, so the disk checks the translated request against
  // its own bounds as well.
  return disk_->Read(firstSector_ + lba, count, buffer);
}

Status PartitionView::WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  return disk_->Write(firstSector_ + lba, count, data);
}

}  // namespace platform::storage
