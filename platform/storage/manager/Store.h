// One store of the storage manager: a disk, the FAT partition found on it, and that partition's
// mount as the folder root/<folder>. Programs mount and dismount the partition and move its
// sectors through the store calls.
//
// Sector access while the file system has the partition: reads are served after the volume has
// flushed everything it caches, so they see what the file system has acknowledged; writes are
// refused (ERROR_ACCESS_DENIED), because the file system's cached FAT and folders would
// overwrite them or be contradicted by them. A partition is edited sector by sector only while
// it is dismounted.
//
// Results are the device's error codes (0 for success). Thread safety: every call takes the
// store's own lock; the disk's transfers need no other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fuse/FuseMount.h"

namespace platform::storage {

// The device's code for a partition whose boot sector describes no volume it knows.
inline constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;

struct StoreDescription {
  std::u16string deviceName;  // DSK1:
  std::u16string storeName;   // what the disk is: the card's or the image's name
  std::u16string profile;     // the store profile's name
  std::uint64_t sectorCount = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t partitionCount = 0;
  std::uint32_t mountedCount = 0;
};

struct PartitionDescription {
  std::u16string name;        // Part00
  std::u16string volumeName;  // \<folder>: where it is, or would be, mounted
  std::u16string fileSystem;  // FAT12, FAT16 or FAT32 as its boot sector says; empty when unknown
  std::uint64_t sectorCount = 0;
  std::uint8_t partitionType = 0;  // the MBR type; 0 on a disk without a partition table
  bool mounted = false;
};

class Store {
 public:
  // `partition` is where the disk's FAT volume lies, if anywhere; `root` the device's root/.
  Store(std::u16string deviceName, std::u16string storeName, std::u16string profile, std::u16string folder,
        std::shared_ptr<BlockDevice> disk, std::optional<VolumeLocation> partition, std::filesystem::path root);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::u16string& deviceName() const { return deviceName_; }
  // What the disk is: a card's name (its folder) or a storage card image's.
  const std::u16string& storeName() const { return storeName_; }
  // True once the store's disk has gone (Close).
  bool IsClosed() const;

  StoreDescription Describe() const;
  std::vector<PartitionDescription> Partitions() const;

  // Mounts the store's partition as its profile asks at attach; kErrorUnrecognizedVolume when
  // the disk holds no FAT partition.
  std::uint32_t MountDefaultPartition();
  // Mounting a mounted partition, or dismounting a dismounted one, does nothing and succeeds.
  std::uint32_t MountPartition(std::u16string_view partition);
  std::uint32_t DismountPartition(std::u16string_view partition);
  // Whole sectors counted from the partition's start; nothing outside it is ever touched
  // (ERROR_SECTOR_NOT_FOUND). The buffer is exactly count sectors long.
  std::uint32_t ReadSectors(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                            std::span<std::byte> buffer);
  std::uint32_t WriteSectors(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                             std::span<const std::byte> data);

  // Ends the store with its disk: the partition is unmounted (everything acknowledged reaches
  // the disk first) and every later call answers ERROR_INVALID_HANDLE.
  void Close();

 private:
  // Everything below requires mutex_ held.
  std::uint32_t CheckPartition(std::u16string_view partition) const;
  std::uint32_t CheckTransfer(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                              std::size_t bufferBytes) const;
  void UnmountLocked();
  PartitionDescription DescribePartition() const;

  // Fixed after construction.
  const std::u16string deviceName_;
  const std::u16string storeName_;
  const std::u16string profile_;
  const std::u16string folder_;
  const std::shared_ptr<BlockDevice> disk_;
  const std::optional<VolumeLocation> location_;
  const std::shared_ptr<BlockDevice> partition_;  // the window on disk_; none without a partition
  const std::filesystem::path root_;

  mutable std::mutex mutex_;
  std::shared_ptr<fat::FatVolume> volume_;    // guarded by mutex_; while mounted
  std::unique_ptr<fuse::FuseMount> mount_;    // guarded by mutex_; while mounted
  bool closed_ = false;                       // guarded by mutex_
};

}  // namespace platform::storage
