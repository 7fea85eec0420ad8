// The volume's namespace operations: creating, removing and moving entries, and changing an
// entry's size, times and attributes by path.
#include <algorithm>

#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/LongName.h"

namespace platform::storage::fat {

Result<FatFile> FatVolume::Open(std::u16string_view path) {
  // The node id is taken while mutex_ is held, and the handle is built from it after the block
  // ends, so FatFile's constructor runs without the volume lock.
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (Status usable = CheckUsable(false); !usable) return usable.error();
    // The dereference of item below relies on ResolveFile failing rather than answering without an
    // item.
    Result<Resolved> resolved = ResolveFile(path);
    if (!resolved) return resolved.error();
    Result<std::uint64_t> node = AcquireNode(resolved->parent, *resolved->item);
    if (!node) return node.error();
    id = *node;
  }
  return FatFile(shared_from_this(), id);
}

Result<FatFile> FatVolume::Create(std::u16string_view path, bool exclusive) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (Status usable = CheckUsable(true); !usable) return usable.error();
    Result<Resolved> resolved = Resolve(path);
    if (!resolved) return resolved.error();
    // An empty leaf name means the path named the root folder: an exclusive create reports it as
    // existing, and any other create reports it as a folder.
    if (resolved->leafName.empty()) return exclusive ? StorageError::AlreadyExists : StorageError::IsADirectory;
    std::optional<DirItem>& item = resolved->item;
    if (item && exclusive) return StorageError::AlreadyExists;
    if (item && item->entry.isDirectory()) return StorageError::IsADirectory;
    // An existing file is opened as it is, with its size unchanged; only a missing leaf gets a new
    // archive-flagged entry, and only after its name passes ValidateName.
    if (!item) {
      if (Status valid = ValidateName(resolved->leafName); !valid) return valid.error();
      Result<DirItem> added = resolved->parent.Add(resolved->leafName, NewEntry(kAttrArchive));
      if (!added) return added.error();
      item = std::move(*added);
    }
    Result<std::uint64_t> node = AcquireNode(resolved->parent, *item);
    if (!node) return node.error();
    id = *node;
  }
  return FatFile(shared_from_this(), id);
}

Status FatVolume::MakeDirectory(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  // The root (empty leaf) and an existing entry of either kind both count as already there.
  if (resolved->leafName.empty() || resolved->item) return StorageError::AlreadyExists;
  if (Status valid = ValidateName(resolved->leafName); !valid) return valid;
  ShortEntry entry = NewEntry(kAttrDirectory);
  // The folder's cluster is allocated and written before the parent gets an entry, so the entry is
  // never added pointing at nothing; if adding the entry fails, that cluster is freed again and
  // any error from the free is ignored.
  Result<std::uint32_t> cluster = Directory::CreateCluster(*core_, resolved->parent.identity(), entry);
  if (!cluster) return cluster.error();
  entry.firstCluster = *cluster;
  if (Result<DirItem> added = resolved->parent.Add(resolved->leafName, entry); !added) {
    (void)core_->fat.Free({*cluster});
    return added.error();
  }
  return {};
}

Status FatVolume::RemoveDirectory(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  if (resolved->leafName.empty()) return StorageError::InvalidArgument;
  if (!resolved->item) return StorageError::NotFound;
  const ShortEntry& entry = resolved->item->entry;
  if (!entry.isDirectory()) return StorageError::NotADirectory;
  // A folder entry without a first cluster cannot be opened to check emptiness, so it is reported
  // as Corrupt rather than removed.
  if (entry.firstCluster == 0) return StorageError::Corrupt;
  Result<Directory> folder = Directory::Open(*core_, entry.firstCluster);
  if (!folder) return folder.error();
  Result<bool> empty = folder->IsEmpty();
  if (!empty) return empty.error();
  if (!*empty) return StorageError::NotEmpty;
  // The entry goes before its clusters: if freeing the chain then fails, the folder is already
  // unlinked and the free's error is what is returned.
  if (Status removed = resolved->parent.Remove(*resolved->item); !removed) return removed;
  return core_->fat.FreeChainFrom(entry.firstCluster);
}

