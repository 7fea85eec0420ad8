/*
 * Mounts and runs a FAT volume behind one mutex. Mount checks the boot sector against the device,
 * builds the VolumeCore, counts the free clusters and calls Start, which checks a volume left
 * dirty and writes the dirty mark on a writable mount. Each public call takes the lock, confirms
 * through CheckUsable that the volume is mounted, and resolves its path from the root with
 * Resolve. fsInfo_ is rewritten from the FAT's counts on every flush. Unmount or the destructor
 * frees clusters of files deleted while open, flushes and clears the dirty mark.
 */
#include "platform/storage/fat/FatVolume.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/VolumeState.h"

namespace platform::storage::fat {
namespace {

// The names of a path; "." and ".." are refused rather than interpreted.
Result<std::vector<std::u16string_view>> SplitPath(std::u16string_view path) {
  // Separators collapse because empty names are dropped: "a//b/" gives "a" and "b". An empty path
  // gives no names, which Resolve treats as the root.
  std::vector<std::u16string_view> names;
  std::size_t start = 0;
  // Using <= lets the text after the last separator, or an empty path, be taken on a final pass;
  // start then moves past path.size() and ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    const std::u16string_view name = path.substr(start, end - start);
    if (name == u"." || name == u"..") return StorageError::InvalidName;
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

Result<std::shared_ptr<FatVolume>> FatVolume::Mount(std::shared_ptr<BlockDevice> device, MountOptions options) {
  if (!device) return StorageError::InvalidArgument;
  if (device->sectorCount() == 0) return StorageError::NotFat;
  std::vector<std::byte> bootSector(device->sectorSize());
  if (Status read = device->Read(0, 1, bootSector); !read) return read.error();
  Result<FatGeometry> geometry = ParseBootSector(bootSector);
  if (!geometry) return geometry.error();
  if (geometry->bytesPerSector % device->sectorSize() != 0) return StorageError::NotFat;
  const std::uint64_t volumeBytes = static_cast<std::uint64_t>(geometry->totalSectors) * geometry->bytesPerSector;
  // The volume's byte size, computed in 64 bits, must fit in the device's bytes, or the mount
  // fails as Corrupt before anything is written.
  if (volumeBytes > device->sectorCount() * device->sectorSize()) return StorageError::Corrupt;

  auto core = std::make_unique<VolumeCore>(std::move(device), *geometry, options.cacheSectors,
                                           options.clock ? std::move(options.clock) : Clock(CurrentLocalTime));
  std::optional<FsInfo> fsInfo;
  if (geometry->fsInfoSector != 0) {
    std::vector<std::byte> sector(geometry->bytesPerSector);
    // A failed read of the FSInfo sector leaves fsInfo empty, and the mount goes on without it.
    if (core->io.Read(geometry->fsInfoSector, 1, sector)) fsInfo = ParseFsInfo(sector);
  }
  // The free count is counted, never taken from FSInfo: another writer (a card extension edits
  // the FAT directly) may have changed the FAT without it.
  if (Status loaded = core->fat.Load(fsInfo ? fsInfo->nextFree : FsInfo::kUnknown); !loaded) return loaded.error();
  std::shared_ptr<FatVolume> volume(new FatVolume(std::move(core), options.readOnly, fsInfo));
  if (Status started = volume->Start(options); !started) return started.error();
  return volume;
}

Status FatVolume::Start(const MountOptions& options) {
  std::lock_guard lock(mutex_);
  Status started = StartLocked(options);
  // A volume that did not start is never written, not even when it is dropped.
  if (!started) mounted_ = false;
  return started;
}

Status FatVolume::StartLocked(const MountOptions& options) {
  // The dirty mark is read before anything is written, so leftMounted_ reports the state the
  // previous mount left.
  Result<bool> dirty = IsMarkedDirty(*core_);
  if (!dirty) return dirty.error();
  leftMounted_ = *dirty;
  if (*dirty) {
    if (Status checked = CheckLocked(options.report); !checked) return checked;
  }
  if (readOnly_) return {};
  // The dirty mark is written and synced before any other change, so a crash from here on leaves a
  // volume the next mount checks.
  if (Status marked = WriteDirtyMark(*core_, true); !marked) return marked;
  return FlushLocked(true);
}

Status FatVolume::CheckLocked(const CheckReport& report) {
  const auto say = [&report](const std::string& line) {
    if (report) report(line);
  };
  say(readOnly_ ? "not cleanly unmounted: checking, without repair (read-only mount)" : "not cleanly unmounted: checking");
  // The stored FSInfo and the free count are copied before the check, because repairs and the
  // recount below change both.
  const std::optional<FsInfo> storedInfo = fsInfo_;
  const std::uint32_t countedAtMount = core_->fat.freeCount();
  Result<std::size_t> findings = CheckVolume(*core_, !readOnly_, report);
  if (!findings) return findings.error();
  std::size_t count = *findings;
  if (!readOnly_ && count > 0) {
    // The repairs reach the device first; then the free clusters are counted afresh.
    if (Status flushed = FlushLocked(false); !flushed) return flushed;
    if (Status counted = core_->fat.Load(core_->fat.nextFreeHint()); !counted) return counted;
  }
  // FSInfo is rewritten from the count in any case; it is a finding when it disagreed with the
  // FAT as found, before any repair.
  if (storedInfo && storedInfo->freeCount != FsInfo::kUnknown && storedInfo->freeCount != countedAtMount) {
    ++count;
    say("FSInfo free cluster count " + std::to_string(storedInfo->freeCount) + ", counted " +
        std::to_string(countedAtMount) + (readOnly_ ? ": not repaired (read-only)" : ": corrected"));
  }
  say(count == 0 ? std::string("check done: no damage found")
                 : "check done: " + std::to_string(count) + (count == 1 ? " finding" : " findings"));
  return {};
}

FatVolume::~FatVolume() {
  std::lock_guard lock(mutex_);
  // Errors from ending are dropped; mounted_, cleared by Unmount or a failed Start, skips ending
  // altogether.
  if (mounted_) (void)EndLocked();
}

Status FatVolume::EndLocked() {
  if (readOnly_) return {};
  // Files deleted while open give their clusters back now: their handles answer Unmounted.
  for (auto& [id, node] : nodes_) {
    // Only nodes without a directory entry, that is files deleted or replaced while open, still
    // hold clusters to give back. Their chains are cleared so those clusters are not freed twice.
    if (node.entry || node.extent.chain.empty()) continue;
    if (Status freed = core_->fat.Free(node.extent.chain); !freed) return freed;
    node.extent.chain.clear();
  }
  // Everything reaches stable storage before the dirty mark is cleared, so the clean mark never
  // gets ahead of the data; a second sync then makes the cleared mark itself durable.
  if (Status flushed = FlushLocked(true); !flushed) return flushed;
  // The dirty mark stays when the device may not hold what it should: the next mount checks.
  if (core_->io.writeFailed()) return {};
  if (Status marked = WriteDirtyMark(*core_, false); !marked) return marked;
  return core_->io.Sync();
}

Status FatVolume::CheckUsable(bool modifies) const {
  if (!mounted_) return StorageError::Unmounted;
  if (modifies && readOnly_) return StorageError::ReadOnly;
  return {};
}

bool FatVolume::FsInfoStale() const {
  // False when the volume keeps no FSInfo, so nothing is ever written for it.
  return fsInfo_ && (fsInfo_->freeCount != core_->fat.freeCount() || fsInfo_->nextFree != core_->fat.nextFreeHint());
}

Status FatVolume::WriteFsInfo() {
  if (!FsInfoStale()) return {};
  // The sector is changed in the cache only; it reaches the device with the next cache flush,
  // which FlushLocked runs right after.
  Result<std::span<std::byte>> sector = core_->cache.Modify(core_->geometry.fsInfoSector);
  if (!sector) return sector.error();
  const FsInfo current{core_->fat.freeCount(), core_->fat.nextFreeHint()};
  EncodeFsInfo(current, *sector);
  // fsInfo_ records what the sector now holds, so FsInfoStale stays false until the FAT's counts
  // move again.
  fsInfo_ = current;
  return {};
}

Status FatVolume::FlushLocked(bool sync) {
  if (readOnly_) return {};
  if (Status info = WriteFsInfo(); !info) return info;
  if (Status flushed = core_->cache.Flush(); !flushed) return flushed;
  return sync ? core_->io.Sync() : Status{};
}

Status FatVolume::Flush() {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable;
  return FlushLocked(true);
}

Status FatVolume::WriteBack() {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable;
  return FlushLocked(false);
}

bool FatVolume::HasUnwrittenMetadata() const {
  std::lock_guard lock(mutex_);
  // True only for a mounted, writable volume whose cache holds dirty sectors or whose FSInfo lags
  // the FAT's counts.
  return mounted_ && !readOnly_ && (core_->cache.dirty() || FsInfoStale());
}

Status FatVolume::Unmount() {
  std::lock_guard lock(mutex_);
  if (!mounted_) return {};
  Status ended = EndLocked();
  // mounted_ is cleared even when ending failed, so the destructor does not try again and later
  // calls answer Unmounted.
  mounted_ = false;
  return ended;
}

Result<FatVolume::Resolved> FatVolume::Resolve(std::u16string_view path) {
  Result<std::vector<std::u16string_view>> names = SplitPath(path);
  if (!names) return names.error();
  // Resolution always starts at the root, opened as cluster 0; ancestry starts with 0 for it.
  Result<Directory> root = Directory::Open(*core_, 0);
  if (!root) return root.error();
  Resolved resolved{std::move(*root), {0}, {}, std::nullopt};
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::u16string_view name = (*names)[i];
    Result<std::optional<DirItem>> found = resolved.parent.Find(name);
    if (!found) return found.error();
    // The last name may be missing: item then stays empty, and callers that create can still use
    // parent and leafName.
    if (i + 1 == names->size()) {
      resolved.leafName = std::u16string(name);
      resolved.item = std::move(*found);
      break;
    }
    if (!*found) return StorageError::NotFound;
    const ShortEntry& entry = (*found)->entry;
    if (!entry.isDirectory()) return StorageError::NotADirectory;
    if (entry.firstCluster == 0) return StorageError::Corrupt;  // only ".." may name the root so
    Result<Directory> child = Directory::Open(*core_, entry.firstCluster);
    if (!child) return child.error();
    resolved.parent = std::move(*child);
    resolved.ancestry.push_back(resolved.parent.identity());
  }
  return resolved;
}

Result<FatVolume::Resolved> FatVolume::ResolveFile(std::u16string_view path) {
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  if (resolved->leafName.empty()) return StorageError::IsADirectory;
  if (!resolved->item) return StorageError::NotFound;
  if (resolved->item->entry.isDirectory()) return StorageError::IsADirectory;
  return resolved;
}

ShortEntry FatVolume::NewEntry(std::uint8_t attributes) const {
  const FatTimestamp now = core_->Now();
  ShortEntry entry;
  entry.attributes = attributes;
  // All three stamps come from one reading of the volume's clock; the access stamp keeps the date
  // only.
  entry.createDate = entry.writeDate = entry.accessDate = now.date;
  entry.createTime = entry.writeTime = now.time;
  entry.createHundredths = now.hundredths;
  return entry;
}

FileInfo FatVolume::InfoOf(const DirItem& item) const {
  FileInfo info;
  info.name = item.name();
  info.shortName = item.shortText();
  info.isDirectory = item.entry.isDirectory();
  info.size = info.isDirectory ? 0 : item.entry.size;
  info.attributes = item.entry.attributes;
  info.firstCluster = item.entry.firstCluster;
  info.created = DecodeFatTime(item.entry.createDate, item.entry.createTime, item.entry.createHundredths);
  // The write stamp has no hundredths field, so modified times always decode to even seconds.
  info.modified = DecodeFatTime(item.entry.writeDate, item.entry.writeTime);
  info.accessed = DecodeFatTime(item.entry.accessDate);
  return info;
}

Result<FileInfo> FatVolume::Stat(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  // The root has no directory entry, so its info is made up: a folder with only the directory
  // attribute, no names and default times.
  if (resolved->leafName.empty()) {
    FileInfo root;
    root.isDirectory = true;
    root.attributes = kAttrDirectory;
    return root;
  }
  if (!resolved->item) return StorageError::NotFound;
  return InfoOf(*resolved->item);
}

Result<std::vector<FileInfo>> FatVolume::List(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
  std::optional<Directory> opened;
  if (resolved->leafName.empty()) {
    opened.emplace(std::move(resolved->parent));
  } else {
    if (!resolved->item) return StorageError::NotFound;
    if (!resolved->item->entry.isDirectory()) return StorageError::NotADirectory;
    if (resolved->item->entry.firstCluster == 0) return StorageError::Corrupt;
    Result<Directory> child = Directory::Open(*core_, resolved->item->entry.firstCluster);
    if (!child) return child.error();
    opened.emplace(std::move(*child));
  }
  std::vector<FileInfo> entries;
  Status scanned = opened->Scan([&](const DirItem& item) {
    entries.push_back(InfoOf(item));
    return true;
  });
  if (!scanned) return scanned.error();
  return entries;
}

Result<VolumeStats> FatVolume::Stats() {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  const FatGeometry& g = core_->geometry;
  VolumeStats stats;
  stats.type = g.type;
  stats.bytesPerCluster = g.bytesPerCluster();
  stats.totalClusters = g.clusterCount;
  stats.freeClusters = core_->fat.freeCount();
  stats.volumeId = g.volumeId;
  std::string label(g.label.begin(), g.label.end());
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  if (label != "NO NAME") stats.label = platform::AnsiToWide(label);
  return stats;
}

}  // namespace platform::storage::fat
