// One folder's entry slots, numbered from 0: the fixed root of FAT12/16 or a cluster chain.
// Reads entries with their long names, finds names without regard to case, adds entries (short
// name, long-name pieces, free-slot search, growth by zeroed clusters) and removes them.
//
// A folder object lives for one operation under the volume's lock; it caches its own chain.
// Entries never move while they exist: slots are only added (growth) and freed (0xE5), so the
// position of a short entry identifies a file for as long as it exists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/fat/DirectoryEntry.h"
#include "platform/storage/fat/VolumeCore.h"

namespace platform::storage::fat {

// An entry as a folder holds it.
struct DirItem {
  std::u16string longName;  // empty when the entry has none
  ShortEntry entry;
  std::uint32_t firstSlot = 0;  // the first long-name piece, or the short entry
  std::uint32_t shortSlot = 0;

  std::u16string shortText() const;
  // The long name as written, or the short name as it reads.
  std::u16string name() const;
};

struct SlotAddress {
  std::uint32_t sector = 0;
  std::uint32_t offset = 0;
  // A key unique on the volume.
  std::uint64_t key() const { return (static_cast<std::uint64_t>(sector) << 16) | offset; }
};

class Directory {
 public:
  // Cluster 0 opens the root folder. Corrupt when the chain is damaged or longer than a
  // folder may be.
  static Result<Directory> Open(VolumeCore& core, std::uint32_t cluster);
  // A folder over a chain its caller has read and checked (not empty): the volume check walks
  // damaged chains its own way. `isRoot` for the FAT32 root folder.
  static Directory FromChain(VolumeCore& core, std::vector<std::uint32_t> clusters, bool isRoot);
  // Makes a new folder's first cluster holding "." and "..": `parent` is the parent's identity
  // (0 for the root). Returns the cluster.
  static Result<std::uint32_t> CreateCluster(VolumeCore& core, std::uint32_t parent, const ShortEntry& stamp);

  // 0 for the root, else the first cluster: what ".." entries and moves compare.
  std::uint32_t identity() const { return isRoot_ ? 0 : clusters_.front(); }
  bool isRoot() const { return isRoot_; }
  std::uint32_t slotCount() const;
  SlotAddress Address(std::uint32_t slot) const;

  // Visits every live file and folder entry ("." and "..", labels and deleted slots are not
  // visited) until `visit` returns false.
  Status Scan(const std::function<bool(const DirItem&)>& visit);
  // The entry whose long or short name equals `name` without regard to case.
  Result<std::optional<DirItem>> Find(std::u16string_view name);
  Result<bool> IsEmpty();

  // Adds an entry named `name` (already validated) with `entry`'s fields; its short name is
  // chosen here. NoSpace when a fixed root is full or no cluster is free.
  Result<DirItem> Add(std::u16string_view name, const ShortEntry& entry);
  // Marks the item's slots free.
  Status Remove(const DirItem& item);
  // Rewrites the short entry in `slot`.
  Status Update(std::uint32_t slot, const ShortEntry& entry);

  // Raw slots, to put an item back after a failed change.
  Result<std::vector<RawEntry>> ReadSlots(std::uint32_t first, std::uint32_t count);
  Status WriteSlots(std::uint32_t first, const std::vector<RawEntry>& slots);

 private:
  Directory(VolumeCore& core, bool isRoot, bool fixedRoot, std::vector<std::uint32_t> clusters)
      : core_(&core), isRoot_(isRoot), fixedRoot_(fixedRoot), clusters_(std::move(clusters)) {}

  struct FreeRun {
    std::uint32_t start = 0;
    std::uint32_t endMarker = 0;  // the first slot at or after the folder's end marker
  };
  Result<std::optional<FreeRun>> SearchFree(std::uint32_t count, bool physicallyContiguous);
  Result<FreeRun> FindFree(std::uint32_t count);
  Status Grow();
  Status SetMarker(std::uint32_t slot, std::uint8_t marker);
  std::uint32_t SlotsPerSector() const;

  VolumeCore* core_;
  bool isRoot_;
  bool fixedRoot_;                    // FAT12/16 root: a fixed run of sectors, cannot grow
  std::vector<std::uint32_t> clusters_;  // empty for the fixed root
};

}  // namespace platform::storage::fat
