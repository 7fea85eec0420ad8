// A mounted FAT12/16/32 volume with long names: the file system's public interface.
//
// Paths are UTF-16, relative to the volume's root, with "\" or "/" between names; empty names
// are skipped, "." and ".." are refused. Names are found without regard to case (by long or
// short name) and stored as written. Every call answers a StorageError on failure; a damaged
// volume answers Corrupt where it is damaged and is never written outside itself.
//
// A volume mounted for writing is marked dirty on the device (VolumeState.h) until it is
// unmounted cleanly; one found marked at mount is checked first, and repaired unless the mount
// is read-only (VolumeCheck.h). A read-only mount never writes.
//
// Thread safety: every public call (and every FatFile call) takes the volume's one mutex for
// its whole duration, so calls from several threads are serialised. Files keep the volume
// alive; after Unmount() every call answers Unmounted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/fat/Directory.h"
#include "platform/storage/fat/FileData.h"
#include "platform/storage/fat/VolumeCheck.h"
#include "platform/storage/fat/VolumeCore.h"

namespace platform::storage::fat {

class FatFile;

struct MountOptions {
  Clock clock = CurrentLocalTime;
  std::size_t cacheSectors = 1024;  // metadata sectors kept in memory
  bool readOnly = false;
  // Receives one line for each finding of the check of a volume found dirty, during Mount().
  CheckReport report;
};

struct FileInfo {
  std::u16string name;       // the long name as written, or the short name
  std::u16string shortName;  // "NAME.EXT"; empty for the root
  bool isDirectory = false;
  std::uint32_t size = 0;
  std::uint8_t attributes = 0;
  std::uint32_t firstCluster = 0;  // 0 for an empty file and for the root
  DateTime created;
  DateTime modified;
  DateTime accessed;  // a date only: the time of day is 0
};

// What SetTimes changes; fields left empty stay as they are.
struct TimeUpdate {
  std::optional<DateTime> created;
  std::optional<DateTime> modified;
  std::optional<DateTime> accessed;
};

struct VolumeStats {
  FatType type = FatType::Fat12;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t totalClusters = 0;
  std::uint32_t freeClusters = 0;
  std::uint32_t volumeId = 0;
  std::u16string label;  // from the boot sector; empty when it has none
};

class FatVolume : public std::enable_shared_from_this<FatVolume> {
 public:
  // Reads and checks the boot sector and the FAT; NotFat when the device holds no FAT volume,
  // Corrupt when the volume does not fit on the device. A volume marked dirty is checked (and
  // repaired unless read-only), then, unless read-only, the volume is marked dirty on the
  // device and the device flushed before Mount returns. Nothing is written to a volume that
  // cannot be read.
  static Result<std::shared_ptr<FatVolume>> Mount(std::shared_ptr<BlockDevice> device, MountOptions options = {});
  // Ends as Unmount() does, when that was not called (errors cannot be reported here).
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // Pushes every cached sector and the FSInfo sector to the device, then the device to stable
  // storage.
  Status Flush();
  // Pushes every cached sector and the FSInfo sector to the device without asking it for stable
  // storage; nothing happens, and nothing is read or written, when nothing is waiting.
  Status WriteBack();
  // True while metadata changes wait in memory for a write-back.
  bool HasUnwrittenMetadata() const;
  // Frees the clusters of files deleted while still open, flushes, then takes the dirty mark
  // off (kept when any write to the device failed while mounted, so the next mount checks).
  // Afterwards every call, and every call on a file still open, answers Unmounted.
  Status Unmount();

  Result<FileInfo> Stat(std::u16string_view path);
  Result<std::vector<FileInfo>> List(std::u16string_view path);

  Result<FatFile> Open(std::u16string_view path);
  // Creates an empty file and opens it; an existing file is opened as it is unless
  // `exclusive`, which makes it AlreadyExists.
  Result<FatFile> Create(std::u16string_view path, bool exclusive);
  Status MakeDirectory(std::u16string_view path);
  // Removes an empty folder (NotEmpty otherwise).
  Status RemoveDirectory(std::u16string_view path);
  // Removes a file. A file still open stays readable and writable through its FatFile until
  // it is closed; its clusters are freed then.
  Status Delete(std::u16string_view path);
  // Moves and renames as POSIX rename does: an existing file at `to` is replaced, an existing
  // empty folder is replaced by a folder; a folder cannot move into itself (InvalidArgument).
  Status Rename(std::u16string_view from, std::u16string_view to);
  Status Truncate(std::u16string_view path, std::uint64_t size);
  Status SetTimes(std::u16string_view path, const TimeUpdate& times);
  // Sets the read-only, hidden, system and archive bits; the others stay.
  Status SetAttributes(std::u16string_view path, std::uint8_t attributes);

  Result<VolumeStats> Stats();
  // Fixed for the volume's lifetime.
  const FatGeometry& geometry() const { return core_->geometry; }
  // True when the volume carried the dirty mark as it was mounted: its last mount did not end
  // cleanly (and it was checked). Fixed once mounted.
  bool wasLeftMounted() const { return leftMounted_; }

