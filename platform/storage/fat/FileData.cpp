/*
 * Maps byte ranges of a file onto its cluster chain and moves them with sector I/O. ForEachRun
 * turns a file range into runs of consecutive clusters, and ReadVolumeBytes and WriteVolumeBytes
 * turn each run into whole-sector transfers, with read-modify-write at unaligned ends. Growth goes
 * through ReserveWhatFits or ReserveBytes, which allocate clusters in the FAT and append them to
 * the extent's chain, and then through ZeroFill. When growth fails, TrimChain hands back the
 * clusters beyond the size. Positions are computed from the chain vector, so each function that
 * changes the FAT updates that vector alongside it.
 */
#include "platform/storage/fat/FileData.h"

#include <algorithm>
#include <array>

#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

// ForEachRun stops lengthening a run once it reaches this many bytes; with 4096-byte clusters, a
// run grows to 256 clusters, exactly 1 MiB, before a new transfer starts.
constexpr std::uint64_t kMaxRunBytes = 1024 * 1024;  // the most one transfer moves
// Caps the whole-sector zero writes made in one transfer and sets the length of the shared zero
// buffer.
constexpr std::size_t kZeroBytes = 64 * 1024;

// A static, value-initialised array, so every zero write reads from the same memory without
// allocating.
std::span<const std::byte> Zeros() {
  static const std::array<std::byte, kZeroBytes> zeros{};
  return zeros;
}

// Reads bytes of the volume at byte `at`; partial sectors at either end are read whole.
Status ReadVolumeBytes(VolumeCore& core, std::uint64_t at, std::span<std::byte> out) {
  // Example with 512-byte sectors, at 1000 and 2000 bytes: 24 bytes come from sector 1 by the
  // partial path, 1536 from sectors 2 to 4 straight into out, then 440 from sector 5 by the
  // partial path.
  const std::uint32_t bps = core.geometry.bytesPerSector;
  std::vector<std::byte> partial;
  for (std::size_t done = 0; done < out.size();) {
    const auto sector = static_cast<std::uint32_t>((at + done) / bps);
    const auto within = static_cast<std::uint32_t>((at + done) % bps);
    const std::size_t left = out.size() - done;
    if (within != 0 || left < bps) {
      partial.resize(bps);
      if (Status read = core.io.Read(sector, 1, partial); !read) return read;
      core.cache.Overlay(sector, 1, partial);
      const std::size_t take = std::min<std::size_t>(bps - within, left);
      std::copy_n(partial.begin() + within, take, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += take;
      continue;
    }
    const auto count = static_cast<std::uint32_t>(left / bps);
    const std::span<std::byte> whole = out.subspan(done, static_cast<std::size_t>(count) * bps);
    if (Status read = core.io.Read(sector, count, whole); !read) return read;
    core.cache.Overlay(sector, count, whole);
    done += whole.size();
  }
  return {};
}

// Writes `length` bytes at volume byte `at`, taken from `data` or, when it is empty, zeros.
Status WriteVolumeBytes(VolumeCore& core, std::uint64_t at, std::size_t length, std::span<const std::byte> data) {
  const std::uint32_t bps = core.geometry.bytesPerSector;
  const bool zeros = data.empty();
  std::vector<std::byte> partial;
  for (std::size_t done = 0; done < length;) {
    const auto sector = static_cast<std::uint32_t>((at + done) / bps);
    const auto within = static_cast<std::uint32_t>((at + done) % bps);
    const std::size_t left = length - done;
    // A partial sector is read, patched and written back whole, so the bytes outside [within,
    // within + take) keep their contents.
    if (within != 0 || left < bps) {
      partial.resize(bps);
      if (Status read = core.io.Read(sector, 1, partial); !read) return read;
      core.cache.Overlay(sector, 1, partial);
      const std::size_t take = std::min<std::size_t>(bps - within, left);
      if (zeros) {
        std::fill_n(partial.begin() + within, take, std::byte{0});
      } else {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), take, partial.begin() + within);
      }
      if (Status written = core.io.Write(sector, 1, partial); !written) return written;
      // Refresh after each write keeps the cache's copy of the written sectors in step with what
      // went to the device.
      core.cache.Refresh(sector, 1, partial);
      done += take;
      continue;
    }
    std::size_t wholeBytes = left - left % bps;
    // Zero runs are split into transfers of at most kZeroBytes, since the shared zero buffer is
    // that long; data runs go in one write.
    if (zeros) wholeBytes = std::min(wholeBytes, kZeroBytes);
    const auto count = static_cast<std::uint32_t>(wholeBytes / bps);
    const std::span<const std::byte> source = zeros ? Zeros().first(wholeBytes) : data.subspan(done, wholeBytes);
    if (Status written = core.io.Write(sector, count, source); !written) return written;
    core.cache.Refresh(sector, count, source);
    done += wholeBytes;
  }
  return {};
}

