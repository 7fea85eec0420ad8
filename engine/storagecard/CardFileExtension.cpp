#include "engine/storagecard/CardFileExtension.h"

#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::Load16;
using platform::Load32;

struct ChainEnd {
  std::uint32_t last = 0;   // E: the chain's last cluster
  std::uint32_t count = 0;  // C: the clusters walked
};

std::optional<ChainEnd> WalkChain(FatTableEditor& volume, std::uint32_t first) {
  const FatGeometry& geometry = volume.geometry();
  if (geometry.IsInvalidCluster(first) || geometry.IsEndOfChain(first)) {
    platform::SetLastError(kErrorFileCorrupt);
    return std::nullopt;
  }
  ChainEnd end{first, 1};
  for (;;) {
    const std::uint32_t next = volume.GetFatEntry(end.last);
    if (next == kFatUnreadable) return std::nullopt;
    if (geometry.IsInvalidCluster(next) || geometry.IsEndOfChain(next)) return end;
    // More links than clusters: the chain runs in a circle.
    if (end.count == geometry.clusterCount) {
      platform::SetLastError(kErrorFileCorrupt);
      return std::nullopt;
    }
    end.last = next;
    ++end.count;
  }
}

// Rewrites the entry's size field in its sector: the sector is read afresh and written whole.
bool WriteEntrySize(FatTableEditor& volume, const DirEntryPlace& entry, std::uint32_t size) {
  std::vector<std::byte> sector(volume.geometry().bytesPerSector);
  if (!volume.channel().ReadSectors(entry.sector, sector, 1)) return false;
  platform::Store32(sector, std::size_t{entry.index} * kDirEntryBytes + kDirEntrySizeField, size);
  return volume.channel().WriteSectors(entry.sector, sector, 1);
}

// Undoes the links and the size after a failed write; the failure's own last error stays.
void RollBack(FatTableEditor& volume, const DirEntryPlace& entry, const ChainEnd& chain,
              const std::vector<std::uint32_t>& added, std::uint32_t oldSize) {
  const std::uint32_t failure = platform::GetLastError();
  (void)volume.SetFatEntry(chain.last, kEndOfChain);
  // Every new cluster was free when found, so freeing one that no link reached changes nothing.
  for (const std::uint32_t cluster : added) (void)volume.SetFatEntry(cluster, 0);
  (void)volume.WriteBackFat();
  (void)WriteEntrySize(volume, entry, oldSize);
  platform::SetLastError(failure);
}

}  // namespace

std::uint32_t ClustersFor(std::uint64_t bytes, std::uint32_t bytesPerCluster) {
  if (bytes == 0) return 1;
  return static_cast<std::uint32_t>((bytes - 1) / bytesPerCluster + 1);
}

bool ExtendFileChain(FatTableEditor& volume, const DirEntryPlace& entry, std::uint32_t length) {
  const FatGeometry& geometry = volume.geometry();
  std::vector<std::byte> sector(geometry.bytesPerSector);
  if (entry.index >= geometry.bytesPerSector / kDirEntryBytes) {
    platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!volume.channel().ReadSectors(entry.sector, sector, 1)) return false;
  const std::span<const std::byte> bytes = std::span(sector).subspan(std::size_t{entry.index} * kDirEntryBytes,
                                                                      kDirEntryBytes);
  const std::uint32_t high = geometry.fatType == 32 ? Load16(bytes, 20) : 0;
  const std::uint32_t first = (high << 16) | Load16(bytes, 26);
  const std::uint32_t oldSize = Load32(bytes, kDirEntrySizeField);
  const std::uint32_t needed = ClustersFor(length, geometry.bytesPerCluster);

  // All reads come before the first write: a volume that cannot take the card is left as it was.
  const std::optional<ChainEnd> chain = WalkChain(volume, first);
  if (!chain) return false;
  std::vector<std::uint32_t> added;
  while (chain->count + added.size() < needed) {
    const std::uint32_t cluster = volume.FindFreeCluster();
    if (cluster == kFatUnreadable) return false;
    if (cluster == kNoFreeCluster) {
      platform::SetLastError(kErrorDiskFull);
      return false;
    }
    added.push_back(cluster);
  }

  // The count FSInfo keeps goes first: an edit stopped anywhere after it leaves no count that lies.
  if (!added.empty() && !volume.ForgetFreeClusterCount()) return false;
  std::uint32_t previous = chain->last;
  bool written = true;
  for (const std::uint32_t cluster : added) {
    written = volume.SetFatEntry(previous, cluster);
    if (!written) break;
    previous = cluster;
  }
  written = written && volume.SetFatEntry(previous, kEndOfChain) && volume.WriteBackFat() &&
            WriteEntrySize(volume, entry, length);
  if (!written) {
    RollBack(volume, entry, *chain, added, oldSize);
    return false;
  }
  return true;
}

}  // namespace engine
