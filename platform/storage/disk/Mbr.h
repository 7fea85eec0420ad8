// The master boot record: one primary partition over a whole disk (for a store formatted
// automatically), and finding a disk's volume: in its first FAT partition, or, on a disk
// without a partition table whose first sector is a FAT boot sector (a "superfloppy"), on the
// whole disk. Only a disk that was never written counts as blank: one whose table or boot
// sector is damaged (or a card read under the wrong key) is never taken for a new disk. A disk
// whose table is sound but for a partition reaching past the disk's end was made smaller than
// its volume: it is unreadable, and no volume is looked for behind its table, so nothing on it
// is read as a volume or written until it is made large enough again.
//
// MBR layout: 0 boot code (zero here)  440 disk signature (4)  446 four 16-byte entries
//   (0 status 0x00/0x80  1 CHS first (3)  4 type  5 CHS last (3)  8 first sector (4)
//   12 sector count (4))  510 signature 0x55 0xAA.
#pragma once

#include <cstdint>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/fat/BootSector.h"

namespace platform::storage {

inline constexpr std::uint8_t kPartitionFat12 = 0x01;
inline constexpr std::uint8_t kPartitionFat16Small = 0x04;  // FAT16 under 32 MiB
inline constexpr std::uint8_t kPartitionFat16 = 0x06;
inline constexpr std::uint8_t kPartitionFat32 = 0x0B;     // ends within reach of CHS addressing
inline constexpr std::uint8_t kPartitionFat32Lba = 0x0C;  // reaches past it
inline constexpr std::uint8_t kPartitionFat16Lba = 0x0E;  // recognised, not written

enum class DiskLayout {
  Blank,        // never written (its head is one 8-byte pattern repeated): ready to be partitioned
  Partitioned,  // a FAT partition was found
  Superfloppy,  // the whole disk is one FAT volume
  Foreign,      // a valid partition table without a FAT partition: left alone
  Recovered,    // no valid table, but a FAT volume at a usual partition start: read-only
  Unreadable,   // written, but neither a table nor a volume can be found, or the disk is
                // smaller than its partitions: left alone
};

struct VolumeLocation {
  DiskLayout layout = DiskLayout::Blank;
  std::uint64_t firstSector = 0;
  std::uint64_t sectorCount = 0;
  std::uint8_t partitionType = 0;  // for Partitioned
};

Result<VolumeLocation> LocateVolume(BlockDevice& disk);

// The MBR partition type of a FAT volume of this type at this place on the disk.
std::uint8_t PartitionTypeFor(fat::FatType type, std::uint64_t firstSector, std::uint64_t sectorCount);

// Writes an MBR holding one primary partition over the rest of the disk, its start aligned to
// 1 MiB on disks of 64 MiB and more and to 32 KiB on smaller ones, its type from the FAT type
// the formatter will choose for its size. The partition's first sector is zeroed, so no stale
// boot sector is taken for a volume. Returns where the partition lies.
Result<VolumeLocation> PartitionWholeDisk(BlockDevice& disk);

// The most sectors the FAT partition starting at `firstSector` could span: to the disk's end,
// to the next partition's start, or to the last sector an MBR addresses, whichever comes first.
// InvalidArgument when the disk's sound table holds no such partition.
Result<std::uint64_t> PartitionRoom(BlockDevice& disk, std::uint64_t firstSector);

// Rewrites the length of the FAT partition starting at `firstSector` (with its last CHS
// address, and its type when that was the one PartitionTypeFor gives a `type` volume of the old
// length), then flushes the disk. Answers the entry's type. InvalidArgument, with nothing
// written, when there is no such partition or the length is 0 or exceeds PartitionRoom.
Result<std::uint8_t> SetPartitionLength(BlockDevice& disk, std::uint64_t firstSector, std::uint64_t sectorCount,
                                        fat::FatType type);

}  // namespace platform::storage
