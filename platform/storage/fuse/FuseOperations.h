// The FUSE operations over one FAT volume: translation only. Paths arrive as UTF-8 and go to
// the volume as UTF-16; results come back as stat records and negative errno values.
#pragma once

#define FUSE_USE_VERSION 314
#include <fuse3/fuse.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/storage/fat/FatVolume.h"

namespace platform::storage::fuse {

// What a FUSE session serves; reached from each operation through the context's private data.
class FuseFileSystem {
 public:
  explicit FuseFileSystem(std::shared_ptr<fat::FatVolume> volume) : volume_(std::move(volume)) {}
  ~FuseFileSystem() { CloseAll(); }
  FuseFileSystem(const FuseFileSystem&) = delete;
  FuseFileSystem& operator=(const FuseFileSystem&) = delete;

  static const fuse_operations& Operations();

  fat::FatVolume& volume() { return *volume_; }
  // Files the kernel never released (a session ended under them) are closed here, so their
  // sizes reach the volume.
  void CloseAll();
  // Removes the hidden files that stand for unlinked files still open, before the mount. libfuse
  // removes each at its last close, and those still open when its session ends; only a crash
  // leaves any, so only a volume whose last mount did not end cleanly is searched. Answers how
  // many were removed.
  int RemoveHiddenFiles();

  std::uint64_t AddFile(fat::FatFile file);
  std::shared_ptr<fat::FatFile> FindFile(std::uint64_t handle);
  std::shared_ptr<fat::FatFile> TakeFile(std::uint64_t handle);

 private:
  const std::shared_ptr<fat::FatVolume> volume_;
  std::mutex mutex_;
  std::uint64_t nextHandle_ = 1;                                               // guarded by mutex_
  std::unordered_map<std::uint64_t, std::shared_ptr<fat::FatFile>> files_;  // guarded by mutex_
};

}  // namespace platform::storage::fuse
