/*
 * Reads and writes the two dirty marks a FAT volume can carry: the dirty bit in the boot sector's
 * state byte, and the clean-shutdown bit in FAT[1], which is cleared while dirty. Either mark
 * alone makes the volume count as dirty, and a layout that lacks one of them skips it.
 */
#include "platform/storage/fat/VolumeState.h"

#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

constexpr std::uint32_t kBootSector = 0;

// FAT[1]'s clean bit; 0 on FAT12, which has none.
std::uint32_t CleanBit(const FatGeometry& g) {
  switch (g.type) {
    case FatType::Fat12: return 0;
    case FatType::Fat16: return kFat16CleanShutdown;
    case FatType::Fat32: return kFat32CleanShutdown;
  }
  return 0;
}

Status WriteBootMark(VolumeCore& core, bool dirty) {
  const FatGeometry& g = core.geometry;
  // A stateOffset of 0 means the layout has no state byte.
  if (g.stateOffset == 0) return {};
  Result<std::span<const std::byte>> boot = core.cache.Read(kBootSector);
  if (!boot) return boot.error();
  const auto state = std::to_integer<std::uint8_t>((*boot)[g.stateOffset]);
  const auto wanted = static_cast<std::uint8_t>(dirty ? (state | kStateDirty) : (state & ~kStateDirty));
  // An unchanged byte causes no write; a changed one flushes only the boot sector.
  if (wanted == state) return {};
  Result<std::span<std::byte>> changed = core.cache.Modify(kBootSector);
  if (!changed) return changed.error();
  (*changed)[g.stateOffset] = std::byte{wanted};
  return core.cache.FlushRange(kBootSector, 1);
}

Status WriteFatMark(VolumeCore& core, bool dirty) {
  const FatGeometry& g = core.geometry;
  const std::uint32_t clean = CleanBit(g);
  if (clean == 0) return {};
  Result<std::uint32_t> reserved = core.fat.GetReserved();
  if (!reserved) return reserved.error();
  // The FAT bit has the opposite sense: marking dirty clears it and marking clean sets it.
  const std::uint32_t wanted = dirty ? (*reserved & ~clean) : (*reserved | clean);
  if (wanted == *reserved) return {};
  if (Status set = core.fat.SetReserved(wanted); !set) return set;
  return core.cache.FlushRange(g.FatSector(g.activeFat), 1);  // FAT[1] lies in the first sector
}

}  // namespace

Result<bool> IsMarkedDirty(VolumeCore& core) {
  const FatGeometry& g = core.geometry;
  if (g.stateOffset != 0) {
    Result<std::span<const std::byte>> boot = core.cache.Read(kBootSector);
    if (!boot) return boot.error();
    if ((std::to_integer<std::uint8_t>((*boot)[g.stateOffset]) & kStateDirty) != 0) return true;
  }
  if (const std::uint32_t clean = CleanBit(g); clean != 0) {
    Result<std::uint32_t> reserved = core.fat.GetReserved();
    if (!reserved) return reserved.error();
    if ((*reserved & clean) == 0) return true;
  }
  return false;
}

Status WriteDirtyMark(VolumeCore& core, bool dirty) {
  // Marking dirty writes the boot mark before the FAT mark, and clearing goes in reverse. A crash
  // between the two writes therefore leaves one mark dirty, and IsMarkedDirty reports the volume
  // as dirty.
  if (dirty) {
    if (Status marked = WriteBootMark(core, true); !marked) return marked;
    return WriteFatMark(core, true);
  }
  if (Status marked = WriteFatMark(core, false); !marked) return marked;
  return WriteBootMark(core, false);
}

}  // namespace platform::storage::fat
