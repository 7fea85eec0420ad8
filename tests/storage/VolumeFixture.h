// A volume formatted by our formatter on a disk in memory, mounted with a fixed clock, and
// checked with fsck.fat on request.
#pragma once

#include <memory>

#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {

inline const platform::storage::fat::DateTime kFixedTime{2008, 3, 14, 15, 9, 26, 530};

inline platform::storage::fat::FormatOptions Clusters(std::uint32_t bytes,
                                                      std::optional<platform::storage::fat::FatType> type = {}) {
  platform::storage::fat::FormatOptions options;
  options.bytesPerCluster = bytes;
  options.type = type;
  return options;
}

class VolumeFixture {
 public:
  VolumeFixture(std::uint64_t sectors, platform::storage::fat::FormatOptions options = {}) {
    disk_ = std::make_shared<platform::storage::MemoryDisk>(sectors);
    EXPECT_TRUE(IsOk(platform::storage::fat::FormatVolume(*disk_, options)));
    Remount();
  }

  platform::storage::fat::FatVolume& volume() { return *volume_; }
  std::shared_ptr<platform::storage::fat::FatVolume> shared() { return volume_; }
  platform::storage::MemoryDisk& disk() { return *disk_; }
  std::shared_ptr<platform::storage::MemoryDisk> sharedDisk() { return disk_; }
  void SetTime(const platform::storage::fat::DateTime& when) { *now_ = when; }

  // Flushes and drops the volume, leaving the disk to others.
  void Dismount() {
    if (volume_) {
      EXPECT_TRUE(IsOk(volume_->Flush()));
    }
    volume_.reset();
  }

  // Mounts the disk afresh (after Dismount() when there is a volume).
  void Remount() {
    Dismount();
    platform::storage::fat::MountOptions options;
    auto now = now_;
    options.clock = [now] { return *now; };
    auto mounted = platform::storage::fat::FatVolume::Mount(disk_, std::move(options));
    EXPECT_TRUE(IsOk(mounted));
    if (mounted) volume_ = *mounted;
  }

  // Flushes and runs fsck.fat -n over a copy of the disk. The volume is still mounted, so the
  // copy has its dirty marks taken off first, as the clean unmount it stands for would.
  ToolResult Check() {
    EXPECT_TRUE(IsOk(volume_->Flush()));
    const auto image = scratch_.Path("check.img");
    std::vector<std::byte> bytes = disk_->Snapshot();
    EXPECT_TRUE(ImageMarkedDirty(bytes));
    MarkImageClean(bytes);
    SaveImage(bytes, image);
    return scratch_.Check(image);
  }
  Scratch& scratch() { return scratch_; }

 private:
  Scratch scratch_;
  std::shared_ptr<platform::storage::MemoryDisk> disk_;
  std::shared_ptr<platform::storage::fat::DateTime> now_ =
      std::make_shared<platform::storage::fat::DateTime>(kFixedTime);
  std::shared_ptr<platform::storage::fat::FatVolume> volume_;
};

}  // namespace storage_test
