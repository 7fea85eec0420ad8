#include "platform/storage/disk/Mbr.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/Formatter.h"

namespace platform::storage {
namespace {

constexpr std::size_t kDiskSignatureOffset = 440;
constexpr std::size_t kPartitionTableOffset = 446;
constexpr std::size_t kPartitionEntrySize = 16;
constexpr std::size_t kPartitionEntries = 4;
constexpr std::uint8_t kStatusInactive = 0x00;
constexpr std::uint8_t kStatusActive = 0x80;
// CHS addressing as BIOSes translate it: 255 heads, 63 sectors a track, 1024 cylinders.
constexpr std::uint64_t kHeads = 255;
constexpr std::uint64_t kSectorsPerTrack = 63;
constexpr std::uint64_t kChsLimit = 1024 * kHeads * kSectorsPerTrack;
constexpr std::uint64_t kFat16SmallLimit = 65536;  // sectors: 32 MiB
constexpr std::uint64_t kLargeDiskBytes = 64ull * 1024 * 1024;
constexpr std::uint64_t kLargeAlignment = 1024 * 1024;
constexpr std::uint64_t kSmallAlignment = 32 * 1024;
// An entry's first sector and count are 32-bit: no partition reaches past this sector.
constexpr std::uint64_t kMbrSectorLimit = 0xFFFFFFFF;

struct PartitionEntry {
  std::uint8_t status = 0;
  std::uint8_t type = 0;
  std::uint32_t firstSector = 0;
  std::uint32_t sectorCount = 0;
  bool empty() const { return type == 0 || sectorCount == 0; }
  std::uint64_t end() const { return static_cast<std::uint64_t>(firstSector) + sectorCount; }
};

bool IsFatPartitionType(std::uint8_t type) {
  return type == kPartitionFat12 || type == kPartitionFat16Small || type == kPartitionFat16 ||
         type == kPartitionFat32 || type == kPartitionFat32Lba || type == kPartitionFat16Lba;
}

void StoreChs(std::span<std::byte> bytes, std::size_t at, std::uint64_t lba) {
  std::uint64_t cylinder = lba / (kHeads * kSectorsPerTrack);
  std::uint64_t head = (lba / kSectorsPerTrack) % kHeads;
  std::uint64_t sector = lba % kSectorsPerTrack + 1;
  if (cylinder > 1023) {
    cylinder = 1023;
    head = kHeads - 1;
    sector = kSectorsPerTrack;
  }
  Store8(bytes, at, static_cast<std::uint8_t>(head));
  Store8(bytes, at + 1, static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0)));
  Store8(bytes, at + 2, static_cast<std::uint8_t>(cylinder & 0xFF));
}

// A first sector read as a partition table. A table that is sound in every way but that a
// partition reaches past the disk's end belongs to a disk made smaller than what it holds.
enum class TableState { NotATable, Sound, PastDiskEnd };

struct ParsedTable {
  TableState state = TableState::NotATable;
  std::array<PartitionEntry, kPartitionEntries> entries{};
};

// Sound: no bad status byte, every partition past the MBR, none overlapping another, and
// every one on the disk.
ParsedTable ParseTable(std::span<const std::byte> sector, std::uint64_t diskSectors) {
  ParsedTable table;
  if (Load16(sector, fat::kBootSignatureOffset) != fat::kBootSignature) return table;
  bool pastEnd = false;
  for (std::size_t i = 0; i < kPartitionEntries; ++i) {
    const std::size_t at = kPartitionTableOffset + i * kPartitionEntrySize;
    PartitionEntry& entry = table.entries[i];
    entry.status = Load8(sector, at);
    entry.type = Load8(sector, at + 4);
    entry.firstSector = Load32(sector, at + 8);
    entry.sectorCount = Load32(sector, at + 12);
    if (entry.status != kStatusInactive && entry.status != kStatusActive) return table;
    if (entry.empty()) continue;
    if (entry.firstSector == 0) return table;
    if (entry.end() > diskSectors) pastEnd = true;
  }
  for (std::size_t i = 0; i < kPartitionEntries; ++i) {
    for (std::size_t j = i + 1; j < kPartitionEntries; ++j) {
      const PartitionEntry& a = table.entries[i];
      const PartitionEntry& b = table.entries[j];
      if (a.empty() || b.empty()) continue;
      if (a.firstSector < b.end() && b.firstSector < a.end()) return table;
    }
  }
  table.state = pastEnd ? TableState::PastDiskEnd : TableState::Sound;
  return table;
}

// How much of a disk's head must be unwritten for the disk to count as new: past the farthest
// place a partition starts (1 MiB), so the MBR, the boot sector and the first FAT sectors of
// any volume ever written here all lie inside it.
constexpr std::uint64_t kNewDiskHeadBytes = kLargeAlignment + 64 * 1024;
constexpr std::size_t kPatternBytes = 8;

