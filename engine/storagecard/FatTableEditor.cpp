/*
 * Edits one FAT volume's allocation table through a window of FAT sectors held in memory. Open
 * checks the sector size, reads the boot sector through the channel and builds the geometry before
 * any entry is touched. GetFatEntry, SetFatEntry and FindFreeCluster find each entry with Place,
 * which loads its window through LoadWindow. LoadWindow writes back the held window's changes
 * before reading another, so held_ and dirty_ always describe the bytes in window_.
 * ForgetFreeClusterCount works on the FSInfo sector directly, outside the window.
 */
#include "engine/storagecard/FatTableEditor.h"

#include <algorithm>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::Load16;
using platform::Load32;
using platform::Store16;
using platform::Store32;
using platform::Store8;

// GetFatEntry masks FAT32 entries to their low 28 bits, and FAT12/16 entries are narrower still,
// so no entry it reads can equal kFatUnreadable.
constexpr std::uint32_t kFat32EntryMask = 0x0FFFFFFF;
// FSInfo sector: lead signature at 0, structure signature at 484, free-cluster count at 488.
constexpr std::uint32_t kFsInfoLeadSignature = 0x41615252;
constexpr std::uint32_t kFsInfoStructSignature = 0x61417272;
constexpr std::size_t kFsInfoFreeCount = 488;
constexpr std::uint32_t kFsInfoUnknown = 0xFFFFFFFF;
constexpr std::uint32_t kFat32KeptBits = 0xF0000000;

// Powers of two from 512 to 4096: x & (x - 1) clears the lowest set bit, so 1024 gives 0x400 &
// 0x3FF = 0, while 1536 gives 0x400 and is refused.
bool IsUsableSectorSize(std::uint32_t bytes) { return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0; }

}  // namespace

FatTableEditor::FatTableEditor(Key, std::unique_ptr<PartitionControl> partition, std::uint32_t bytesPerSector,
                               SectorRetryPrompt& prompt, RetryWait wait)
    : partition_(std::move(partition)), channel_(*partition_, bytesPerSector, prompt, std::move(wait)) {}