Status FatVolume::Delete(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = ResolveFile(path);
  if (!resolved) return resolved.error();
  // The entry is removed first; FreeFileClusters then gets the entry's former slot address
  // together with its first cluster.
  if (Status removed = resolved->parent.Remove(*resolved->item); !removed) return removed;
  return FreeFileClusters(resolved->parent.Address(resolved->item->shortSlot), resolved->item->entry.firstCluster);
}

Status FatVolume::Rename(std::u16string_view from, std::u16string_view to) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> source = Resolve(from);
  if (!source) return source.error();
  if (source->leafName.empty()) return StorageError::InvalidArgument;
  if (!source->item) return StorageError::NotFound;
  // Both paths are resolved under one hold of the lock, so nothing can change between the checks
  // below and the relink.
  Result<Resolved> target = Resolve(to);
  if (!target) return target.error();
  if (target->leafName.empty()) return StorageError::InvalidArgument;
  if (Status valid = ValidateName(target->leafName); !valid) return valid;

  const ShortEntry& moving = source->item->entry;
  // ancestry is compared against cluster numbers; finding the moving folder's first cluster there
  // means the target would lie inside the folder being moved.
  if (moving.isDirectory() &&
      std::find(target->ancestry.begin(), target->ancestry.end(), moving.firstCluster) != target->ancestry.end()) {
    return StorageError::InvalidArgument;  // into itself or below itself
  }
  // Both paths found the same entry (same parent, same short slot), for example a name differing
  // only in spelling; an identical leaf name needs no work, otherwise dropping the target item
  // makes Relink do a plain rename with nothing replaced.
  const bool sameEntry = target->item && target->parent.identity() == source->parent.identity() &&
                         target->item->shortSlot == source->item->shortSlot;
  if (sameEntry) {
    if (target->leafName == source->item->name()) return {};
    target->item.reset();  // a new spelling of the same name
  }
  // An existing target can only be replaced by the same kind of entry, and a replaced folder must
  // be empty; a replaced file may hold anything.
  if (target->item) {
    const bool replacingFolder = target->item->entry.isDirectory();
    if (moving.isDirectory() && !replacingFolder) return StorageError::NotADirectory;
    if (!moving.isDirectory() && replacingFolder) return StorageError::IsADirectory;
    if (replacingFolder) {
      if (target->item->entry.firstCluster == 0) return StorageError::Corrupt;
      Result<Directory> folder = Directory::Open(*core_, target->item->entry.firstCluster);
      if (!folder) return folder.error();
      Result<bool> empty = folder->IsEmpty();
      if (!empty) return empty.error();
      if (!*empty) return StorageError::NotEmpty;
    }
  }
  return Relink(*source, *target);
}

