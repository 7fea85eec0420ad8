/*
 * Reads and edits a folder as numbered 32-byte slots, lying either in the fixed root area of
 * FAT12/16 or along a cluster chain, all through the volume's sector cache. Address turns a slot
 * number into a sector and offset; every read and write goes through it. Scan walks the slots in
 * order, joins long-name pieces to the short entry after them, and hands each item to a visitor;
 * Find and IsEmpty are built on it. Add picks a short name unused in the folder, asks FindFree
 * (which may Grow the chain) for a run of free slots, and writes the name pieces followed by the
 * short entry. Remove marks an item's slots deleted, and CreateCluster makes a new folder's first
 * cluster holding "." and "..".
 */
#include "platform/storage/fat/Directory.h"

#include <algorithm>
#include <set>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/LongName.h"
#include "platform/storage/fat/ShortName.h"

namespace platform::storage::fat {
namespace {

// Builds an 11-byte name of 1 or 2 dots padded with spaces: the names of the "." and ".." entries.
ShortNameBytes DotName(std::size_t dots) {
  ShortNameBytes name;
  name.fill(' ');
  for (std::size_t i = 0; i < dots; ++i) name[i] = '.';
  return name;
}

}  // namespace

std::u16string DirItem::shortText() const { return ShortNameText(entry.name, entry.caseFlags); }
// The long name is preferred whenever one was joined to the entry.
std::u16string DirItem::name() const { return longName.empty() ? shortText() : longName; }

Result<Directory> Directory::Open(VolumeCore& core, std::uint32_t cluster) {
  const FatGeometry& g = core.geometry;
  // Cluster 0 stands for the root. Outside FAT32 the root is the fixed area, with no chain.
  if (cluster == 0 && g.type != FatType::Fat32) return Directory(core, true, true, {});
  const bool isRoot = cluster == 0;
  const std::uint32_t first = isRoot ? g.rootCluster : cluster;
  // This caps how many clusters are read for the chain at what kMaxDirectoryEntries slots can
  // fill. An empty chain is reported as Corrupt.
  const std::uint32_t maxClusters = kMaxDirectoryEntries * kDirEntrySize / g.bytesPerCluster();
  Result<std::vector<std::uint32_t>> chain = core.fat.ReadChain(first, maxClusters);
  if (!chain) return chain.error();
  if (chain->empty()) return StorageError::Corrupt;
  return Directory(core, isRoot, false, std::move(*chain));
}

Directory Directory::FromChain(VolumeCore& core, std::vector<std::uint32_t> clusters, bool isRoot) {
  return Directory(core, isRoot, false, std::move(clusters));
}

// For example, 512-byte sectors hold 16 slots.
std::uint32_t Directory::SlotsPerSector() const { return core_->geometry.bytesPerSector / kDirEntrySize; }

std::uint32_t Directory::slotCount() const {
  if (fixedRoot_) return core_->geometry.rootEntryCount;
  // For example, 3 clusters of 8 sectors with 16 slots a sector give 384 slots.
  return static_cast<std::uint32_t>(clusters_.size()) * core_->geometry.sectorsPerCluster * SlotsPerSector();
}

// Worked example with 16 slots a sector and 4 sectors a cluster: slot 70 is in sector index 4 at
// offset 6 × 32 = 192. That is the first sector of clusters_[1]. There is no range check here; the
// callers that check compare against slotCount first.
SlotAddress Directory::Address(std::uint32_t slot) const {
  const FatGeometry& g = core_->geometry;
  const std::uint32_t sectorIndex = slot / SlotsPerSector();
  const std::uint32_t offset = (slot % SlotsPerSector()) * kDirEntrySize;
  if (fixedRoot_) return {g.rootDirSector + sectorIndex, offset};
  const std::uint32_t cluster = clusters_[sectorIndex / g.sectorsPerCluster];
  return {g.ClusterSector(cluster) + sectorIndex % g.sectorsPerCluster, offset};
}

// A slot past the end fails the whole read with Corrupt, and the slots already copied are dropped.
Result<std::vector<RawEntry>> Directory::ReadSlots(std::uint32_t first, std::uint32_t count) {
  std::vector<RawEntry> slots;
  for (std::uint32_t slot = first; slot < first + count; ++slot) {
    if (slot >= slotCount()) return StorageError::Corrupt;
    const SlotAddress at = Address(slot);
    Result<std::span<const std::byte>> sector = core_->cache.Read(at.sector);
    if (!sector) return sector.error();
    RawEntry raw;
    std::copy_n(sector->begin() + at.offset, raw.size(), raw.begin());
    slots.push_back(raw);
  }
  return slots;
}

// Writes go through cache.Modify in order. A failure partway leaves the earlier slots already
// changed in the cache.
Status Directory::WriteSlots(std::uint32_t first, const std::vector<RawEntry>& slots) {
  for (std::uint32_t i = 0; i < slots.size(); ++i) {
    if (first + i >= slotCount()) return StorageError::Corrupt;
    const SlotAddress at = Address(first + i);
    Result<std::span<std::byte>> sector = core_->cache.Modify(at.sector);
    if (!sector) return sector.error();
    std::copy(slots[i].begin(), slots[i].end(), sector->begin() + at.offset);
  }
  return {};
}

// Only the first byte is rewritten, so a deleted slot keeps the rest of its old entry.
Status Directory::SetMarker(std::uint32_t slot, std::uint8_t marker) {
  const SlotAddress at = Address(slot);
  Result<std::span<std::byte>> sector = core_->cache.Modify(at.sector);
  if (!sector) return sector.error();
  (*sector)[at.offset] = static_cast<std::byte>(marker);
  return {};
}

Status Directory::Update(std::uint32_t slot, const ShortEntry& entry) {
  if (slot >= slotCount()) return StorageError::Corrupt;
  const SlotAddress at = Address(slot);
  Result<std::span<std::byte>> sector = core_->cache.Modify(at.sector);
  if (!sector) return sector.error();
  EncodeShortEntry(entry, sector->subspan(at.offset, kDirEntrySize));
  return {};
}

// A sector is copied before its slots are examined. runStart remembers the slot of the piece
// flagged as last, which is stored first, so an item with a long name starts there. A deleted slot
// drops any pieces collected so far.
Status Directory::Scan(const std::function<bool(const DirItem&)>& visit) {
  LongNameCollector names;
  std::uint32_t runStart = 0;
  std::vector<std::byte> copy(core_->geometry.bytesPerSector);
  const std::uint32_t perSector = SlotsPerSector();
  for (std::uint32_t first = 0; first < slotCount(); first += perSector) {
    // A copy, so the visitor may use the cache.
    Result<std::span<const std::byte>> sector = core_->cache.Read(Address(first).sector);
    if (!sector) return sector.error();
    std::copy(sector->begin(), sector->end(), copy.begin());
    for (std::uint32_t i = 0; i < perSector; ++i) {
      const std::span<const std::byte> slot(copy.data() + i * kDirEntrySize, kDirEntrySize);
      const std::uint8_t marker = SlotMarker(slot);
      // The end marker ends the whole scan; slots after it are never visited.
      if (marker == kEntryEnd) return {};
      if (marker == kEntryDeleted) {
        names.Reset();
        continue;
      }
      if (IsLongEntry(slot)) {
        const LongEntry piece = DecodeLongEntry(slot);
        if ((piece.ordinal & kLongNameLastFlag) != 0) runStart = first + i;
        names.Add(piece);
        continue;
      }
      DirItem item;
      item.entry = DecodeShortEntry(slot);
      // The name is taken for this short entry by way of its checksum; without one the item has
      // only its short name.
      std::optional<std::u16string> longName = names.Take(ShortNameChecksum(item.entry.name));
      // Volume labels and the "." and ".." entries are never handed to the visitor.
      if (item.entry.isVolumeLabel() || item.entry.isDotEntry()) continue;
      item.shortSlot = first + i;
      // Remove deletes every slot from firstSlot to shortSlot, so this range must cover the
      // long-name pieces as well.
      item.firstSlot = longName ? runStart : item.shortSlot;
      if (longName) item.longName = std::move(*longName);
      // A visitor that returns false stops the scan without error.
      if (!visit(item)) return {};
    }
  }
  return {};
}

Result<std::optional<DirItem>> Directory::Find(std::u16string_view name) {
  std::optional<DirItem> found;
  constexpr std::size_t kLongestShortText = 12;  // "NAMENAME.EXT"
  // "NAMENAME.EXT" is 8 + 1 + 3 = 12 characters, so a longer name can only match a long name. Both
  // comparisons ignore case, and the first match wins.
  const bool mayBeShort = name.size() <= kLongestShortText;
  Status scanned = Scan([&](const DirItem& item) {
    if ((!item.longName.empty() && platform::EqualsNoCase(item.longName, name)) ||
        (mayBeShort && platform::EqualsNoCase(item.shortText(), name))) {
      found = item;
      return false;
    }
    return true;
  });
  if (!scanned) return scanned.error();
  return found;
}

// Labels and dot entries are never visited, so a new folder holding only "." and ".." counts as
// empty.
Result<bool> Directory::IsEmpty() {
  bool empty = true;
  Status scanned = Scan([&](const DirItem&) {
    empty = false;
    return false;
  });
  if (!scanned) return scanned.error();
  return empty;
}

// A slot is free if its marker is the end marker or the deleted marker; every slot after the first
// end marker counts as free without being read. Within a sector slots are always adjacent. At a
// sector boundary they are adjacent only if the sector number rises by exactly 1, which may fail
// where one cluster of the chain gives way to the next.
Result<std::optional<Directory::FreeRun>> Directory::SearchFree(std::uint32_t count, bool physicallyContiguous) {
  const std::uint32_t perSector = SlotsPerSector();
  std::optional<std::uint32_t> endMarker;
  std::uint32_t runStart = 0;
  std::uint32_t runLength = 0;
  std::uint32_t previousSector = 0;
  for (std::uint32_t slot = 0; slot < slotCount(); ++slot) {
    const SlotAddress at = Address(slot);
    bool free = endMarker.has_value();  // everything after the end marker is free
    if (!free) {
      Result<std::span<const std::byte>> sector = core_->cache.Read(at.sector);
      if (!sector) return sector.error();
      const std::uint8_t marker = std::to_integer<std::uint8_t>((*sector)[at.offset]);
      if (marker == kEntryEnd) endMarker = slot;
      free = marker == kEntryEnd || marker == kEntryDeleted;
    }
    const bool adjacent = slot % perSector != 0 || at.sector == previousSector + 1;
    previousSector = at.sector;
    if (!free) {
      runLength = 0;
      continue;
    }
    // For example, with count 3, free slots 14 and 15 in sector 100 and slot 16 in sector 205: a
    // physically contiguous search starts its run over at 16.
    if (runLength == 0 || (physicallyContiguous && !adjacent)) {
      runStart = slot;
      runLength = 0;
    }
    // endMarker is the end marker's slot if one was met by the end of the run, and slotCount
    // otherwise.
    if (++runLength == count) return std::optional<FreeRun>(FreeRun{runStart, endMarker.value_or(slotCount())});
  }
  return std::optional<FreeRun>();
}

Result<Directory::FreeRun> Directory::FindFree(std::uint32_t count) {
  // A name's pieces are kept on consecutive sectors where possible, so a reader that looks only
  // at the sector before a short entry finds its long name.
  const std::uint32_t slotsPerCluster = core_->geometry.sectorsPerCluster * SlotsPerSector();
  for (std::uint32_t grown = 0;; ++grown) {
    Result<std::optional<FreeRun>> run = SearchFree(count, true);
    if (!run) return run.error();
    if (*run) return **run;
    if (grown > count / slotsPerCluster + 1) break;
    if (Status growth = Grow(); !growth) {
      if (growth.error() != StorageError::NoSpace) return growth.error();
      break;
    }
  }
  // The second pass accepts a run that crosses clusters and grows until it finds one or Grow
  // fails, and any failure, NoSpace included, is returned.
  while (true) {
    Result<std::optional<FreeRun>> run = SearchFree(count, false);
    if (!run) return run.error();
    if (*run) return **run;
    if (Status growth = Grow(); !growth) return growth.error();
  }
}

Status Directory::Grow() {
  const FatGeometry& g = core_->geometry;
  const std::uint32_t slotsPerCluster = g.sectorsPerCluster * SlotsPerSector();
  // The fixed root cannot grow, and no folder grows past kMaxDirectoryEntries slots.
  if (fixedRoot_ || slotCount() + slotsPerCluster > kMaxDirectoryEntries) return StorageError::NoSpace;
  // Allocate is given the chain's last cluster. The new cluster is added to clusters_ only after
  // its sectors have been flushed.
  Result<std::vector<std::uint32_t>> added = core_->fat.Allocate(1, clusters_.back());
  if (!added) return added.error();
  const std::uint32_t cluster = added->front();
  for (std::uint32_t i = 0; i < g.sectorsPerCluster; ++i) {
    if (Result<std::span<std::byte>> zeroed = core_->cache.Overwrite(g.ClusterSector(cluster) + i); !zeroed) {
      return zeroed.error();
    }
  }
  // The zeroed cluster reaches the device before the link to it can, so a crash never leaves
  // a folder whose chain holds old bytes read as entries.
  if (Status written = core_->cache.FlushRange(g.ClusterSector(cluster), g.sectorsPerCluster); !written) return written;
  clusters_.push_back(cluster);
  return {};
}

Result<DirItem> Directory::Add(std::u16string_view name, const ShortEntry& entry) {
  std::set<ShortNameBytes> taken;
  for (std::uint32_t slot = 0; slot < slotCount(); ++slot) {
    const SlotAddress at = Address(slot);
    Result<std::span<const std::byte>> sector = core_->cache.Read(at.sector);
    if (!sector) return sector.error();
    const std::span<const std::byte> raw = sector->subspan(at.offset, kDirEntrySize);
    if (SlotMarker(raw) == kEntryEnd) break;
    // The names in use are collected up to the end marker. Deleted slots and long-name pieces are
    // left out, and names are folded before the collision check.
    if (SlotMarker(raw) != kEntryDeleted && !IsLongEntry(raw)) taken.insert(FoldShortName(DecodeShortEntry(raw).name));
  }
  Result<ShortNameChoice> choice =
      ChooseShortName(name, [&taken](const ShortNameBytes& candidate) { return taken.count(candidate) != 0; });
  if (!choice) return choice.error();

  DirItem item;
  item.entry = entry;
  item.entry.name = choice->name;
  item.entry.caseFlags = choice->caseFlags;
  std::vector<LongEntry> pieces;
  if (choice->needsLongName) {
    pieces = MakeLongEntries(name, ShortNameChecksum(choice->name));
    item.longName = std::u16string(name);
  }
  // The long-name pieces come first and the short entry is the last of the run.
  const auto count = static_cast<std::uint32_t>(pieces.size() + 1);
  Result<FreeRun> run = FindFree(count);
  if (!run) return run.error();

  std::vector<RawEntry> slots(count);
  for (std::size_t i = 0; i < pieces.size(); ++i) EncodeLongEntry(pieces[i], slots[i]);
  EncodeShortEntry(item.entry, slots.back());
  if (Status written = WriteSlots(run->start, slots); !written) return written.error();
  // Slots skipped past the end marker become free slots, so no end marker precedes the entry.
  for (std::uint32_t slot = run->endMarker; slot < run->start; ++slot) {
    if (Status marked = SetMarker(slot, kEntryDeleted); !marked) return marked.error();
  }
  item.firstSlot = run->start;
  item.shortSlot = run->start + count - 1;
  return item;
}

// Slots are marked in order; a Corrupt result partway leaves the earlier ones already deleted.
Status Directory::Remove(const DirItem& item) {
  for (std::uint32_t slot = item.firstSlot; slot <= item.shortSlot; ++slot) {
    if (slot >= slotCount()) return StorageError::Corrupt;
    if (Status marked = SetMarker(slot, kEntryDeleted); !marked) return marked;
  }
  return {};
}

// Takes a cluster with no chain to join and fills it. On any failure the cluster is freed again,
// and the result of freeing is ignored. The stamp's other fields are copied into both "." and
// "..".
Result<std::uint32_t> Directory::CreateCluster(VolumeCore& core, std::uint32_t parent, const ShortEntry& stamp) {
  const FatGeometry& g = core.geometry;
  Result<std::vector<std::uint32_t>> allocated = core.fat.Allocate(1, 0);
  if (!allocated) return allocated.error();
  const std::uint32_t cluster = allocated->front();
  // The sectors are taken from last to first, so sector 0, which gets the two entries, is handled
  // last.
  for (std::uint32_t i = g.sectorsPerCluster; i-- > 0;) {
    Result<std::span<std::byte>> sector = core.cache.Overwrite(g.ClusterSector(cluster) + i);
    if (!sector) {
      (void)core.fat.Free({cluster});
      return sector.error();
    }
    if (i != 0) continue;
    ShortEntry dot = stamp;
    dot.attributes = kAttrDirectory;
    dot.caseFlags = 0;
    dot.size = 0;
    dot.name = DotName(1);
    dot.firstCluster = cluster;
    EncodeShortEntry(dot, sector->subspan(0, kDirEntrySize));
    dot.name = DotName(2);
    // ".." names the cluster it is given as parent, while "." names the new cluster itself.
    dot.firstCluster = parent;
    EncodeShortEntry(dot, sector->subspan(kDirEntrySize, kDirEntrySize));
  }
  // The new folder's cluster reaches the device before any entry naming it can, so a crash
  // never leaves a folder without its "." and "..".
  if (Status written = core.cache.FlushRange(g.ClusterSector(cluster), g.sectorsPerCluster); !written) {
    (void)core.fat.Free({cluster});
    return written.error();
  }
  return cluster;
}

}  // namespace platform::storage::fat
