/*
 * Maps FAT12, FAT16 and FAT32 entries to bytes of the active FAT, reads and writes them through
 * the sector cache, and builds chain walking, allocation and freeing on them. LoadEntryBytes and
 * StoreEntryBytes move an entry's bytes sector by sector. GetEntry and SetEntry unpack and repack
 * its bits, and Get and Set add the data-cluster check that the other calls rely on. Load must run
 * first: it counts free clusters by reading the FAT directly and sets the next-free position,
 * which Allocate then keeps up to date along with the free count.
 */
#include "platform/storage/fat/FatTable.h"

#include <algorithm>

#include "platform/core/LittleEndian.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {
constexpr std::uint32_t kLoadChunkSectors = 128;
}

FatTable::FatTable(const FatGeometry& geometry, SectorCache& cache, VolumeIo& io)
    : geometry_(geometry), cache_(cache), io_(io) {}

std::uint32_t FatTable::EntryOffset(std::uint32_t cluster) const {
  switch (geometry_.type) {
    case FatType::Fat12: return cluster + cluster / 2;
    case FatType::Fat16: return cluster * 2;
    case FatType::Fat32: return cluster * 4;
  }
  return cluster * 4;
}

std::uint32_t FatTable::EntryWidth() const { return geometry_.type == FatType::Fat32 ? 4 : 2; }

Result<std::uint32_t> FatTable::LoadEntryBytes(std::uint32_t offset, std::uint32_t width) {
  const std::uint32_t fatStart = geometry_.FatSector(geometry_.activeFat);
  std::uint32_t value = 0;
  // Example: with 512-byte sectors, offset 511 and width 2, the first pass takes 1 byte from the
  // first sector into bits 0..7. The second pass takes byte 0 of the next sector into bits 8..15.
  for (std::uint32_t done = 0; done < width;) {
    const std::uint32_t at = offset + done;
    Result<std::span<const std::byte>> sector = cache_.Read(fatStart + at / geometry_.bytesPerSector);
    if (!sector) return sector.error();
    const std::uint32_t within = at % geometry_.bytesPerSector;
    const std::uint32_t take = std::min(width - done, geometry_.bytesPerSector - within);
    for (std::uint32_t i = 0; i < take; ++i) {
      value |= std::to_integer<std::uint32_t>((*sector)[within + i]) << (8 * (done + i));
    }
    done += take;
  }
  return value;
}

Status FatTable::StoreEntryBytes(std::uint32_t offset, std::uint32_t width, std::uint32_t value) {
  const std::uint32_t fatStart = geometry_.FatSector(geometry_.activeFat);
  for (std::uint32_t done = 0; done < width;) {
    const std::uint32_t at = offset + done;
    Result<std::span<std::byte>> sector = cache_.Modify(fatStart + at / geometry_.bytesPerSector);
    if (!sector) return sector.error();
    const std::uint32_t within = at % geometry_.bytesPerSector;
    const std::uint32_t take = std::min(width - done, geometry_.bytesPerSector - within);
    for (std::uint32_t i = 0; i < take; ++i) {
      (*sector)[within + i] = static_cast<std::byte>((value >> (8 * (done + i))) & 0xFF);
    }
    done += take;
  }
  return {};
}

Result<std::uint32_t> FatTable::Get(std::uint32_t cluster) {
  // Any cluster IsDataCluster rejects answers Corrupt; GetReserved reaches entry 1 through
  // GetEntry instead.
  if (!geometry_.IsDataCluster(cluster)) return StorageError::Corrupt;
  return GetEntry(cluster);
}

Status FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
  if (!geometry_.IsDataCluster(cluster)) return StorageError::Corrupt;
  return SetEntry(cluster, value);
}

Result<std::uint32_t> FatTable::GetEntry(std::uint32_t cluster) {
  Result<std::uint32_t> raw = LoadEntryBytes(EntryOffset(cluster), EntryWidth());
  if (!raw) return raw;
  switch (geometry_.type) {
    // A FAT12 entry takes one and a half bytes, so cluster 2 starts at byte 3 and cluster 3 at
    // byte 4. The even cluster is the low 12 bits of its word (word & 0xFFF), the odd one the top
    // 12 (word >> 4).
    case FatType::Fat12: return (cluster & 1) != 0 ? (*raw >> 4) : (*raw & 0xFFF);
    case FatType::Fat16: return *raw;
    case FatType::Fat32: return *raw & kFat32EntryMask;
  }
  return StorageError::Corrupt;
}

