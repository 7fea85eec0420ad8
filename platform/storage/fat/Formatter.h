// Formatting a device as one FAT volume: the FAT type and cluster size chosen by size, as a
// storage manager formatting a fresh card would, then boot sector(s), FSInfo, FATs and root.
//
// The size table (512-byte sectors; a band's type is dropped for the next band when its
// cluster count would not fit the type):
//   volume size         type   cluster
//   up to 2 MiB         FAT12   512 B
//   up to 4 MiB         FAT12   1 KiB
//   up to 8 MiB         FAT12   2 KiB
//   up to 16 MiB        FAT12   4 KiB   (FAT12 ends just under 16 MiB: 4084 clusters)
//   up to 128 MiB       FAT16   2 KiB
//   up to 256 MiB       FAT16   4 KiB
//   up to 512 MiB       FAT16   8 KiB
//   up to 1 GiB         FAT16  16 KiB
//   up to 2 GiB         FAT16  32 KiB   (FAT16 ends just under 2 GiB: 65524 clusters)
//   up to 8 GiB         FAT32   4 KiB
//   up to 16 GiB        FAT32   8 KiB
//   up to 32 GiB        FAT32  16 KiB
//   larger              FAT32  32 KiB
// Two FATs; FAT12/16: 1 reserved sector and 512 root entries; FAT32: 32 reserved sectors,
// FSInfo in sector 1, backup boot sector in 6 (and its FSInfo in 7), root folder in cluster 2.
#pragma once

#include <optional>
#include <string>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/fat/BootSector.h"

namespace platform::storage::fat {

struct FormatOptions {
  std::u16string label;                          // up to 11 characters; empty: no label
  std::optional<FatType> type;                   // otherwise by size
  std::optional<std::uint32_t> bytesPerCluster;  // otherwise by size
  std::uint32_t volumeId = 0;                    // 0: taken from the clock
  std::uint32_t hiddenSectors = 0;               // the partition's first sector on its disk
};

struct FormatPlan {
  FatType type = FatType::Fat12;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t rootEntryCount = 0;
  std::uint32_t totalSectors = 0;
  std::uint32_t clusterCount = 0;
};

// The layout a volume of `sectorCount` sectors gets. InvalidArgument when the options cannot
// be met (a type the size cannot hold, a bad cluster size, a volume too small or too large).
Result<FormatPlan> PlanFormat(std::uint64_t sectorCount, std::uint32_t bytesPerSector, const FormatOptions& options);

// Formats the whole device; InvalidName for a label FAT cannot hold.
Status FormatVolume(BlockDevice& device, const FormatOptions& options = {});

}  // namespace platform::storage::fat