 private:
  friend class FatFile;

  // A file that is open at least once. Its extent is the authority for the file's chain and
  // size; every change is also written to its directory entry at once (in the cache).
  struct OpenNode {
    std::optional<SlotAddress> entry;  // none once the file was deleted or replaced
    FileExtent extent;
    std::uint32_t opens = 0;
    std::u16string longName;  // for Stat through the file
    ShortEntry lastEntry;     // the entry as last stored, for Stat once it is gone
  };

  // Where a path leads: the folder holding its last name, and that name's entry if present.
  struct Resolved {
    Directory parent;
    std::vector<std::uint32_t> ancestry;  // identities of the folders from the root to parent
    std::u16string leafName;              // empty for the root itself
    std::optional<DirItem> item;
  };

  FatVolume(std::unique_ptr<VolumeCore> core, bool readOnly, std::optional<FsInfo> fsInfo)
      : core_(std::move(core)), readOnly_(readOnly), fsInfo_(fsInfo) {}

  // Checks a volume found dirty and marks it dirty itself; takes mutex_.
  Status Start(const MountOptions& options);

  // Everything below requires mutex_ held.
  Status StartLocked(const MountOptions& options);
  Status CheckLocked(const CheckReport& report);
  Status EndLocked();
  Status CheckUsable(bool modifies) const;
  Result<Resolved> Resolve(std::u16string_view path);
  // A path that must name an existing file: the root and folders are IsADirectory.
  Result<Resolved> ResolveFile(std::u16string_view path);
  Result<std::uint64_t> AcquireNode(const Directory& parent, const DirItem& item);
  void ReleaseNode(std::uint64_t id);
  Status StoreNode(OpenNode& node, bool modified);
  Result<ShortEntry> ReadEntryAt(const SlotAddress& at);
  Status WriteEntryAt(const SlotAddress& at, const ShortEntry& entry);
  void DetachNodeAt(const SlotAddress& at);
  Status FreeFileClusters(const SlotAddress& at, std::uint32_t firstCluster);
  bool FsInfoStale() const;
  Status WriteFsInfo();
  Status FlushLocked(bool sync);
  ShortEntry NewEntry(std::uint8_t attributes) const;
  FileInfo InfoOf(const DirItem& item) const;
  Status Relink(Resolved& source, Resolved& target);

  // FatFile's calls, by node id.
  Result<std::size_t> ReadFile(std::uint64_t id, std::uint64_t offset, std::span<std::byte> buffer);
  Result<std::size_t> WriteFile(std::uint64_t id, std::uint64_t offset, std::span<const std::byte> data);
  Status TruncateFile(std::uint64_t id, std::uint64_t size);
  Result<FileInfo> StatFile(std::uint64_t id);
  Status CloseFile(std::uint64_t id);

  mutable std::mutex mutex_;
  // Guarded by mutex_: the core (cache, FAT, device transfers), the open nodes and the state.
  const std::unique_ptr<VolumeCore> core_;
  const bool readOnly_;
  bool mounted_ = true;
  bool leftMounted_ = false;  // set while starting, fixed afterwards
  std::optional<FsInfo> fsInfo_;  // what the FSInfo sector holds; none when there is none to keep
  std::uint64_t nextNodeId_ = 1;
  std::unordered_map<std::uint64_t, OpenNode> nodes_;
  std::unordered_map<std::uint64_t, std::uint64_t> nodeByEntry_;  // SlotAddress::key() -> node id
};

// An open file: reads, writes and size changes at explicit offsets. Closing (or destroying)
// it writes the file's metadata back to the device.
class FatFile {
 public:
  FatFile(FatFile&& other) noexcept;
  FatFile& operator=(FatFile&& other) noexcept;
  FatFile(const FatFile&) = delete;
  FatFile& operator=(const FatFile&) = delete;
  ~FatFile();

  // Reads up to buffer.size() bytes; fewer at the end of the file. The count read.
  Result<std::size_t> Read(std::uint64_t offset, std::span<std::byte> buffer);
  // Writes as much of `data` as fits on the volume and answers the count: fewer bytes only when
  // the volume is full, NoSpace when not one byte fits (nothing changed then). A write past the
  // end fills the gap with zeros first; when the gap itself does not fit, NoSpace. An empty
  // write answers 0 and changes nothing.
  Result<std::size_t> Write(std::uint64_t offset, std::span<const std::byte> data);
  Status Truncate(std::uint64_t size);
  Result<FileInfo> Stat();
  // Releases the file and writes its metadata back; the FatFile is empty afterwards.
  Status Close();

 private:
  friend class FatVolume;
  FatFile(std::shared_ptr<FatVolume> volume, std::uint64_t node) : volume_(std::move(volume)), node_(node) {}

  std::shared_ptr<FatVolume> volume_;
  std::uint64_t node_ = 0;
};

}  // namespace platform::storage::fat
