/*
 * Keeps a whole disk as one byte vector behind a mutex. Each transfer is a single locked copy, and
 * Snapshot copies all of it under the same lock.
 */
#include "tests/support/MemoryDisk.h"

#include <algorithm>

namespace platform::storage {
namespace {
// Any size that BlockDevice rejects falls back to 512 bytes.
std::uint32_t SaneSectorSize(std::uint32_t bytes) { return BlockDevice::IsValidSectorSize(bytes) ? bytes : 512; }
}  // namespace

MemoryDisk::MemoryDisk(std::uint64_t sectorCount, std::uint32_t sectorSize)
    : sectorSize_(SaneSectorSize(sectorSize)),
      sectorCount_(sectorCount),
      bytes_(static_cast<std::size_t>(sectorCount * sectorSize_)) {}

MemoryDisk::MemoryDisk(std::vector<std::byte> image, std::uint32_t sectorSize)
    : sectorSize_(SaneSectorSize(sectorSize)), sectorCount_(image.size() / sectorSize_), bytes_(std::move(image)) {
  // Example: a 1000-byte image at 512 bytes a sector gives one sector, and the resize drops the
  // last 488 bytes.
  bytes_.resize(static_cast<std::size_t>(sectorCount_ * sectorSize_));
}

std::vector<std::byte> MemoryDisk::Snapshot() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

Status MemoryDisk::ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  (void)count;
  std::lock_guard lock(mutex_);
  const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(lba * sectorSize_);
  // The buffer's size, not count, decides how many bytes are copied, starting at byte lba times
  // the sector size.
  std::copy(from, from + static_cast<std::ptrdiff_t>(buffer.size()), buffer.begin());
  return {};
}

Status MemoryDisk::WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  (void)count;
  std::lock_guard lock(mutex_);
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(lba * sectorSize_));
  return {};
}

}  // namespace platform::storage