// A disk never written holds one 8-byte pattern over and over: zeros in an image, and in a card
// the decipherment of the zeros its file was extended with (the cipher works on 8-byte blocks
// alone). A damaged or wrongly keyed card that once held a file system does not.
Result<bool> IsNeverWritten(BlockDevice& disk) {
  const std::uint32_t sectorSize = disk.sectorSize();
  const std::uint64_t sectors = std::min<std::uint64_t>(disk.sectorCount(), (kNewDiskHeadBytes + sectorSize - 1) / sectorSize);
  constexpr std::uint32_t kChunkSectors = 128;
  std::vector<std::byte> chunk;
  std::array<std::byte, kPatternBytes> pattern{};
  for (std::uint64_t first = 0; first < sectors; first += kChunkSectors) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, sectors - first));
    chunk.resize(static_cast<std::size_t>(count) * sectorSize);
    if (Status read = disk.Read(first, count, chunk); !read) return read.error();
    if (first == 0) std::copy_n(chunk.begin(), kPatternBytes, pattern.begin());
    for (std::size_t at = 0; at + kPatternBytes <= chunk.size(); at += kPatternBytes) {
      if (!std::equal(pattern.begin(), pattern.end(), chunk.begin() + static_cast<std::ptrdiff_t>(at))) return false;
    }
  }
  return true;
}

// A FAT volume at one of the places partitioning tools start the first partition, for a disk
// whose sector 0 no longer reads as a table: found, it is offered read-only and nothing is
// written; not found, the disk is unreadable.
Result<VolumeLocation> FindVolumeBehindDamagedTable(BlockDevice& disk) {
  const std::uint32_t sectorSize = disk.sectorSize();
  constexpr std::uint64_t kUsualStarts[] = {63 * 512, 32 * 1024, 64 * 1024, kLargeAlignment};
  std::vector<std::byte> sector(sectorSize);
  for (const std::uint64_t start : kUsualStarts) {
    if (start % sectorSize != 0) continue;
    const std::uint64_t first = start / sectorSize;
    if (first >= disk.sectorCount()) continue;
    if (Status read = disk.Read(first, 1, sector); !read) return read.error();
    const Result<fat::FatGeometry> geometry = fat::ParseBootSector(sector);
    if (!geometry) continue;
    const std::uint64_t count = static_cast<std::uint64_t>(geometry->totalSectors) * geometry->bytesPerSector / sectorSize;
    if (count == 0 || count > disk.sectorCount() - first) continue;
    return VolumeLocation{DiskLayout::Recovered, first, count, 0};
  }
  return VolumeLocation{DiskLayout::Unreadable, 0, 0, 0};
}

}  // namespace

Result<VolumeLocation> LocateVolume(BlockDevice& disk) {
  if (disk.sectorCount() == 0) return VolumeLocation{};
  std::vector<std::byte> sector(disk.sectorSize());
  if (Status read = disk.Read(0, 1, sector); !read) return read.error();
  if (fat::ParseBootSector(sector)) return VolumeLocation{DiskLayout::Superfloppy, 0, disk.sectorCount(), 0};
  const ParsedTable table = ParseTable(sector, disk.sectorCount());
  // The disk was made smaller than its partitions: nothing on it is to be read or written
  // until it is made large enough again, not even a volume found at a usual start.
  if (table.state == TableState::PastDiskEnd) return VolumeLocation{DiskLayout::Unreadable, 0, 0, 0};
  if (table.state == TableState::Sound) {
    for (const PartitionEntry& entry : table.entries) {
      if (!entry.empty() && IsFatPartitionType(entry.type)) {
        return VolumeLocation{DiskLayout::Partitioned, entry.firstSector, entry.sectorCount, entry.type};
      }
    }
    return VolumeLocation{DiskLayout::Foreign, 0, 0, 0};
  }
  Result<bool> blank = IsNeverWritten(disk);
  if (!blank) return blank.error();
  if (*blank) return VolumeLocation{};
  return FindVolumeBehindDamagedTable(disk);
}

std::uint8_t PartitionTypeFor(fat::FatType type, std::uint64_t firstSector, std::uint64_t sectorCount) {
  switch (type) {
    case fat::FatType::Fat12: return kPartitionFat12;
    case fat::FatType::Fat16: return sectorCount < kFat16SmallLimit ? kPartitionFat16Small : kPartitionFat16;
    case fat::FatType::Fat32: return firstSector + sectorCount <= kChsLimit ? kPartitionFat32 : kPartitionFat32Lba;
  }
  return kPartitionFat32Lba;
}