Status FatTable::SetEntry(std::uint32_t cluster, std::uint32_t value) {
  const std::uint32_t offset = EntryOffset(cluster);
  Result<std::uint32_t> old = LoadEntryBytes(offset, EntryWidth());
  if (!old) return old.error();
  std::uint32_t word = 0;
  switch (geometry_.type) {
    case FatType::Fat12:
      // Keeps the neighbour's nibble: with old word 0xABCD and value 0x123, odd cluster 3 gets
      // 0x123D and even cluster 2 gets 0xA123. FAT32 below likewise keeps the old reserved top
      // bits.
      word = (cluster & 1) != 0 ? ((*old & 0x000F) | ((value & 0xFFF) << 4)) : ((*old & 0xF000) | (value & 0xFFF));
      break;
    case FatType::Fat16: word = value & 0xFFFF; break;
    case FatType::Fat32: word = (*old & ~kFat32EntryMask) | (value & kFat32EntryMask); break;
  }
  return StoreEntryBytes(offset, EntryWidth(), word);
}

Status FatTable::Load(std::uint32_t nextFreeHint) {
  const std::uint32_t entries = geometry_.clusterCount + 2;
  // FAT12 needs 1.5 bytes per entry, rounded up: 4002 entries take (12006 + 1) / 2 = 6003 bytes,
  // which is 12 sectors of 512 bytes.
  const std::uint64_t fatBytes = geometry_.type == FatType::Fat12 ? (entries * 3ull + 1) / 2
                                                                   : static_cast<std::uint64_t>(entries) * EntryWidth();
  const auto fatSectors = static_cast<std::uint32_t>((fatBytes + geometry_.bytesPerSector - 1) / geometry_.bytesPerSector);
  const std::uint32_t fatStart = geometry_.FatSector(geometry_.activeFat);
  freeCount_ = 0;
  if (geometry_.type == FatType::Fat12) {
    // Small enough to read whole, so no entry straddles a chunk.
    std::vector<std::byte> fat(static_cast<std::size_t>(fatSectors) * geometry_.bytesPerSector);
    if (Status read = io_.Read(fatStart, fatSectors, fat); !read) return read;
    for (std::uint32_t cluster = 2; cluster < entries; ++cluster) {
      const std::uint32_t at = cluster + cluster / 2;
      const std::uint32_t word = Load16(fat, at);
      const std::uint32_t value = (cluster & 1) != 0 ? (word >> 4) : (word & 0xFFF);
      if (value == kFreeCluster) ++freeCount_;
    }
  } else {
    const std::uint32_t width = EntryWidth();
    const std::uint32_t perSector = geometry_.bytesPerSector / width;
    std::vector<std::byte> chunk(static_cast<std::size_t>(kLoadChunkSectors) * geometry_.bytesPerSector);
    for (std::uint32_t first = 0; first < fatSectors; first += kLoadChunkSectors) {
      const std::uint32_t count = std::min(kLoadChunkSectors, fatSectors - first);
      std::span<std::byte> bytes(chunk.data(), static_cast<std::size_t>(count) * geometry_.bytesPerSector);
      if (Status read = io_.Read(fatStart + first, count, bytes); !read) return read;
      // Example for FAT16 with 512-byte sectors: 256 entries per sector, so the chunk starting at
      // sector 128 covers entries 32768 up to 65536. The last chunk is cut at `entries`, and the
      // first skips entries 0 and 1.
      const std::uint32_t firstEntry = first * perSector;
      const std::uint32_t lastEntry = std::min(entries, (first + count) * perSector);
      for (std::uint32_t cluster = std::max(firstEntry, 2u); cluster < lastEntry; ++cluster) {
        const std::size_t at = static_cast<std::size_t>(cluster - firstEntry) * width;
        std::uint32_t value = width == 4 ? Load32(bytes, at) : Load16(bytes, at);
        if (geometry_.type == FatType::Fat32) value &= kFat32EntryMask;
        if (value == kFreeCluster) ++freeCount_;
      }
    }
  }
  nextFree_ = geometry_.IsDataCluster(nextFreeHint) ? nextFreeHint : 2;
  return {};
}

