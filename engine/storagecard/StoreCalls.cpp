/*
 * Moving an OwnedStoreHandle closes whatever the target held, then takes the other's handle and
 * leaves the source invalid, so one handle is never closed by two owners.
 */
#include "engine/storagecard/StoreCalls.h"

#include <utility>

namespace engine {

OwnedStoreHandle& OwnedStoreHandle::operator=(OwnedStoreHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    calls_ = other.calls_;
    handle_ = std::exchange(other.handle_, platform::kInvalidStorageHandle);
    kind_ = other.kind_;
  }
  return *this;
}

void OwnedStoreHandle::Reset() {
  if (calls_ == nullptr || !IsStorageHandle(handle_)) return;
  // The handle is cleared before closing, so a repeated Reset closes nothing.
  const StorageHandle handle = std::exchange(handle_, platform::kInvalidStorageHandle);
  switch (kind_) {
    case Kind::StoreOrPartition:
      calls_->CloseHandle(handle);
      break;
    case Kind::StoreSearch:
      calls_->FindCloseStore(handle);
      break;
    case Kind::PartitionSearch:
      calls_->FindClosePartition(handle);
      break;
  }
}

}  // namespace engine