// Calls op(volume byte offset, length, offset within the range) for each run of consecutive
// clusters covering file bytes [offset, offset + length).
template <typename Op>
Status ForEachRun(VolumeCore& core, const FileExtent& extent, std::uint64_t offset, std::uint64_t length, Op op) {
  const FatGeometry& g = core.geometry;
  const std::uint64_t bpc = g.bytesPerCluster();
  const std::uint64_t end = offset + length;
  for (std::uint64_t pos = offset; pos < end;) {
    // Example with 4096-byte clusters, chain {10, 11, 12, 40}, offset 5000 and length 10000: index
    // 1 joins cluster 12 into a run of two and gives 7288 bytes, starting 904 into cluster 11;
    // cluster 40 then gives the last 2712 bytes, with done 7288.
    const std::uint64_t index = pos / bpc;
    // A position past the chain's end means the chain is shorter than the range asked for, and
    // reads and writes both report that as Corrupt.
    if (index >= extent.chain.size()) return StorageError::Corrupt;
    std::size_t run = 1;
    while (index + run < extent.chain.size() && extent.chain[index + run] == extent.chain[index] + run &&
           run * bpc < kMaxRunBytes) {
      ++run;
    }
    const std::uint64_t within = pos % bpc;
    const std::uint64_t take = std::min(run * bpc - within, end - pos);
    const std::uint64_t at = static_cast<std::uint64_t>(g.ClusterSector(extent.chain[index])) * g.bytesPerSector + within;
    if (Status done = op(at, static_cast<std::size_t>(take), static_cast<std::size_t>(pos - offset)); !done) return done;
    pos += take;
  }
  return {};
}

Status ReserveBytes(VolumeCore& core, FileExtent& extent, std::uint64_t bytes) {
  const std::uint64_t bpc = core.geometry.bytesPerCluster();
  // Rounds up to whole clusters, so 10000 bytes at 4096 per cluster need 3; a chain already that
  // long or longer is left alone.
  const std::uint64_t needed = (bytes + bpc - 1) / bpc;
  if (needed <= extent.chain.size()) return {};
  const std::uint32_t tail = extent.chain.empty() ? 0 : extent.chain.back();
  // The current last cluster, or 0 for an empty chain, is passed to Allocate as the tail; the new
  // clusters are appended to chain, and when the file had none the first of them becomes
  // firstCluster.
  Result<std::vector<std::uint32_t>> added =
      core.fat.Allocate(static_cast<std::uint32_t>(needed - extent.chain.size()), tail);
  if (!added) return added.error();
  if (extent.chain.empty()) extent.firstCluster = added->front();
  extent.chain.insert(extent.chain.end(), added->begin(), added->end());
  return {};
}

Status ZeroFill(VolumeCore& core, const FileExtent& extent, std::uint64_t from, std::uint64_t to) {
  if (to <= from) return {};
  return ForEachRun(core, extent, from, to - from, [&core](std::uint64_t at, std::size_t length, std::size_t) {
    return WriteVolumeBytes(core, at, length, {});
  });
}

// Frees the clusters past those `size` needs.
Status TrimChain(VolumeCore& core, FileExtent& extent, std::uint64_t size) {
  const std::uint64_t bpc = core.geometry.bytesPerCluster();
  const auto keep = static_cast<std::size_t>((size + bpc - 1) / bpc);
  // keep rounds up, so a size of 0 frees every cluster, and a size that still needs every cluster
  // frees nothing.
  if (keep >= extent.chain.size()) return {};
  const std::vector<std::uint32_t> released(extent.chain.begin() + static_cast<std::ptrdiff_t>(keep), extent.chain.end());
  if (keep == 0) {
    extent.firstCluster = 0;
  } else if (Status ended = core.fat.MarkEnd(extent.chain[keep - 1]); !ended) {
    return ended;
  }
  extent.chain.resize(keep);
  return core.fat.Free(released);
}

