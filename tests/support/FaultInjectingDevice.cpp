/*
 * Passes each transfer through to another block device while counting sectors against optional
 * read and write budgets. One mutex guards both budgets and the written count, so a test may
 * change a budget while another thread transfers.
 */
#include "tests/support/FaultInjectingDevice.h"

#include <algorithm>

namespace platform::storage {

FaultInjectingDevice::FaultInjectingDevice(std::shared_ptr<BlockDevice> inner) : inner_(std::move(inner)) {}

void FaultInjectingDevice::FailWritesAfter(std::uint64_t sectors) {
  std::lock_guard lock(mutex_);
  writeBudget_ = sectors;
}

void FaultInjectingDevice::FailReadsAfter(std::uint64_t sectors) {
  std::lock_guard lock(mutex_);
  readBudget_ = sectors;
}

void FaultInjectingDevice::Heal() {
  std::lock_guard lock(mutex_);
  writeBudget_.reset();
  readBudget_.reset();
}

std::uint64_t FaultInjectingDevice::sectorsWritten() const {
  std::lock_guard lock(mutex_);
  return sectorsWritten_;
}

Status FaultInjectingDevice::Flush() {
  {
    std::lock_guard lock(mutex_);
    // Flush fails only when a write budget exists and is spent. The lock is released before the
    // inner flush runs.
    if (writeBudget_ && *writeBudget_ == 0) return StorageError::Io;
  }
  return inner_->Flush();
}

Status FaultInjectingDevice::ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) {
  std::lock_guard lock(mutex_);
  if (readBudget_) {
    // A read that would cross the budget reads nothing at all and spends what was left, so every
    // later read fails too.
    if (*readBudget_ < count) {
      *readBudget_ = 0;
      return StorageError::Io;
    }
    *readBudget_ -= count;
  }
  return inner_->Read(lba, count, buffer);
}

Status FaultInjectingDevice::WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) {
  std::lock_guard lock(mutex_);
  std::uint32_t allowed = count;
  // Example: with a budget of 3, a 5-sector write stores sectors 0 to 2, leaves the budget at 0
  // and returns Io. The next write stores none, although a zero-sector write still succeeds.
  if (writeBudget_) allowed = static_cast<std::uint32_t>(std::min<std::uint64_t>(*writeBudget_, count));
  if (allowed > 0) {
    const std::size_t bytes = static_cast<std::size_t>(allowed) * sectorSize();
    if (Status written = inner_->Write(lba, allowed, data.first(bytes)); !written) return written;
    sectorsWritten_ += allowed;
    if (writeBudget_) *writeBudget_ -= allowed;
  }
  return allowed == count ? Status{} : Status{StorageError::Io};
}

}  // namespace platform::storage
