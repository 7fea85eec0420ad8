// The sector interface every storage layer stands on: read and write whole sectors at a
// logical block address. A request reaching outside the device, or whose buffer is not exactly
// count sectors long, is refused whole before any byte moves, in this base class, so no
// implementation can be asked for anything outside itself.
//
// Thread safety: every implementation here may be called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/storage/StorageResult.h"

namespace platform::storage {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  BlockDevice() = default;
  BlockDevice(const BlockDevice&) = delete;
  BlockDevice& operator=(const BlockDevice&) = delete;

  // Fixed for the device's lifetime: a power of two from 512 to 4096, and the count of sectors.
  virtual std::uint32_t sectorSize() const = 0;
  virtual std::uint64_t sectorCount() const = 0;

  Status Read(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer);
  Status Write(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data);
  // Pushes written sectors to stable storage.
  virtual Status Flush() = 0;

  static bool IsValidSectorSize(std::uint32_t bytes);

 protected:
  // Called with a request already checked against the device's bounds.
  virtual Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) = 0;
  virtual Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) = 0;

 private:
  Status CheckRequest(std::uint64_t lba, std::uint32_t count, std::size_t bufferBytes) const;
};

}  // namespace platform::storage
