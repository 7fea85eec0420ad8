// Growing a FAT volume in place over sectors that follow it, as when its card is made larger.
// Nothing that exists moves, so the FAT keeps its size: the volume gains the clusters its FAT
// sectors have entries for beyond those in use, and never so many that its type would change
// (the type follows from the cluster count: FAT12 below 4085, FAT16 below 65525).
//
// Growth is two steps, so that what holds the volume (its partition entry) can be lengthened
// in between. Each step ends with the device flushed, and a crash anywhere leaves a volume that
// mounts, and that fsck.fat finds clean, at its old size or its new one:
//   PrepareGrowth: the new clusters' entries are made free in the FAT (mirrored to every copy);
//     they lie past the volume's end until CommitGrowth, so nothing reads them before. On FAT32
//     FSInfo's free count becomes "unknown", which checkers accept, since the count it holds is
//     about to be wrong.
//   CommitGrowth: the boot sector's total sectors (the one write that makes the volume larger),
//     then the FAT32 backup boot sector (one that lags the boot sector is what checkers call
//     harmless), then FSInfo's free count and next-free hint.
// Only a volume that would mount as it is, cleanly unmounted, is grown: one marked dirty
// waits until a mount has checked it.
//
// Not thread-safe; for a volume nobody has mounted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/fat/BootSector.h"

namespace platform::storage::fat {

struct GrowthPlan {
  FatGeometry geometry;           // the volume as found
  FatGeometry grown;              // as it will be; the same as `geometry` when it cannot grow
  std::uint16_t totalSectors16 = 0;  // the boot sector's size fields once grown
  std::uint32_t totalSectors32 = 0;
  std::optional<FsInfo> fsInfo;   // the FSInfo sector as found, when there is one to keep
  std::uint64_t roomSectors = 0;  // the volume's sectors the device holds, up to FAT's 2^32 - 1
  bool leftMounted = false;       // marked dirty: left as it is

  bool grows() const { return grown.clusterCount > geometry.clusterCount; }
};

// How far the volume on `device` can grow: it may take every sector of the device, of which
// the first `heldSectors` hold it now (the volume must fit in them, as a mount requires). NotFat
// or Corrupt, as a mount would answer, for a volume that cannot be read or does not fit.
Result<GrowthPlan> PlanGrowth(const std::shared_ptr<BlockDevice>& device, std::uint64_t heldSectors);

// The two steps above, for a plan that grows, on the device it was made on.
Status PrepareGrowth(const std::shared_ptr<BlockDevice>& device, const GrowthPlan& plan);
Status CommitGrowth(const std::shared_ptr<BlockDevice>& device, const GrowthPlan& plan);

}  // namespace platform::storage::fat
