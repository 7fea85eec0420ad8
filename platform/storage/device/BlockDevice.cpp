/*
 * Requests are checked once in the base class before ReadSectors or WriteSectors run, so
 * implementations only ever see in-bounds requests with exactly sized buffers.
 */
#include "platform/storage/device/BlockDevice.h"

namespace platform::storage {

bool BlockDevice::IsValidSectorSize(std::uint32_t bytes) {
  // A power-of-two test: 4096 & 4095 is 0 and passes, while 1536 & 1535 is 1024, so 1536 is
  // refused.
  return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

Status BlockDevice::CheckRequest(std::uint64_t lba, std::uint32_t count, std::size_t bufferBytes) const {
  if (bufferBytes != static_cast<std::uint64_t>(count) * sectorSize()) return StorageError::InvalidArgument;
  const std::uint64_t total = sectorCount();
  // Comparing against total - lba keeps lba + count from wrapping. With total 100 and lba 98, a
  // count of 3 is refused because 3 > 2.
  if (lba > total || count > total - lba) return StorageError::OutOfRange;
  return {};
}

Status BlockDevice::Read(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  if (Status checked = CheckRequest(lba, count, buffer.size()); !checked) return checked;
  if (count == 0) return {};
  return ReadSectors(lba, count, buffer);
}

Status BlockDevice::Write(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  if (Status checked = CheckRequest(lba, count, data.size()); !checked) return checked;
  if (count == 0) return {};
  return WriteSectors(lba, count, data);
}

}  // namespace platform::storage
