// A disk held in memory, for tests and benchmarks, and for building images in them.
#pragma once

#include <mutex>
#include <vector>

#include "platform/storage/device/BlockDevice.h"

namespace platform::storage {

class MemoryDisk final : public BlockDevice {
 public:
  // A zero-filled disk. An invalid sector size is taken as 512.
  explicit MemoryDisk(std::uint64_t sectorCount, std::uint32_t sectorSize = 512);
  // A disk holding `image`; a trailing part shorter than one sector is dropped.
  MemoryDisk(std::vector<std::byte> image, std::uint32_t sectorSize);

  std::uint32_t sectorSize() const override { return sectorSize_; }
  std::uint64_t sectorCount() const override { return sectorCount_; }
  Status Flush() override { return {}; }

  // A copy of every byte of the disk.
  std::vector<std::byte> Snapshot() const;

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override;
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override;

 private:
  const std::uint32_t sectorSize_;
  const std::uint64_t sectorCount_;
  mutable std::mutex mutex_;
  std::vector<std::byte> bytes_;  // guarded by mutex_
};

}  // namespace platform::storage
