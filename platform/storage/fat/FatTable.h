// The file allocation table: entries, cluster chains, allocation and the free count. Entries
// are read and written through the sector cache, so changes reach every FAT copy when the cache
// writes them back. Every chain walk is bounded by the volume's cluster count.
//
// Not thread-safe: the volume's lock guards it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/storage/fat/BootSector.h"
#include "platform/storage/fat/SectorCache.h"

namespace platform::storage::fat {

class FatTable {
 public:
  FatTable(const FatGeometry& geometry, SectorCache& cache, VolumeIo& io);

  // Counts the free clusters by reading the whole FAT once; run at mount. The hint (from
  // FSInfo) is where the search for free clusters starts, when it names a data cluster.
  Status Load(std::uint32_t nextFreeHint);

  // The entry of a data cluster (FAT32: without its reserved top bits).
  Result<std::uint32_t> Get(std::uint32_t cluster);
  // Sets a data cluster's entry (FAT32: keeping its reserved top bits).
  Status Set(std::uint32_t cluster, std::uint32_t value);

  bool IsEndOfChain(std::uint32_t value) const { return value >= geometry_.EndOfChainValue(); }

  // FAT[1], which belongs to no cluster: FAT16 and FAT32 keep the clean-shutdown bit there.
  Result<std::uint32_t> GetReserved() { return GetEntry(1); }
  Status SetReserved(std::uint32_t value) { return SetEntry(1, value); }

  // The clusters of the chain starting at `first` (empty for 0). A link to a free, reserved,
  // bad or out-of-range cluster, a loop, or a chain longer than `maxClusters` (or the volume)
  // is Corrupt.
  Result<std::vector<std::uint32_t>> ReadChain(std::uint32_t first, std::uint32_t maxClusters = 0xFFFFFFFF);

  // Takes `count` free clusters, links them into a chain ended with end-of-chain, and links
  // that chain after `tail` when tail is not 0. NoSpace, with nothing changed, when there are
  // fewer free clusters.
  Result<std::vector<std::uint32_t>> Allocate(std::uint32_t count, std::uint32_t tail);
  // Frees the listed clusters; their cached sectors are dropped.
  Status Free(const std::vector<std::uint32_t>& clusters);
  // Frees the chain from `first` as far as it can be followed: a damaged chain is freed up to
  // its first bad link (the rest is left to a file system check).
  Status FreeChainFrom(std::uint32_t first);
  Status MarkEnd(std::uint32_t cluster) { return Set(cluster, geometry_.EndOfChainMark()); }

  std::uint32_t freeCount() const { return freeCount_; }
  std::uint32_t nextFreeHint() const { return nextFree_; }

 private:
  // The one place an entry's bytes are fetched and stored: a FAT12 entry may straddle two
  // sectors, so the bytes are taken sector by sector.
  Result<std::uint32_t> LoadEntryBytes(std::uint32_t offset, std::uint32_t width);
  Status StoreEntryBytes(std::uint32_t offset, std::uint32_t width, std::uint32_t value);
  std::uint32_t EntryOffset(std::uint32_t cluster) const;
  std::uint32_t EntryWidth() const;
  // Get and Set without the check that the entry belongs to a data cluster.
  Result<std::uint32_t> GetEntry(std::uint32_t index);
  Status SetEntry(std::uint32_t index, std::uint32_t value);
  Status ReleaseCluster(std::uint32_t cluster);

  const FatGeometry& geometry_;
  SectorCache& cache_;
  VolumeIo& io_;
  std::uint32_t freeCount_ = 0;
  std::uint32_t nextFree_ = 2;
};

}  // namespace platform::storage::fat