std::unique_ptr<FatTableEditor> FatTableEditor::OpenFatVolume(StoreCalls& calls, StorageHandle partition,
                                                              bool dismountFirst, SectorRetryPrompt& prompt,
                                                              RetryWait wait) {
  if (!IsStorageHandle(partition)) {
    platform::SetLastError(platform::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (dismountFirst) {
    // Whether the dismount worked is what the partition then reports.
    (void)calls.DismountPartition(partition);
    platform::PARTINFO info{};
    info.cbSize = sizeof(info);
    if (!calls.GetPartitionInfo(partition, &info)) return nullptr;
    if ((info.dwAttributes & platform::PARTITION_ATTRIBUTE_MOUNTED) != 0) {
      platform::SetLastError(platform::ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  return Open(std::make_unique<StorePartitionControl>(calls, partition), prompt, std::move(wait));
}

std::unique_ptr<FatTableEditor> FatTableEditor::Open(std::unique_ptr<PartitionControl> partition,
                                                     SectorRetryPrompt& prompt, RetryWait wait) {
  const std::optional<platform::storage::DISK_INFO> info = GetPartitionDiskInfo(*partition);
  if (!info) return nullptr;
  const std::uint32_t bytesPerSector = info->di_bytes_per_sect;
  if (!IsUsableSectorSize(bytesPerSector)) {
    platform::SetLastError(kErrorUnrecognizedVolume);
    return nullptr;
  }
  // The editor is made before the boot sector is read because the channel that reads it lives in
  // the editor; on any later failure the editor is destroyed and nothing is answered.
  auto editor = std::make_unique<FatTableEditor>(Key{}, std::move(partition), bytesPerSector, prompt, std::move(wait));
  std::vector<std::byte> bootSector(bytesPerSector);
  if (!editor->channel_.ReadSectors(0, bootSector, 1)) return nullptr;
  const std::optional<FatGeometry> geometry = ReadFatGeometry(bootSector, bytesPerSector);
  if (!geometry) return nullptr;
  editor->geometry_ = *geometry;
  // Byte k × bytesPerSector of window_ holds sector windowStart + k, up to and including the one
  // extra sector.
  editor->window_.assign(std::size_t{kFatWindowSectors + 1} * bytesPerSector, std::byte{0});
  return editor;
}

std::pair<std::uint32_t, std::uint32_t> FatTableEditor::FatSectorsOf(std::uint32_t window) const {
  const std::uint64_t windowStart = std::uint64_t{window} * kFatWindowSectors;
  // With reservedSectors 32 and sectorsPerFat 1000, window 0 gives first 32 and end min(257,
  // 1032), so {32, 225}. Window 4 gives first 1024 and end min(1281, 1032), so {1024, 8}. Window 5
  // starts at 1280, past the FAT, so {0, 0}.
  const std::uint64_t first = std::max<std::uint64_t>(windowStart, geometry_.activeFatStart());
  // The sector after the window comes along for a FAT12 entry that straddles the window's end.
  const std::uint64_t end = std::min<std::uint64_t>(windowStart + kFatWindowSectors + 1, geometry_.activeFatEnd());
  if (first >= end) return {0, 0};
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)};
}

bool FatTableEditor::LoadWindow(std::uint32_t window) {
  if (held_ == window) return true;
  if (!WriteBackFat()) return false;
  const auto [first, count] = FatSectorsOf(window);
  if (count == 0) {
    platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    return false;
  }
  // Cleared before the read overwrites window_, so a failed read leaves no window held and the
  // next call reads again instead of trusting half-loaded bytes.
  held_.reset();
  // Sectors before the FAT are not read; the read lands where its first sector sits in the window,
  // e.g. sector 32 of window 0 at 32 × bytesPerSector.
  const std::size_t at = std::size_t{first - window * kFatWindowSectors} * geometry_.bytesPerSector;
  if (!channel_.ReadSectors(first, std::span(window_).subspan(at), count)) return false;
  held_ = window;
  dirty_ = false;
  return true;
}

std::optional<FatTableEditor::EntryPlace> FatTableEditor::Place(std::uint32_t cluster) {
  if (cluster > geometry_.highestCluster) {
    platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::uint64_t offset = geometry_.EntryOffset(cluster);
  // For FAT16 with 512-byte sectors and reservedSectors 32, cluster 300 has offset 600. That gives
  // sector 33 in window 0, at 33 × 512 + 88.
  const auto sector = static_cast<std::uint32_t>(geometry_.activeFatStart() + offset / geometry_.bytesPerSector);
  const std::uint32_t window = sector / kFatWindowSectors;
  if (!LoadWindow(window)) return std::nullopt;
  const std::size_t at = std::size_t{sector - window * kFatWindowSectors} * geometry_.bytesPerSector +
                         static_cast<std::size_t>(offset % geometry_.bytesPerSector);
  return EntryPlace{window, at};
}

std::uint32_t FatTableEditor::GetFatEntry(std::uint32_t cluster) {
  const std::optional<EntryPlace> place = Place(cluster);
  if (!place) return kFatUnreadable;
  switch (geometry_.fatType) {
    case 12: {
      // FAT12 entries share bytes: the little-endian word at the entry's offset holds an even
      // cluster in its low 12 bits and an odd one in its high 12. Bytes 0x34 0x12 give 0x234 for
      // an even cluster and 0x123 for an odd one.
      const std::uint16_t word = Load16(window_, place->at);
      return (cluster & 1) != 0 ? static_cast<std::uint32_t>(word >> 4) : static_cast<std::uint32_t>(word & 0xFFF);
    }
    case 16:
      return Load16(window_, place->at);
    default:
      return Load32(window_, place->at) & kFat32EntryMask;
  }
}

bool FatTableEditor::SetFatEntry(std::uint32_t cluster, std::uint32_t value) {
  const std::optional<EntryPlace> place = Place(cluster);
  if (!place) return false;
  const std::size_t at = place->at;
  switch (geometry_.fatType) {
    case 12: {
      const std::uint16_t old = Load16(window_, at);
      // Each branch keeps the 4 bits that belong to the neighbouring entry: an odd entry keeps the
      // low nibble of its first byte, an even entry the high nibble of its second byte.
      if ((cluster & 1) != 0) {
        Store16(window_, at, static_cast<std::uint16_t>(((value & 0xFFF) << 4) | (old & 0x000F)));
      } else {
        Store8(window_, at, static_cast<std::uint8_t>(value & 0xFF));
        Store8(window_, at + 1, static_cast<std::uint8_t>(((value & 0xFFF) | (old & 0xF000)) >> 8));
      }
      break;
    }
    case 16:
      Store16(window_, at, static_cast<std::uint16_t>(value & 0xFFFF));
      break;
    default:
      Store32(window_, at, (Load32(window_, at) & kFat32KeptBits) | (value & kFat32EntryMask));
      break;
  }
  dirty_ = true;
  return true;
}

bool FatTableEditor::WriteBackFat() {
  if (!held_ || !dirty_) return true;
  const auto [first, count] = FatSectorsOf(*held_);
  const std::size_t at = std::size_t{first - *held_ * kFatWindowSectors} * geometry_.bytesPerSector;
  const std::span<const std::byte> sectors = std::span(window_).subspan(at);
  // The copies lie one after another; the active FAT is the first of them.
  const std::uint32_t activeOffset = (geometry_.activeFat - 1) * geometry_.sectorsPerFat;
  for (std::uint32_t copy = 0; copy < geometry_.fatCount; ++copy) {
    // first - activeOffset is the sector's place in the first copy, and each copy lies
    // sectorsPerFat further on. If any copy fails, dirty_ stays set, so the next call writes every
    // copy again.
    if (!channel_.WriteSectors(first - activeOffset + copy * geometry_.sectorsPerFat, sectors, count)) return false;
  }
  dirty_ = false;
  return true;
}

bool FatTableEditor::ForgetFreeClusterCount() {
  if (geometry_.fsInfoSector == 0) return true;
  std::vector<std::byte> sector(geometry_.bytesPerSector);
  if (!channel_.ReadSectors(geometry_.fsInfoSector, sector, 1)) return false;
  // A sector that lacks either signature is left unwritten and counts as nothing to mark.
  if (Load32(sector, 0) != kFsInfoLeadSignature || Load32(sector, 484) != kFsInfoStructSignature ||
      Load32(sector, kFsInfoFreeCount) == kFsInfoUnknown) {
    return true;
  }
  Store32(sector, kFsInfoFreeCount, kFsInfoUnknown);
  return channel_.WriteSectors(geometry_.fsInfoSector, sector, 1);
}

std::uint32_t FatTableEditor::FindFreeCluster() {
  while (nextFreeSearch_ <= geometry_.highestCluster) {
    const std::uint32_t cluster = nextFreeSearch_;
    const std::uint32_t value = GetFatEntry(cluster);
    if (value == kFatUnreadable) return kFatUnreadable;
    // Advanced only after a successful read, so a failed read is retried at the same cluster next
    // time. A found cluster is passed over on the next call even if the caller never sets its
    // entry.
    ++nextFreeSearch_;
    if (value == 0) return cluster;
  }
  return kNoFreeCluster;
}

}  // namespace engine
