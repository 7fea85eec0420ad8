// The parts of a mounted volume that the layers share: geometry, sector transfers, the cache,
// the FAT and the clock. It has no lock of its own: everything in it is guarded by the lock of
// the FatVolume that owns it.
#pragma once

#include <functional>
#include <memory>

#include "platform/storage/fat/BootSector.h"
#include "platform/storage/fat/FatTable.h"
#include "platform/storage/fat/FatTime.h"
#include "platform/storage/fat/SectorCache.h"
#include "platform/storage/fat/VolumeIo.h"

namespace platform::storage::fat {

using Clock = std::function<DateTime()>;

struct VolumeCore {
  VolumeCore(std::shared_ptr<BlockDevice> device, const FatGeometry& volumeGeometry, std::size_t cacheSectors,
             Clock volumeClock)
      : geometry(volumeGeometry),
        io(std::move(device), geometry),
        cache(io, cacheSectors),
        fat(geometry, cache, io),
        clock(std::move(volumeClock)) {}
  VolumeCore(const VolumeCore&) = delete;
  VolumeCore& operator=(const VolumeCore&) = delete;

  FatTimestamp Now() const { return EncodeFatTime(clock()); }

  const FatGeometry geometry;
  VolumeIo io;
  SectorCache cache;
  FatTable fat;
  const Clock clock;
};

}  // namespace platform::storage::fat