// Takes the clusters for the first `length` bytes at `offset`, fewer bytes when fewer clusters
// are free; the count of bytes it took clusters for, NoSpace when that is not one byte.
Result<std::uint64_t> ReserveWhatFits(VolumeCore& core, FileExtent& extent, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t bpc = core.geometry.bytesPerCluster();
  while (true) {
    const std::uint32_t free = core.fat.freeCount();
    // Example with 4096-byte clusters, 2 in the chain and 3 free: capacity is 20480, so a
    // 10000-byte write at offset 16384 is cut to 4096 bytes.
    const std::uint64_t capacity = (extent.chain.size() + static_cast<std::uint64_t>(free)) * bpc;
    if (capacity <= offset) return StorageError::NoSpace;
    const std::uint64_t fits = std::min(length, capacity - offset);
    Status reserved = ReserveBytes(core, extent, offset + fits);
    if (reserved) return fits;
    // Allocation corrects a free count that a damaged FAT made too high; try again with it.
    if (reserved.error() != StorageError::NoSpace || core.fat.freeCount() >= free) return reserved.error();
  }
}

}  // namespace

Result<FileExtent> LoadExtent(VolumeCore& core, std::uint32_t firstCluster, std::uint32_t size) {
  FileExtent extent;
  extent.firstCluster = firstCluster;
  extent.size = size;
  if (firstCluster != 0) {
    Result<std::vector<std::uint32_t>> chain = core.fat.ReadChain(firstCluster);
    if (!chain) return chain.error();
    extent.chain = std::move(*chain);
  }
  // A file with no first cluster has an empty chain, so any nonzero size marks it sizeBeyondChain.
  extent.sizeBeyondChain = size > extent.chain.size() * static_cast<std::uint64_t>(core.geometry.bytesPerCluster());
  return extent;
}

Result<std::size_t> ReadExtent(VolumeCore& core, const FileExtent& extent, std::uint64_t offset,
                               std::span<std::byte> buffer) {
  // A read at or past the end answers 0 rather than an error; with size 100, offset 60 and a
  // 100-byte buffer, 40 bytes are read.
  if (offset >= extent.size) return std::size_t{0};
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), extent.size - offset));
  Status read = ForEachRun(core, extent, offset, length, [&](std::uint64_t at, std::size_t take, std::size_t done) {
    return ReadVolumeBytes(core, at, buffer.subspan(done, take));
  });
  if (!read) return read.error();
  return length;
}

Result<std::size_t> WriteExtent(VolumeCore& core, FileExtent& extent, std::uint64_t offset,
                                std::span<const std::byte> data) {
  if (data.empty()) return std::size_t{0};
  // The check is written as a subtraction so offset + size cannot overflow; it also bounds the new
  // size so the 32-bit cast below holds it.
  if (offset > kMaxFileSize || data.size() > kMaxFileSize - offset) return StorageError::FileTooLarge;
  if (extent.sizeBeyondChain) return StorageError::Corrupt;
  Result<std::uint64_t> fits = ReserveWhatFits(core, extent, offset, data.size());
  if (!fits) return fits.error();
  const auto length = static_cast<std::size_t>(*fits);
  // ZeroFill does nothing when offset is at or before the old end; otherwise the gap from the old
  // end to offset is zeroed before the data goes in.
  Status written = ZeroFill(core, extent, extent.size, offset);
  if (written) {
    written = ForEachRun(core, extent, offset, length, [&](std::uint64_t at, std::size_t take, std::size_t done) {
      return WriteVolumeBytes(core, at, take, data.subspan(done, take));
    });
  }
  if (!written) {
    // The size stays; the clusters taken for the failed growth go back.
    (void)TrimChain(core, extent, extent.size);
    return written.error();
  }
  // The size only grows here; an overwrite inside the file keeps it.
  extent.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(extent.size, offset + length));
  return length;
}

Status ResizeExtent(VolumeCore& core, FileExtent& extent, std::uint64_t size) {
  if (size > kMaxFileSize) return StorageError::FileTooLarge;
  if (extent.sizeBeyondChain) return StorageError::Corrupt;
  // Growth reserves first and then zeroes from the old end; if zeroing fails, the new clusters are
  // trimmed back and the size stays.
  if (size > extent.size) {
    if (Status reserved = ReserveBytes(core, extent, size); !reserved) return reserved;
    if (Status zeroed = ZeroFill(core, extent, extent.size, size); !zeroed) {
      (void)TrimChain(core, extent, extent.size);
      return zeroed;
    }
    extent.size = static_cast<std::uint32_t>(size);
    return {};
  }
  // Shrinking, or a call with the current size, trims the chain to what size needs, so surplus
  // clusters are freed as well.
  if (Status trimmed = TrimChain(core, extent, size); !trimmed) return trimmed;
  extent.size = static_cast<std::uint32_t>(size);
  return {};
}

}  // namespace platform::storage::fat
