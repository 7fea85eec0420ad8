/*
 * Keeps the disk contexts in a vector under one lock. Find and Remove match contexts by handle
 * number.
 */
#include "driver/DiskList.h"

#include <algorithm>

namespace cryptdisk {

// lastHandle_ starts at 0 and is incremented before it is returned, so the first handle is 1 and 0
// is never issued.
std::uintptr_t DiskList::NewHandle() {
  std::lock_guard lock(lock_);
  return ++lastHandle_;
}

void DiskList::Add(std::shared_ptr<DiskContext> context) {
  std::lock_guard lock(lock_);
  // Inserting at the front keeps the list newest first.
  contexts_.insert(contexts_.begin(), std::move(context));
}

std::shared_ptr<DiskContext> DiskList::Remove(std::uintptr_t handle) {
  std::lock_guard lock(lock_);
  const auto it = std::find_if(contexts_.begin(), contexts_.end(),
                               [handle](const auto& context) { return context->handle() == handle; });
  if (it == contexts_.end()) return nullptr;
  std::shared_ptr<DiskContext> removed = std::move(*it);
  contexts_.erase(it);
  return removed;
}

std::shared_ptr<DiskContext> DiskList::Find(std::uintptr_t handle) const {
  std::lock_guard lock(lock_);
  const auto it = std::find_if(contexts_.begin(), contexts_.end(),
                               [handle](const auto& context) { return context->handle() == handle; });
  return it == contexts_.end() ? nullptr : *it;
}

}  // namespace cryptdisk
