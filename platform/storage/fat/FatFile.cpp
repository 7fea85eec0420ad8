// Open files: the volume's table of open nodes and the FatFile handle over it.
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/FatVolume.h"

namespace platform::storage::fat {

Result<ShortEntry> FatVolume::ReadEntryAt(const SlotAddress& at) {
  Result<std::span<const std::byte>> sector = core_->cache.Read(at.sector);
  if (!sector) return sector.error();
  return DecodeShortEntry(sector->subspan(at.offset, kDirEntrySize));
}

Status FatVolume::WriteEntryAt(const SlotAddress& at, const ShortEntry& entry) {
  Result<std::span<std::byte>> sector = core_->cache.Modify(at.sector);
  if (!sector) return sector.error();
  EncodeShortEntry(entry, sector->subspan(at.offset, kDirEntrySize));
  return {};
}

// Open nodes are keyed by the volume-wide address of the short entry. Two opens of the same file
// share one node and one extent, and only the first open loads the chain.
Result<std::uint64_t> FatVolume::AcquireNode(const Directory& parent, const DirItem& item) {
  const SlotAddress at = parent.Address(item.shortSlot);
  if (auto open = nodeByEntry_.find(at.key()); open != nodeByEntry_.end()) {
    ++nodes_.at(open->second).opens;
    return open->second;
  }
  Result<FileExtent> extent = LoadExtent(*core_, item.entry.firstCluster, item.entry.size);
  if (!extent) return extent.error();
  const std::uint64_t id = nextNodeId_++;
  nodes_.emplace(id, OpenNode{at, std::move(*extent), 1, item.longName, item.entry});
  nodeByEntry_.emplace(at.key(), id);
  return id;
}

// Only the last close removes the node. A node still tied to its entry just drops its lookup. A
// node detached by deletion frees the clusters it kept, and only while the volume is mounted.
void FatVolume::ReleaseNode(std::uint64_t id) {
  auto found = nodes_.find(id);
  if (found == nodes_.end() || --found->second.opens > 0) return;
  OpenNode& node = found->second;
  if (node.entry) {
    nodeByEntry_.erase(node.entry->key());
  } else if (mounted_) {
    // Deleted while open: its clusters were kept for it until now.
    (void)core_->fat.Free(node.extent.chain);
  }
  nodes_.erase(found);
}

// The node lives on without an entry: StoreNode skips it, and StatFile falls back to lastEntry.
void FatVolume::DetachNodeAt(const SlotAddress& at) {
  auto open = nodeByEntry_.find(at.key());
  if (open == nodeByEntry_.end()) return;
  nodes_.at(open->second).entry.reset();
  nodeByEntry_.erase(open);
}

// While the file is open, its clusters stay with the node so reads and writes through the handle
// keep working.
Status FatVolume::FreeFileClusters(const SlotAddress& at, std::uint32_t firstCluster) {
  if (nodeByEntry_.count(at.key()) != 0) {
    DetachNodeAt(at);  // the open node frees them when it is closed
    return {};
  }
  return core_->fat.FreeChainFrom(firstCluster);
}

// Rereads the entry from the sector rather than using a cached copy, so attributes and names
// changed since the open are kept. Only cluster, size and dates come from the node. The result is
// saved as lastEntry for StatFile after a detach.
Status FatVolume::StoreNode(OpenNode& node, bool modified) {
  if (!node.entry) return {};
  Result<ShortEntry> entry = ReadEntryAt(*node.entry);
  if (!entry) return entry.error();
  entry->firstCluster = node.extent.firstCluster;
  entry->size = node.extent.size;
  const FatTimestamp now = core_->Now();
  if (modified) {
    entry->writeDate = now.date;
    entry->writeTime = now.time;
    entry->attributes |= kAttrArchive;
  }
  entry->accessDate = now.date;
  node.lastEntry = *entry;
  return WriteEntryAt(*node.entry, *entry);
}

Result<std::size_t> FatVolume::ReadFile(std::uint64_t id, std::uint64_t offset, std::span<std::byte> buffer) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return StorageError::InvalidArgument;
  OpenNode& node = found->second;
  Result<std::size_t> read = ReadExtent(*core_, node.extent, offset, buffer);
  // No access-date update on a failed read, a read-only mount or a detached node.
  if (!read || readOnly_ || !node.entry) return read;
  // The access date changes once a day at most, so reading seldom dirties the folder.
  Result<ShortEntry> entry = ReadEntryAt(*node.entry);
  if (!entry) return entry.error();
  const std::uint16_t today = core_->Now().date;
  if (entry->accessDate != today) {
    entry->accessDate = today;
    if (Status written = WriteEntryAt(*node.entry, *entry); !written) return written.error();
  }
  return read;
}