Result<std::vector<std::uint32_t>> FatTable::ReadChain(std::uint32_t first, std::uint32_t maxClusters) {
  std::vector<std::uint32_t> chain;
  if (first == 0) return chain;
  // A chain can hold no more than clusterCount clusters, so a loop is caught once the chain grows
  // past the limit.
  const std::uint32_t limit = std::min(maxClusters, geometry_.clusterCount);
  std::uint32_t cluster = first;
  while (true) {
    // The check runs before each push: with maxClusters 3, a fourth cluster finds size 3 and the
    // chain is Corrupt. A link to cluster 0 or any other non-data cluster also fails here.
    if (!geometry_.IsDataCluster(cluster) || chain.size() >= limit) return StorageError::Corrupt;
    chain.push_back(cluster);
    Result<std::uint32_t> next = Get(cluster);
    if (!next) return next.error();
    if (IsEndOfChain(*next)) return chain;
    cluster = *next;
  }
}

Result<std::vector<std::uint32_t>> FatTable::Allocate(std::uint32_t count, std::uint32_t tail) {
  std::vector<std::uint32_t> taken;
  if (count == 0) return taken;
  if (count > freeCount_) return StorageError::NoSpace;
  taken.reserve(count);
  // The scan begins at the next-free position and wraps from the end of the data clusters back to
  // 2, visiting at most clusterCount clusters.
  std::uint32_t cluster = nextFree_;
  for (std::uint32_t scanned = 0; scanned < geometry_.clusterCount && taken.size() < count; ++scanned, ++cluster) {
    if (!geometry_.IsDataCluster(cluster)) cluster = 2;
    Result<std::uint32_t> value = Get(cluster);
    if (!value) return value.error();
    if (*value == kFreeCluster) taken.push_back(cluster);
  }
  if (taken.size() < count) {
    // The whole FAT was searched: the count was wrong (a damaged FAT); trust what was seen.
    freeCount_ = static_cast<std::uint32_t>(taken.size());
    return StorageError::NoSpace;
  }
  Status linked;
  // Links each taken cluster to the next and the last one to the end-of-chain mark, stopping at
  // the first failed Set. Example: taken {10, 11, 14} gives 10→11, 11→14, 14→end, then tail→10, so
  // the old chain points at the new clusters only once they form a whole chain.
  for (std::size_t i = 0; i < taken.size() && linked; ++i) {
    linked = Set(taken[i], i + 1 < taken.size() ? taken[i + 1] : geometry_.EndOfChainMark());
  }
  if (linked && tail != 0) linked = Set(tail, taken.front());
  if (!linked) {
    // Undoing: every taken cluster is set free again and the tail is marked as an end once more.
    // Errors of the undoing are ignored, and the first linking error is returned.
    for (std::uint32_t c : taken) (void)Set(c, kFreeCluster);
    if (tail != 0) (void)MarkEnd(tail);
    return linked.error();
  }
  // The count and next-free position change only after every link succeeded. With taken ending at
  // 14, the next search starts at 15, or at 2 when 15 is not a data cluster.
  freeCount_ -= count;
  nextFree_ = taken.back() + 1;
  if (!geometry_.IsDataCluster(nextFree_)) nextFree_ = 2;
  return taken;
}

Status FatTable::ReleaseCluster(std::uint32_t cluster) {
  if (Status cleared = Set(cluster, kFreeCluster); !cleared) return cleared;
  cache_.Discard(geometry_.ClusterSector(cluster), geometry_.sectorsPerCluster);
  ++freeCount_;
  return {};
}

Status FatTable::Free(const std::vector<std::uint32_t>& clusters) {
  for (std::uint32_t cluster : clusters) {
    if (Status released = ReleaseCluster(cluster); !released) return released;
  }
  return {};
}

Status FatTable::FreeChainFrom(std::uint32_t first) {
  std::uint32_t cluster = first;
  // The walk stops after clusterCount steps or at a non-data cluster and still answers success. A
  // damaged chain is thus freed only as far as it can be followed.
  for (std::uint32_t steps = 0; steps < geometry_.clusterCount && geometry_.IsDataCluster(cluster); ++steps) {
    // The link is read before the cluster is released, since releasing overwrites it with the free
    // value.
    Result<std::uint32_t> next = Get(cluster);
    if (!next) return next.error();
    if (*next == kFreeCluster) break;  // already free: a loop back or a damaged chain
    if (Status released = ReleaseCluster(cluster); !released) return released;
    if (IsEndOfChain(*next)) break;
    cluster = *next;
  }
  return {};
}

}  // namespace platform::storage::fat
