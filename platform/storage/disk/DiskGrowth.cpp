/*
 * Runs the FAT planner on a view sized to the room available, then writes in order: PrepareGrowth,
 * the lengthened partition entry, and finally CommitGrowth. Any refusal before the first write
 * returns the old location unchanged rather than an error.
 */
#include "platform/storage/disk/DiskGrowth.h"

#include <string>

#include "platform/storage/device/PartitionView.h"
#include "platform/storage/fat/VolumeGrowth.h"

namespace platform::storage {

Result<VolumeLocation> GrowVolumeToDisk(const std::shared_ptr<BlockDevice>& disk, const VolumeLocation& location,
                                        const GrowthReport& report) {
  const auto say = [&report](const std::string& line) {
    if (report) report(line);
  };
  const bool partitioned = location.layout == DiskLayout::Partitioned;
  if (!disk || (!partitioned && location.layout != DiskLayout::Superfloppy)) return location;
  // A superfloppy's room equals its own sector count, so it never lengthens and can only grow its
  // FAT.
  std::uint64_t room = location.sectorCount;
  if (partitioned) {
    Result<std::uint64_t> partitionRoom = PartitionRoom(*disk, location.firstSector);
    // If the room cannot be found or the view cannot be made, nothing is written and the old
    // location is returned.
    if (!partitionRoom) return location;
    room = *partitionRoom;
  }
  Result<std::unique_ptr<PartitionView>> opened = PartitionView::Create(disk, location.firstSector, room);
  if (!opened) return location;
  const std::shared_ptr<BlockDevice> view = std::move(*opened);

  // A volume the mount will refuse is left for it to refuse, untouched.
  const Result<fat::GrowthPlan> plan = fat::PlanGrowth(view, location.sectorCount);
  if (!plan) return location;
  const bool lengthens = room > location.sectorCount;
  // A volume left mounted gets no writes at all. It is only reported when there is growth to put
  // off.
  if (plan->leftMounted) {
    if (lengthens || plan->grows()) say("not cleanly unmounted: grows into the larger disk at a later mount, once checked");
    return location;
  }
  if (!lengthens && !plan->grows()) return location;

  // From here on, a failure comes back as an error instead of the old location, because sectors
  // may already be written.
  if (Status prepared = fat::PrepareGrowth(view, *plan); !prepared) return prepared.error();
  VolumeLocation grown = location;
  if (partitioned && lengthens) {
    // The partition type can change with the new length, so the type returned by
    // SetPartitionLength is stored in the location.
    Result<std::uint8_t> type = SetPartitionLength(*disk, location.firstSector, room, plan->geometry.type);
    if (!type) return type.error();
    grown.sectorCount = room;
    grown.partitionType = *type;
  }
  if (Status committed = fat::CommitGrowth(view, *plan); !committed) return committed.error();

  const auto sectors = [](std::uint64_t count) { return std::to_string(count) + " sectors"; };
  std::string line;
  if (lengthens) line = "partition lengthened from " + sectors(location.sectorCount) + " to " + sectors(room) + "; ";
  if (plan->grows()) {
    line += "volume grown from " + std::to_string(plan->geometry.clusterCount) + " to " +
            std::to_string(plan->grown.clusterCount) + " clusters (" + sectors(plan->grown.totalSectors) + ")";
    // This fires when the FAT could not address all of the room the view offers, so the volume
    // stopped short of it.
    if (plan->grown.totalSectors < plan->roomSectors) line += ", as far as its FAT addresses";
  } else {
    line += "volume keeps its " + std::to_string(plan->geometry.clusterCount) +
            " clusters: its FAT addresses no more";
  }
  say(line);
  return grown;
}

}  // namespace platform::storage
