// The bytes of one file: its chain of clusters and its size. Data sectors go straight to the
// device (the cache is only kept coherent with them); runs of consecutive clusters move in one
// transfer. Growth allocates clusters and zero-fills everything between the old and the new
// end that the caller does not write, so a sparse write or an extension reads back as zeros.
//
// Not thread-safe: the volume's lock guards every call.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/storage/fat/VolumeCore.h"

namespace platform::storage::fat {

struct FileExtent {
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;
  std::vector<std::uint32_t> chain;
  // The size claims more than the chain holds (a damaged volume): reads stop with Corrupt
  // at the chain's end, and the file cannot be changed, only removed.
  bool sizeBeyondChain = false;
};

// The extent of a file entry; Corrupt when its chain is damaged.
Result<FileExtent> LoadExtent(VolumeCore& core, std::uint32_t firstCluster, std::uint32_t size);

// Reads up to buffer.size() bytes at `offset`, stopping at the end of the file; the count read.
Result<std::size_t> ReadExtent(VolumeCore& core, const FileExtent& extent, std::uint64_t offset,
                               std::span<std::byte> buffer);
// Writes as much of `data` at `offset` as the free clusters hold, growing the file as needed,
// and answers the count written. A gap between the old end and `offset` is zero-filled first.
// NoSpace when not one byte fits, FileTooLarge when the write would reach past 4 GiB - 1,
// Corrupt when the file's chain is short of its size: in those cases nothing changes. After
// any other failure the chain holds no cluster beyond what the (unchanged) size needs.
Result<std::size_t> WriteExtent(VolumeCore& core, FileExtent& extent, std::uint64_t offset,
                                std::span<const std::byte> data);
// Sets the size: shrinking frees the clusters no longer needed, growing zero-fills.
Status ResizeExtent(VolumeCore& core, FileExtent& extent, std::uint64_t size);

}  // namespace platform::storage::fat