Result<VolumeLocation> PartitionWholeDisk(BlockDevice& disk) {
  const std::uint32_t sectorSize = disk.sectorSize();
  const std::uint64_t diskBytes = disk.sectorCount() * sectorSize;
  const std::uint64_t first = (diskBytes >= kLargeDiskBytes ? kLargeAlignment : kSmallAlignment) / sectorSize;
  if (disk.sectorCount() <= first) return StorageError::NoSpace;
  const std::uint64_t count = std::min<std::uint64_t>(disk.sectorCount() - first, kMbrSectorLimit - first);
  Result<fat::FormatPlan> plan = fat::PlanFormat(count, sectorSize, {});
  if (!plan) return plan.error();
  const std::uint8_t type = PartitionTypeFor(plan->type, first, count);

  std::vector<std::byte> sector(sectorSize);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  Store32(sector, kDiskSignatureOffset,
          static_cast<std::uint32_t>(now.tv_sec) ^ static_cast<std::uint32_t>(now.tv_nsec) ^ 0x5A17C0DEu);
  const std::size_t at = kPartitionTableOffset;
  Store8(sector, at, kStatusInactive);
  StoreChs(sector, at + 1, first);
  Store8(sector, at + 4, type);
  StoreChs(sector, at + 5, first + count - 1);
  Store32(sector, at + 8, static_cast<std::uint32_t>(first));
  Store32(sector, at + 12, static_cast<std::uint32_t>(count));
  Store16(sector, fat::kBootSignatureOffset, fat::kBootSignature);

  const std::vector<std::byte> zeros(sectorSize);
  if (Status cleared = disk.Write(first, 1, zeros); !cleared) return cleared.error();
  if (Status written = disk.Write(0, 1, sector); !written) return written.error();
  if (Status flushed = disk.Flush(); !flushed) return flushed.error();
  return VolumeLocation{DiskLayout::Partitioned, first, count, type};
}

namespace {

// The index of the FAT partition starting at `firstSector` in a sound table, or none.
std::optional<std::size_t> FindFatEntry(const ParsedTable& table, std::uint64_t firstSector) {
  if (table.state != TableState::Sound) return std::nullopt;
  for (std::size_t i = 0; i < kPartitionEntries; ++i) {
    const PartitionEntry& entry = table.entries[i];
    if (!entry.empty() && IsFatPartitionType(entry.type) && entry.firstSector == firstSector) return i;
  }
  return std::nullopt;
}

// Never less than the partition holds now, even one that another tool ended at sector 2^32.
std::uint64_t RoomAfter(const ParsedTable& table, std::size_t index, std::uint64_t diskSectors) {
  const PartitionEntry& entry = table.entries[index];
  std::uint64_t limit = std::max(std::min<std::uint64_t>(diskSectors, kMbrSectorLimit), entry.end());
  for (std::size_t i = 0; i < kPartitionEntries; ++i) {
    const PartitionEntry& other = table.entries[i];
    if (i == index || other.empty() || other.firstSector < entry.end()) continue;
    limit = std::min<std::uint64_t>(limit, other.firstSector);
  }
  return limit > entry.firstSector ? limit - entry.firstSector : 0;
}

}  // namespace

Result<std::uint64_t> PartitionRoom(BlockDevice& disk, std::uint64_t firstSector) {
  std::vector<std::byte> sector(disk.sectorSize());
  if (Status read = disk.Read(0, 1, sector); !read) return read.error();
  const ParsedTable table = ParseTable(sector, disk.sectorCount());
  const std::optional<std::size_t> index = FindFatEntry(table, firstSector);
  if (!index) return StorageError::InvalidArgument;
  return RoomAfter(table, *index, disk.sectorCount());
}

Result<std::uint8_t> SetPartitionLength(BlockDevice& disk, std::uint64_t firstSector, std::uint64_t sectorCount,
                                        fat::FatType type) {
  std::vector<std::byte> sector(disk.sectorSize());
  if (Status read = disk.Read(0, 1, sector); !read) return read.error();
  const ParsedTable table = ParseTable(sector, disk.sectorCount());
  const std::optional<std::size_t> index = FindFatEntry(table, firstSector);
  if (!index || sectorCount == 0 || sectorCount > RoomAfter(table, *index, disk.sectorCount())) {
    return StorageError::InvalidArgument;
  }
  const PartitionEntry& entry = table.entries[*index];
  // A type that follows the size, as the partitioner chose it, keeps following it; any other
  // is what someone chose on purpose.
  std::uint8_t newType = entry.type;
  if (entry.type == PartitionTypeFor(type, firstSector, entry.sectorCount)) {
    newType = PartitionTypeFor(type, firstSector, sectorCount);
  }
  const std::size_t at = kPartitionTableOffset + *index * kPartitionEntrySize;
  Store8(sector, at + 4, newType);
  StoreChs(sector, at + 5, firstSector + sectorCount - 1);
  Store32(sector, at + 12, static_cast<std::uint32_t>(sectorCount));
  if (Status written = disk.Write(0, 1, sector); !written) return written.error();
  if (Status flushed = disk.Flush(); !flushed) return flushed.error();
  return newType;
}

}  // namespace platform::storage
