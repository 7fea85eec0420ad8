/*
 * Grows a FAT volume in place through three calls made in order, with the GrowthPlan carrying the
 * found and grown geometries between them. PlanGrowth reads the boot sector, FSInfo and the dirty
 * marks, and works out the largest size that keeps both the FAT's size and its type. PrepareGrowth
 * frees the new clusters' FAT entries. CommitGrowth writes the new size into the boot sectors and
 * then updates FSInfo. A plan that adds no clusters makes the last two calls do nothing.
 */
#include "platform/storage/fat/VolumeGrowth.h"

#include <algorithm>
#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/VolumeCore.h"
#include "platform/storage/fat/VolumeState.h"

namespace platform::storage::fat {
namespace {

constexpr std::size_t kCacheSectors = 64;
constexpr std::size_t kTotalSectors16Offset = 19;
constexpr std::size_t kTotalSectors32Offset = 32;
constexpr std::uint64_t kMaxTotalSectors = 0xFFFFFFFF;

// The clusters the volume's FAT can hold entries for, within its type's limit.
std::uint32_t AddressableClusters(const FatGeometry& g) {
  std::uint64_t bits = 32;
  std::uint64_t limit = kMaxFat32Clusters;
  if (g.type == FatType::Fat12) {
    bits = 12;
    limit = kMaxFat12Clusters;
  } else if (g.type == FatType::Fat16) {
    bits = 16;
    limit = kMaxFat16Clusters;
  }
  // Each FAT sector holds bytesPerSector*8/bits entries, and the first two are reserved. A FAT16
  // table of 32 sectors of 512 bytes has 8192 entries, so 8190 clusters before the type's limit is
  // applied.
  const std::uint64_t entries = static_cast<std::uint64_t>(g.sectorsPerFat) * g.bytesPerSector * 8 / bits;
  return static_cast<std::uint32_t>(std::min(entries - 2, limit));
}

void StoreSize(const GrowthPlan& plan, std::span<std::byte> bootSector) {
  Store16(bootSector, kTotalSectors16Offset, plan.totalSectors16);
  Store32(bootSector, kTotalSectors32Offset, plan.totalSectors32);
}

// The sector is read first and only FSInfo's fields are encoded into it, so its other bytes are
// kept.
Status WriteFsInfo(VolumeIo& io, std::uint32_t sectorNumber, const FsInfo& info) {
  std::vector<std::byte> sector(io.sectorSize());
  if (Status read = io.Read(sectorNumber, 1, sector); !read) return read;
  EncodeFsInfo(info, sector);
  return io.Write(sectorNumber, 1, sector);
}

}  // namespace

Result<GrowthPlan> PlanGrowth(const std::shared_ptr<BlockDevice>& device, std::uint64_t heldSectors) {
  if (!device || heldSectors == 0 || heldSectors > device->sectorCount()) return StorageError::InvalidArgument;
  const std::uint32_t deviceSectorSize = device->sectorSize();
  std::vector<std::byte> bootSector(deviceSectorSize);
  if (Status read = device->Read(0, 1, bootSector); !read) return read.error();
  Result<FatGeometry> found = ParseBootSector(bootSector);
  if (!found) return found.error();
  const FatGeometry& g = *found;
  if (g.bytesPerSector % deviceSectorSize != 0) return StorageError::NotFat;
  // The sizes are compared in bytes because the volume and the device may use different sector
  // sizes.
  if (static_cast<std::uint64_t>(g.totalSectors) * g.bytesPerSector > heldSectors * deviceSectorSize) {
    return StorageError::Corrupt;
  }

  GrowthPlan plan;
  plan.geometry = plan.grown = g;
  VolumeCore core(device, g, kCacheSectors, CurrentLocalTime);
  Result<bool> dirty = IsMarkedDirty(core);
  if (!dirty) return dirty.error();
  plan.leftMounted = *dirty;
  if (g.fsInfoSector != 0) {
    std::vector<std::byte> sector(g.bytesPerSector);
    if (Status read = core.io.Read(g.fsInfoSector, 1, sector); !read) return read.error();
    plan.fsInfo = ParseFsInfo(sector);
  }
  // room is the device's whole length in volume sectors. A device of 1,000,000 sectors of 512
  // bytes under a volume with 2048-byte sectors gives 250,000.
  const std::uint64_t room = std::min(device->sectorCount() * deviceSectorSize / g.bytesPerSector, kMaxTotalSectors);
  plan.roomSectors = room;
  // A dirty volume, or a device with no more room, comes back with grown equal to geometry, so
  // grows() is false.
  if (plan.leftMounted || room <= g.totalSectors) return plan;
  const std::uint64_t addressable = AddressableClusters(g);
  // With room at 250,000, the first data sector at 600 and 4 sectors per cluster, 62,350 clusters
  // fit. The new count is the smaller of that and what the FAT can address.
  const std::uint64_t fitting = (room - g.firstDataSector) / g.sectorsPerCluster;
  const std::uint64_t clusters = std::min(fitting, addressable);
  if (clusters <= g.clusterCount) return plan;
  // Where the FAT runs out first, the volume ends with its last cluster it can address.
  const std::uint64_t total = fitting <= addressable ? room : g.firstDataSector + clusters * g.sectorsPerCluster;

  BootParameters parameters = ParseBootParameters(bootSector);
  // The 16-bit field is kept only when the volume used it, the new total fits and the layout is
  // not FAT32. Otherwise the size moves to the 32-bit field and the 16-bit one is zeroed.
  if (parameters.totalSectors16 != 0 && total <= 0xFFFF && !parameters.fat32Layout()) {
    parameters.totalSectors16 = static_cast<std::uint16_t>(total);
  } else {
    parameters.totalSectors16 = 0;
    parameters.totalSectors32 = static_cast<std::uint32_t>(total);
  }
  // The geometry a mount will derive from the new boot sector, as it will derive it.
  Result<FatGeometry> grown = ComputeGeometry(parameters);
  // If the recomputed geometry changes type or reaches another cluster count, the plan is left as
  // not growing.
  if (!grown || grown->type != g.type || grown->clusterCount != clusters) return plan;
  plan.grown = *grown;
  plan.totalSectors16 = parameters.totalSectors16;
  plan.totalSectors32 = parameters.totalSectors32;
  return plan;
}

Status PrepareGrowth(const std::shared_ptr<BlockDevice>& device, const GrowthPlan& plan) {
  if (!plan.grows()) return {};
  // The FAT as the grown volume sees it: its writes go to every copy kept in step.
  VolumeCore core(device, plan.grown, kCacheSectors, CurrentLocalTime);
  // The core uses the grown geometry, so entries past the old highest cluster are in range. Each
  // new cluster's entry is set free.
  for (std::uint32_t cluster = plan.geometry.highestCluster() + 1; cluster <= plan.grown.highestCluster(); ++cluster) {
    if (Status freed = core.fat.Set(cluster, kFreeCluster); !freed) return freed;
  }
  if (Status flushed = core.cache.Flush(); !flushed) return flushed;
  // A known free count is replaced by unknown while the next-free hint is kept. An unknown count
  // needs no write.
  if (plan.fsInfo && plan.fsInfo->freeCount != FsInfo::kUnknown) {
    const FsInfo unknown{FsInfo::kUnknown, plan.fsInfo->nextFree};
    if (Status written = WriteFsInfo(core.io, plan.grown.fsInfoSector, unknown); !written) return written;
  }
  return core.io.Sync();
}

Status CommitGrowth(const std::shared_ptr<BlockDevice>& device, const GrowthPlan& plan) {
  if (!plan.grows()) return {};
  const FatGeometry& grown = plan.grown;
  VolumeIo io(device, grown);
  std::vector<std::byte> sector(grown.bytesPerSector);
  if (Status read = io.Read(0, 1, sector); !read) return read;
  const BootParameters parameters = ParseBootParameters(sector);
  StoreSize(plan, sector);
  if (Status written = io.Write(0, 1, sector); !written) return written;
  const std::uint32_t backup = parameters.backupBootSector;
  // The backup is rewritten only on a FAT32 layout, and only when it lies inside the reserved area
  // and is not the FSInfo sector.
  if (parameters.fat32Layout() && backup != 0 && backup < grown.reservedSectors && backup != grown.fsInfoSector) {
    if (Status read = io.Read(backup, 1, sector); !read) return read;
    // A backup that is not a boot sector is none to keep in step.
    if (ParseBootSector(sector)) {
      StoreSize(plan, sector);
      if (Status written = io.Write(backup, 1, sector); !written) return written;
    }
  }
  if (Status synced = io.Sync(); !synced) return synced;
  if (!plan.fsInfo) return {};

  const FsInfo& found = *plan.fsInfo;
  const std::uint32_t added = grown.clusterCount - plan.geometry.clusterCount;
  FsInfo info;
  // A found count larger than the old cluster count is not carried forward. For example, 100 free
  // out of 1000 clusters, with 500 added, gives 600.
  if (found.freeCount != FsInfo::kUnknown && found.freeCount <= plan.geometry.clusterCount) {
    info.freeCount = found.freeCount + added;
  }
  // The search for free clusters goes on from where it was, unless the volume was full.
  const std::uint32_t firstNew = plan.geometry.highestCluster() + 1;
  // A freeCount of 0 means the old volume was full, so the hint points to the first new cluster.
  // It does the same when the old hint is not a data cluster.
  info.nextFree = found.freeCount != 0 && plan.geometry.IsDataCluster(found.nextFree) ? found.nextFree : firstNew;
  if (Status written = WriteFsInfo(io, grown.fsInfoSector, info); !written) return written;
  return io.Sync();
}

}  // namespace platform::storage::fat
