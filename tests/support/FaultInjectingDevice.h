// Wraps a device and fails its transfers on demand, as a card pulled or a device losing power
// would: after a budget of sectors, writes fail; a write crossing the budget stores its first
// sectors (up to the budget) and then fails, leaving the rest of it unwritten.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/storage/device/BlockDevice.h"

namespace platform::storage {

class FaultInjectingDevice final : public BlockDevice {
 public:
  explicit FaultInjectingDevice(std::shared_ptr<BlockDevice> inner);

  std::uint32_t sectorSize() const override { return inner_->sectorSize(); }
  std::uint64_t sectorCount() const override { return inner_->sectorCount(); }
  Status Flush() override;

  // After `sectors` more sectors have been written, every write (and flush) fails with Io.
  void FailWritesAfter(std::uint64_t sectors);
  // After `sectors` more sectors have been read, every read fails with Io.
  void FailReadsAfter(std::uint64_t sectors);
  // Transfers succeed again.
  void Heal();

  // Sectors written through this wrapper since it was made.
  std::uint64_t sectorsWritten() const;

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override;
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override;

 private:
  const std::shared_ptr<BlockDevice> inner_;
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> writeBudget_;  // guarded by mutex_; none: unlimited
  std::optional<std::uint64_t> readBudget_;   // guarded by mutex_
  std::uint64_t sectorsWritten_ = 0;          // guarded by mutex_
};

}  // namespace platform::storage