Result<std::size_t> FatVolume::WriteFile(std::uint64_t id, std::uint64_t offset, std::span<const std::byte> data) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable.error();
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return StorageError::InvalidArgument;
  OpenNode& node = found->second;
  Result<std::size_t> written = WriteExtent(*core_, node.extent, offset, data);
  if (!written) {
    // These refuse before anything changes; after any other failure bytes may have moved and
    // the chain may have been cut back, so the entry is stored.
    const StorageError error = written.error();
    if (error != StorageError::NoSpace && error != StorageError::FileTooLarge && error != StorageError::Corrupt) {
      (void)StoreNode(node, true);
    }
    return error;
  }
  // Writing zero bytes changes nothing, so the entry and its dates are left alone.
  if (*written == 0) return written;
  if (Status stored = StoreNode(node, true); !stored) return stored.error();
  return written;
}

Status FatVolume::TruncateFile(std::uint64_t id, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(true); !usable) return usable;
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return StorageError::InvalidArgument;
  Status resized = ResizeExtent(*core_, found->second.extent, size);
  // Stored even when the resize fails, since the extent may have changed part way. The resize
  // error is reported ahead of any store error.
  Status stored = StoreNode(found->second, true);
  return resized ? stored : resized;
}

Result<FileInfo> FatVolume::StatFile(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (Status usable = CheckUsable(false); !usable) return usable.error();
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return StorageError::InvalidArgument;
  const OpenNode& node = found->second;
  DirItem item;
  item.longName = node.longName;
  if (node.entry) {
    Result<ShortEntry> entry = ReadEntryAt(*node.entry);
    if (!entry) return entry.error();
    item.entry = *entry;
  } else {
    item.entry = node.lastEntry;
  }
  // The extent's size is used instead of the entry's, because the entry lags while a detached node
  // keeps growing.
  item.entry.size = node.extent.size;
  return InfoOf(item);
}

Status FatVolume::CloseFile(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return StorageError::InvalidArgument;
  // Released before the mount check, so an unmounted volume still drops its open counts and the
  // handle's node.
  ReleaseNode(id);
  if (!mounted_) return StorageError::Unmounted;
  // Metadata reaches the device whenever a file is closed, so a reader of the raw partition
  // (the card extension) finds the file as it was left, even one created and never written.
  return FlushLocked(false);
}

FatFile::FatFile(FatFile&& other) noexcept : volume_(std::move(other.volume_)), node_(other.node_) {}

// Closes this handle's own node first so its open count is released before it takes the other's.
FatFile& FatFile::operator=(FatFile&& other) noexcept {
  if (this != &other) {
    (void)Close();
    volume_ = std::move(other.volume_);
    node_ = other.node_;
  }
  return *this;
}

FatFile::~FatFile() { (void)Close(); }

Result<std::size_t> FatFile::Read(std::uint64_t offset, std::span<std::byte> buffer) {
  if (!volume_) return StorageError::InvalidArgument;
  return volume_->ReadFile(node_, offset, buffer);
}

Result<std::size_t> FatFile::Write(std::uint64_t offset, std::span<const std::byte> data) {
  if (!volume_) return StorageError::InvalidArgument;
  return volume_->WriteFile(node_, offset, data);
}

Status FatFile::Truncate(std::uint64_t size) {
  if (!volume_) return StorageError::InvalidArgument;
  return volume_->TruncateFile(node_, size);
}

Result<FileInfo> FatFile::Stat() {
  if (!volume_) return StorageError::InvalidArgument;
  return volume_->StatFile(node_);
}

Status FatFile::Close() {
  if (!volume_) return {};
  Status closed = volume_->CloseFile(node_);
  // Clearing volume_ makes later calls return InvalidArgument, and makes a second Close or the
  // destructor do nothing.
  volume_.reset();
  return closed;
}

}  // namespace platform::storage::fat
