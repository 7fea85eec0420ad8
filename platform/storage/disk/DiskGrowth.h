// Growing a disk's FAT volume into the sectors its disk has gained (a card made larger), before
// anything mounts it: its partition is lengthened to the end of the disk (or to the next
// partition, or as far as an MBR reaches), and the volume grows over it as far as its FAT can
// address (fat/VolumeGrowth.h); a volume on a disk without a partition table grows over the
// disk. The partition is lengthened even when its FAT has no room for a single cluster more, so
// the table describes the whole disk.
//
// The writes come in this order, each step flushed before the next begins:
//   1. the new clusters' FAT entries, free, and FSInfo's free count "unknown";
//   2. the partition entry: a partition larger than its volume is sound, while a volume larger
//      than its partition is refused at mount;
//   3. the boot sector's size, its backup, then FSInfo.
// A crash between any two leaves a volume that mounts and checks clean, at its old size or its
// new one, and the next growth finishes the work: it also grows a volume that is smaller than
// a partition already reaching the disk's end.
//
// A volume a mount would not accept as it is (unreadable, larger than its partition) and one
// marked dirty are left with every byte as it is, the partition entry included. Not
// thread-safe; for a disk nobody has mounted.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/disk/Mbr.h"

namespace platform::storage {

// Receives a line about what was grown, or why a larger disk left its volume as it was.
using GrowthReport = std::function<void(std::string_view)>;

// Grows the volume at `location` (as LocateVolume found it) and answers where it lies now. Only
// Partitioned and Superfloppy volumes grow; any other location comes back as it is. An error
// means a write failed part way: the disk is in one of the states above, and LocateVolume tells
// which.
Result<VolumeLocation> GrowVolumeToDisk(const std::shared_ptr<BlockDevice>& disk, const VolumeLocation& location,
                                        const GrowthReport& report = {});

}  // namespace platform::storage
