// The library's list of live disk contexts, newest first, under the list lock.
//
// Lock order: the list lock first, then a context's lock. Handles are numbers drawn once and
// never reused, so a stale handle can never name a later context.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/DiskContext.h"
#include "platform/core/Sync.h"

namespace cryptdisk {

class DiskList {
 public:
  // A fresh handle for a context about to be made.
  std::uintptr_t NewHandle();

  void Add(std::shared_ptr<DiskContext> context);
  // Unlinks the context; from then on every membership test refuses its handle. Null when the
  // handle is not in the list.
  std::shared_ptr<DiskContext> Remove(std::uintptr_t handle);
  // The membership test: the context while its handle is in the list, else null.
  std::shared_ptr<DiskContext> Find(std::uintptr_t handle) const;

  // Calls `visit` for each context, newest first, with the list lock held throughout.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    std::lock_guard lock(lock_);
    for (const std::shared_ptr<DiskContext>& context : contexts_) visit(*context);
  }

 private:
  mutable platform::CriticalSection lock_;
  std::vector<std::shared_ptr<DiskContext>> contexts_;  // guarded by lock_
  std::uintptr_t lastHandle_ = 0;                       // guarded by lock_
};

}  // namespace cryptdisk
