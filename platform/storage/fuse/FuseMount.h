// One FAT volume mounted through FUSE at a host folder, served by its own worker threads until
// it is unmounted. Writes go straight to the volume (no kernel write-back cache), so whatever a
// write() acknowledged is in the volume when Unmount() flushes it. The volume's cached metadata
// reaches the device when a file is closed and, while any is cached, at least once a second, so
// a crash of this process loses no closed file.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/storage/fat/FatVolume.h"

struct fuse;

namespace platform::storage::fuse {

class FuseFileSystem;

class FuseMount {
 public:
  // Mounts the volume at the (existing, empty) folder; nothing when FUSE refuses, with the
  // reason in `error`. `sourceName` shows as the mount's source (such as "DSK1:").
  static std::unique_ptr<FuseMount> Mount(std::shared_ptr<fat::FatVolume> volume,
                                          const std::filesystem::path& mountPoint, const std::string& sourceName,
                                          std::string* error = nullptr);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  // Flushes the volume, then unmounts; when files are still open the mount is detached lazily
  // and their handles are closed here. Answers false when the unmount had to be lazy. Safe to
  // call more than once.
  bool Unmount();

  const std::filesystem::path& mountPoint() const { return mountPoint_; }

 private:
  // One worker's wait for a request or the end: an epoll set of its own, closed with it.
  class WorkerWait {
   public:
    WorkerWait();
    WorkerWait(WorkerWait&& other) noexcept = default;
    WorkerWait& operator=(WorkerWait&&) = delete;
    bool Watch(int fd, bool exclusive);
    // True when the device may hold a request; false at the stop event or on failure.
    bool Wait(int stopFd);

   private:
    UniqueFd fd_;
  };

  FuseMount(std::shared_ptr<fat::FatVolume> volume, std::filesystem::path mountPoint);
  void Serve(WorkerWait& wait);
  // The once-a-second write-back of metadata, until StopWriteBack().
  void RunWriteBack();
  void StopWriteBack();

  std::shared_ptr<fat::FatVolume> volume_;
  std::filesystem::path mountPoint_;
  std::unique_ptr<FuseFileSystem> fileSystem_;
  struct ::fuse* fuse_ = nullptr;
  UniqueFd stopEvent_;  // an eventfd that wakes the workers for the end
  std::vector<std::thread> workers_;
  bool mounted_ = false;
  // fuse_mount succeeded: libfuse keeps what it needs to unmount until fuse_unmount.
  bool sessionMounted_ = false;

  std::mutex writeBackMutex_;
  std::condition_variable writeBackWake_;
  bool writeBackStopping_ = false;  // guarded by writeBackMutex_
  std::thread writeBack_;
};

}  // namespace platform::storage::fuse
