/*
 * Manages one disk and the single FAT partition it may carry. The constructor builds a window over
 * the disk from the found location. MountPartition opens a FAT volume on that window and shows it
 * through a FUSE mount under root_. DismountPartition and Close take both down in the reverse
 * order. Raw sector reads and writes use the same window and are checked against its bounds: reads
 * flush a mounted volume first, and writes are refused while one is mounted. The private helpers
 * expect mutex_ to be held, and after Close, closed_ makes partition checks answer
 * ERROR_INVALID_HANDLE.
 */
#include "platform/storage/manager/Store.h"

#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/fat/BootSector.h"
#include "platform/storage/fuse/MountPoint.h"

namespace platform::storage {

namespace {

// A store holds at most one partition: the FAT volume its disk carries.
constexpr char16_t kPartitionName[] = u"Part00";

// Yields null when no location was found or the view cannot be created, so later code tests
// partition_ before using it. The view is turned into a shared_ptr so it can be handed to
// FatVolume::Mount.
std::shared_ptr<BlockDevice> PartitionOf(const std::shared_ptr<BlockDevice>& disk,
                                         const std::optional<VolumeLocation>& location) {
  if (!location) return nullptr;
  Result<std::unique_ptr<PartitionView>> view = PartitionView::Create(disk, location->firstSector, location->sectorCount);
  if (!view) return nullptr;
  return std::shared_ptr<BlockDevice>(std::move(*view));
}

// A volume that is not FAT, or is corrupt, reads as unrecognized; access or read-only failures
// read as denied; any other error reads as a read fault.
std::uint32_t MountErrorOf(StorageError error) {
  switch (error) {
    case StorageError::NotFat:
    case StorageError::Corrupt:
      return kErrorUnrecognizedVolume;
    case StorageError::AccessDenied:
    case StorageError::ReadOnly:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_READ_FAULT;
  }
}

void Log(const std::u16string& deviceName, const std::string& what) {
  DebugOutput(u"StorageManager: " + deviceName + u": " + Utf8ToUtf16(what) + u"\r\n");
}

}  // namespace

// partition_ is built from disk_ and location_, which works because the header declares both
// before partition_, so they are initialized first.
Store::Store(std::u16string deviceName, std::u16string storeName, std::u16string profile, std::u16string folder,
             std::shared_ptr<BlockDevice> disk, std::optional<VolumeLocation> partition, std::filesystem::path root)
    : deviceName_(std::move(deviceName)),
      storeName_(std::move(storeName)),
      profile_(std::move(profile)),
      folder_(std::move(folder)),
      disk_(std::move(disk)),
      location_(std::move(partition)),
      partition_(PartitionOf(disk_, location_)),
      root_(std::move(root)) {}

// A store dropped without Close still unmounts, so what the volume acknowledged is flushed.
Store::~Store() { Close(); }

bool Store::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// partitionCount and mountedCount are only ever 0 or 1, because a store holds at most one
// partition.
StoreDescription Store::Describe() const {
  std::lock_guard lock(mutex_);
  StoreDescription description;
  description.deviceName = deviceName_;
  description.storeName = storeName_;
  description.profile = profile_;
  description.sectorCount = disk_->sectorCount();
  description.bytesPerSector = disk_->sectorSize();
  description.partitionCount = partition_ ? 1 : 0;
  description.mountedCount = volume_ ? 1 : 0;
  return description;
}

// A store without a partition, or a closed one, lists none.
std::vector<PartitionDescription> Store::Partitions() const {
  std::lock_guard lock(mutex_);
  if (!partition_ || closed_) return {};
  return {DescribePartition()};
}

// Needs mutex_ held, because it reads volume_.
PartitionDescription Store::DescribePartition() const {
  PartitionDescription description;
  description.name = kPartitionName;
  description.volumeName = u"\\" + folder_;
  description.sectorCount = partition_->sectorCount();
  // location_ is present here because partition_ is non-null only when PartitionOf had a location.
  description.partitionType = location_->partitionType;
  description.mounted = volume_ != nullptr;
  // Read afresh: sector edits of a dismounted partition may have changed it.
  std::vector<std::byte> bootSector(partition_->sectorSize());
  // If the read or the parse fails, fileSystem stays empty, as the header promises for an unknown
  // file system.
  if (partition_->Read(0, 1, bootSector)) {
    if (const Result<fat::FatGeometry> geometry = fat::ParseBootSector(bootSector)) {
      // The type's numeric value becomes the suffix: for example, 16 gives "FAT16".
      description.fileSystem = u"FAT" + Utf8ToUtf16(std::to_string(static_cast<int>(geometry->type)));
    }
  }
  return description;
}

// The closed check comes first, so a closed store answers ERROR_INVALID_HANDLE whatever name is
// passed. The name compare ignores case, so "part00" matches.
std::uint32_t Store::CheckPartition(std::u16string_view partition) const {
  if (closed_) return ERROR_INVALID_HANDLE;
  if (!partition_ || !EqualsNoCase(partition, kPartitionName)) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

// With no partition this answers kErrorUnrecognizedVolume rather than the ERROR_FILE_NOT_FOUND
// that MountPartition would give.
std::uint32_t Store::MountDefaultPartition() {
  if (!partition_) return kErrorUnrecognizedVolume;
  return MountPartition(kPartitionName);
}

std::uint32_t Store::MountPartition(std::u16string_view partition) {
  std::lock_guard lock(mutex_);
  if (const std::uint32_t error = CheckPartition(partition); error != ERROR_SUCCESS) return error;
  // Already mounted: nothing is touched and the call succeeds.
  if (volume_) return ERROR_SUCCESS;

  fat::MountOptions options;
  // A volume found behind a damaged partition table is shown, never written: what repair it
  // needs is the user's to decide.
  options.readOnly = location_->layout == DiskLayout::Recovered;
  if (options.readOnly) Log(deviceName_, "partition table damaged: volume found behind it, mounted read-only");
  // Findings reported by the volume are logged under this store's device name.
  options.report = [this](std::string_view finding) { Log(deviceName_, std::string(finding)); };
  Result<std::shared_ptr<fat::FatVolume>> volume = fat::FatVolume::Mount(partition_, options);
  if (!volume) {
    Log(deviceName_, std::string("no volume: ") + storage::Describe(volume.error()));
    return MountErrorOf(volume.error());
  }
  // If the folder is refused, the volume just mounted is unmounted again, so no volume is left
  // open without a mount.
  const std::optional<std::filesystem::path> mountPoint = fuse::PrepareMountPoint(root_, folder_);
  if (!mountPoint) {
    Log(deviceName_, "refused mount folder \"" + Utf16ToUtf8(folder_) + "\"");
    (void)(*volume)->Unmount();
    return ERROR_ALREADY_EXISTS;
  }
  std::string error;
  mount_ = fuse::FuseMount::Mount(*volume, *mountPoint, Utf16ToUtf8(deviceName_), &error);
  // On a FUSE failure, both the volume and the folder prepared for it are undone before returning.
  if (!mount_) {
    Log(deviceName_, error);
    (void)(*volume)->Unmount();
    std::error_code ignored;
    std::filesystem::remove(*mountPoint, ignored);
    return ERROR_ACCESS_DENIED;
  }
  // volume_ is set only after both steps succeed, so a non-null volume_ always has mount_ beside
  // it.
  volume_ = std::move(*volume);
  return ERROR_SUCCESS;
}

std::uint32_t Store::DismountPartition(std::u16string_view partition) {
  std::lock_guard lock(mutex_);
  if (const std::uint32_t error = CheckPartition(partition); error != ERROR_SUCCESS) return error;
  UnmountLocked();
  return ERROR_SUCCESS;
}

// The FUSE mount goes first, so file requests stop reaching the volume before the volume flushes
// and unmounts. Failures are only logged and the state is cleared anyway, so a dismount always
// succeeds.
void Store::UnmountLocked() {
  if (mount_) {
    const std::filesystem::path mountPoint = mount_->mountPoint();
    if (!mount_->Unmount()) Log(deviceName_, "files still open: unmounted lazily");
    mount_.reset();
    // The empty folder goes with the volume, so a later mount under this name finds none.
    std::error_code ignored;
    std::filesystem::remove(mountPoint, ignored);
  }
  if (volume_) {
    if (const Status unmounted = volume_->Unmount(); !unmounted) {
      Log(deviceName_, std::string("flush failed: ") + storage::Describe(unmounted.error()));
    }
    volume_.reset();
  }
}

// The buffer must be exactly count sectors: 4 sectors of 512 bytes need 2048 bytes. A count of
// zero is rejected.
std::uint32_t Store::CheckTransfer(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                                   std::size_t bufferBytes) const {
  if (const std::uint32_t error = CheckPartition(partition); error != ERROR_SUCCESS) return error;
  if (count == 0 || bufferBytes != static_cast<std::size_t>(count) * partition_->sectorSize()) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::uint64_t sectors = partition_->sectorCount();
  // The check is written as count > sectors - first so first + count cannot overflow, and first <
  // sectors is tested first so the subtraction cannot wrap. With 1000 sectors, first 998 passes
  // with count 2 and fails with count 3.
  if (first >= sectors || count > sectors - first) return ERROR_SECTOR_NOT_FOUND;
  return ERROR_SUCCESS;
}

std::uint32_t Store::ReadSectors(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                                 std::span<std::byte> buffer) {
  std::lock_guard lock(mutex_);
  if (const std::uint32_t error = CheckTransfer(partition, first, count, buffer.size()); error != ERROR_SUCCESS) {
    return error;
  }
  // Flushing first lets the read see everything the mounted file system has acknowledged. A failed
  // flush fails the read.
  if (volume_ && !volume_->Flush()) return ERROR_READ_FAULT;
  return partition_->Read(first, count, buffer) ? ERROR_SUCCESS : ERROR_READ_FAULT;
}

std::uint32_t Store::WriteSectors(std::u16string_view partition, std::uint64_t first, std::uint32_t count,
                                  std::span<const std::byte> data) {
  std::lock_guard lock(mutex_);
  if (const std::uint32_t error = CheckTransfer(partition, first, count, data.size()); error != ERROR_SUCCESS) {
    return error;
  }
  // Writing while mounted is refused; the cached FAT and folders would contradict the new sectors.
  if (volume_) return ERROR_ACCESS_DENIED;
  // The flush makes the written sectors reach the disk before success is reported.
  if (!partition_->Write(first, count, data) || !partition_->Flush()) return ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

// A second Close is harmless: UnmountLocked does nothing once nothing is mounted.
void Store::Close() {
  std::lock_guard lock(mutex_);
  UnmountLocked();
  closed_ = true;
}

}  // namespace platform::storage