// Moves source's entry to target's leaf name, replacing target.item when there is one; it is
// called with the lock held, after Rename has checked kinds, names and emptiness.
Status FatVolume::Relink(Resolved& source, Resolved& target) {
  const DirItem& moving = *source.item;
  // The span covers the long-name slots plus the short entry, so firstSlot 5 and shortSlot 7 give
  // 3 slots; the raw bytes are kept so restore can write them back unchanged.
  const std::uint32_t sourceSlots = moving.shortSlot - moving.firstSlot + 1;
  Result<std::vector<RawEntry>> savedSource = source.parent.ReadSlots(moving.firstSlot, sourceSlots);
  if (!savedSource) return savedSource.error();
  std::vector<RawEntry> savedTarget;
  if (target.item) {
    Result<std::vector<RawEntry>> saved =
        target.parent.ReadSlots(target.item->firstSlot, target.item->shortSlot - target.item->firstSlot + 1);
    if (!saved) return saved.error();
    savedTarget = std::move(*saved);
  }
  // Both old entries go first, so their slots can take the new one; if the new one cannot be
  // written, both are put back as they were.
  auto restore = [&]() {
    (void)source.parent.WriteSlots(moving.firstSlot, *savedSource);
    if (target.item) (void)target.parent.WriteSlots(target.item->firstSlot, savedTarget);
  };
  Status removed = source.parent.Remove(moving);
  if (removed && target.item) removed = target.parent.Remove(*target.item);
  if (!removed) {
    restore();
    return removed;
  }
  // The new entry is a copy of the moving short entry, so the first cluster and every other
  // short-entry field carry over to the new name.
  Result<DirItem> added = target.parent.Add(target.leafName, moving.entry);
  if (!added) {
    restore();
    return added.error();
  }

  // Past the Add the move is not undone; result keeps the first error from the ".." update or from
  // freeing the replaced file.
  Status result;
  const bool moved = source.parent.identity() != target.parent.identity();
  if (moving.entry.isDirectory() && moved && moving.entry.firstCluster != 0) {
    // The folder's ".." names its new parent.
    Result<Directory> folder = Directory::Open(*core_, moving.entry.firstCluster);
    if (!folder) return folder.error();
    Result<std::vector<RawEntry>> dots = folder->ReadSlots(1, 1);
    if (!dots) return dots.error();
    ShortEntry dotDot = DecodeShortEntry(dots->front());
    // Slot 1 is only rewritten when it decodes as a dot folder entry, so a folder whose second
    // slot holds something else keeps that slot.
    if (dotDot.isDotEntry() && dotDot.isDirectory()) {
      dotDot.firstCluster = target.parent.identity();
      result = folder->Update(1, dotDot);
    }
  }
  // The replaced target's clusters are freed only after the new entry is in place; a failure here
  // is reported only when no earlier step failed.
  if (target.item) {
    const SlotAddress replaced = target.parent.Address(target.item->shortSlot);
    if (Status freed = FreeFileClusters(replaced, target.item->entry.firstCluster); !freed && result) result = freed;
  }
  const SlotAddress oldAddress = source.parent.Address(moving.shortSlot);
  // Open nodes are keyed by slot address, so an open handle on the moved entry is erased and
  // reinserted under its new address and long name; otherwise it would keep naming the old slot.
  if (auto open = nodeByEntry_.find(oldAddress.key()); open != nodeByEntry_.end()) {
    const std::uint64_t id = open->second;
    nodeByEntry_.erase(open);
    OpenNode& node = nodes_.at(id);
    node.entry = target.parent.Address(added->shortSlot);
    node.longName = added->longName;
    nodeByEntry_[node.entry->key()] = id;
  }
  return result;
}

Status FatVolume::Truncate(std::u16string_view path, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = ResolveFile(path);
  if (!resolved) return resolved.error();
  // The resize works on the acquired node's extent, and StoreNode writes the result back; the node
  // is released whatever the outcome.
  Result<std::uint64_t> id = AcquireNode(resolved->parent, *resolved->item);
  if (!id) return id.error();
  OpenNode& node = nodes_.at(*id);
  Status resized = ResizeExtent(*core_, node.extent, size);
  // StoreNode runs even after a failed resize, because a failed resize can still have trimmed the
  // extent; the resize's error takes precedence over the store's.
  Status stored = StoreNode(node, true);
  ReleaseNode(*id);
  return resized ? stored : resized;
}

Status FatVolume::SetTimes(std::u16string_view path, const TimeUpdate& times) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  if (resolved->leafName.empty()) return {};  // the root folder has no entry to hold times
  if (!resolved->item) return StorageError::NotFound;
  // Only the fields whose time is given change; a modified time sets no hundredths, and an
  // accessed time keeps only its date.
  ShortEntry entry = resolved->item->entry;
  if (times.created) {
    const FatTimestamp stamp = EncodeFatTime(*times.created);
    entry.createDate = stamp.date;
    entry.createTime = stamp.time;
    entry.createHundredths = stamp.hundredths;
  }
  if (times.modified) {
    const FatTimestamp stamp = EncodeFatTime(*times.modified);
    entry.writeDate = stamp.date;
    entry.writeTime = stamp.time;
  }
  if (times.accessed) entry.accessDate = EncodeFatTime(*times.accessed).date;
  return resolved->parent.Update(resolved->item->shortSlot, entry);
}

Status FatVolume::SetAttributes(std::u16string_view path, std::uint8_t attributes) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  if (resolved->leafName.empty()) return StorageError::InvalidArgument;
  if (!resolved->item) return StorageError::NotFound;
  ShortEntry entry = resolved->item->entry;
  // Bits inside kAttrChangeable come from the argument and all others stay as stored, so bits
  // outside that mask are never altered, whatever the caller passes.
  entry.attributes = static_cast<std::uint8_t>((entry.attributes & ~kAttrChangeable) | (attributes & kAttrChangeable));
  return resolved->parent.Update(resolved->item->shortSlot, entry);
}

}  // namespace platform::storage::fat
