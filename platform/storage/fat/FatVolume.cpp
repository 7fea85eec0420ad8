#include "platform/storage/fat/FatVolume.h"

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

// The names of a path; "." and ".." are refused rather than interpreted.
Result<std::vector<std::u16string_view>> SplitPath(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  std::size_t start = 0;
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
  if (volumeBytes > device->sectorCount() * device->sectorSize()) return StorageError::Corrupt;

  auto core = std::make_unique<VolumeCore>(std::move(device), *geometry, options.cacheSectors,
                                           options.clock ? std::move(options.clock) : Clock(CurrentLocalTime));
  std::uint32_t nextFreeHint = FsInfo::kUnknown;
  if (geometry->fsInfoSector != 0) {
    std::vector<std::byte> sector(geometry->bytesPerSector);
    if (core->io.Read(geometry->fsInfoSector, 1, sector)) {
      if (std::optional<FsInfo> info = ParseFsInfo(sector)) nextFreeHint = info->nextFree;
    }
  }
  // The free count is counted, never taken from FSInfo: another writer (a card extension edits
  // the FAT directly) may have changed the FAT without it.
  if (Status loaded = core->fat.Load(nextFreeHint); !loaded) return loaded.error();
  return std::shared_ptr<FatVolume>(new FatVolume(std::move(core), options.readOnly));
}

FatVolume::~FatVolume() {
  std::lock_guard lock(mutex_);
  if (mounted_) (void)FlushLocked(false);
}

Status FatVolume::CheckUsable(bool modifies) const {
  if (!mounted_) return StorageError::Unmounted;
  if (modifies && readOnly_) return StorageError::ReadOnly;
  return {};
}

Status FatVolume::WriteFsInfo() {
  const FatGeometry& g = core_->geometry;
  if (g.fsInfoSector == 0) return {};
  Result<std::span<const std::byte>> sector = core_->cache.Read(g.fsInfoSector);
  if (!sector) return sector.error();
  const std::optional<FsInfo> stored = ParseFsInfo(*sector);
  if (!stored) return {};  // not ours to create
  const FsInfo current{core_->fat.freeCount(), core_->fat.nextFreeHint()};
  if (stored->freeCount == current.freeCount && stored->nextFree == current.nextFree) return {};
  Result<std::span<std::byte>> modified = core_->cache.Modify(g.fsInfoSector);
  if (!modified) return modified.error();
  EncodeFsInfo(current, *modified);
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

Status FatVolume::Unmount() {
  std::lock_guard lock(mutex_);
  if (!mounted_) return {};
  Status flushed = FlushLocked(true);
  mounted_ = false;
  return flushed;
}

Result<FatVolume::Resolved> FatVolume::Resolve(std::u16string_view path) {
  Result<std::vector<std::u16string_view>> names = SplitPath(path);
  if (!names) return names.error();
  Result<Directory> root = Directory::Open(*core_, 0);
  if (!root) return root.error();
  Resolved resolved{std::move(*root), {0}, {}, std::nullopt};
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::u16string_view name = (*names)[i];
    Result<std::optional<DirItem>> found = resolved.parent.Find(name);
    if (!found) return found.error();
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

ShortEntry FatVolume::NewEntry(std::uint8_t attributes) const {
  const FatTimestamp now = core_->Now();
  ShortEntry entry;
  entry.attributes = attributes;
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
  info.modified = DecodeFatTime(item.entry.writeDate, item.entry.writeTime);
  info.accessed = DecodeFatTime(item.entry.accessDate);
  return info;
}

Result<FileInfo> FatVolume::Stat(std::u16string_view path) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  Result<Resolved> resolved = Resolve(path);
  if (!resolved) return resolved.error();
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
