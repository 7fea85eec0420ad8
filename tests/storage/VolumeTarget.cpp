// The volume's own API as a model run's target.
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/ModelSupport.h"

namespace storage_test::model {

using platform::storage::fat::FatFile;
using platform::storage::fat::FatVolume;
using platform::storage::fat::FileInfo;

// A target built from a device mounts and owns its volume: only such a target unmounts on
// destruction and can Remount.
VolumeTarget::VolumeTarget(std::shared_ptr<BlockDevice> device) : device_(std::move(device)) {
  auto mounted = FatVolume::Mount(device_);
  EXPECT_TRUE(IsOk(mounted));
  if (mounted) volume_ = *mounted;
}

// No device is kept, so the destructor leaves the volume mounted and Remount returns false.
VolumeTarget::VolumeTarget(std::shared_ptr<FatVolume> volume) : volume_(std::move(volume)) {}

// Open files are dropped before the unmount.
VolumeTarget::~VolumeTarget() {
  handles_.clear();
  if (device_ && volume_) {
    EXPECT_TRUE(IsOk(volume_->Unmount()));
  }
}

Status VolumeTarget::MakeDirectory(const std::u16string& path) { return volume_->MakeDirectory(path); }
Status VolumeTarget::RemoveDirectory(const std::u16string& path) { return volume_->RemoveDirectory(path); }

// Create with true fails on an existing name. The file is closed straight away and the close
// status is the result.
Status VolumeTarget::CreateNew(const std::u16string& path) {
  Result<FatFile> file = volume_->Create(path, true);
  if (!file) return file.error();
  return file->Close();
}

Status VolumeTarget::Delete(const std::u16string& path) { return volume_->Delete(path); }
Status VolumeTarget::Rename(const std::u16string& from, const std::u16string& to) { return volume_->Rename(from, to); }
Status VolumeTarget::Truncate(const std::u16string& path, std::uint64_t size) { return volume_->Truncate(path, size); }

// The write's error wins. A close error is returned only when the write itself succeeded, and then
// it replaces the byte count.
Result<std::size_t> VolumeTarget::Write(const std::u16string& path, std::uint64_t offset, std::span<const std::byte> data) {
  Result<FatFile> file = volume_->Open(path);
  if (!file) return file.error();
  Result<std::size_t> written = file->Write(offset, data);
  if (Status closed = file->Close(); !closed && written) return closed.error();
  return written;
}

Result<std::vector<std::byte>> VolumeTarget::Read(const std::u16string& path) { return ReadWhole(*volume_, path); }

// Keeps only name, folder flag and size of each listed entry.
Result<std::vector<Listed>> VolumeTarget::List(const std::u16string& path) {
  Result<std::vector<FileInfo>> listing = volume_->List(path);
  if (!listing) return listing.error();
  std::vector<Listed> entries;
  for (const FileInfo& info : *listing) entries.push_back({info.name, info.isDirectory, info.size});
  return entries;
}

Result<Space> VolumeTarget::FreeSpace() {
  auto stats = volume_->Stats();
  if (!stats) return stats.error();
  return Space{stats->freeClusters, stats->bytesPerCluster};
}

// Handles count up from nextHandle_ and are not reused within one target.
Result<int> VolumeTarget::Open(const std::u16string& path) {
  Result<FatFile> file = volume_->Open(path);
  if (!file) return file.error();
  const int handle = nextHandle_++;
  handles_.emplace(handle, std::move(*file));
  return handle;
}

Result<std::size_t> VolumeTarget::Write(int handle, std::uint64_t offset, std::span<const std::byte> data) {
  auto found = handles_.find(handle);
  // An unknown or already closed handle gives InvalidArgument.
  if (found == handles_.end()) return StorageError::InvalidArgument;
  return found->second.Write(offset, data);
}

Status VolumeTarget::Truncate(int handle, std::uint64_t size) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return StorageError::InvalidArgument;
  return found->second.Truncate(size);
}

Result<std::vector<std::byte>> VolumeTarget::Read(int handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return StorageError::InvalidArgument;
  Result<FileInfo> info = found->second.Stat();
  if (!info) return info.error();
  // The buffer is sized from the file's current size, then trimmed to the bytes actually read.
  std::vector<std::byte> bytes(info->size);
  Result<std::size_t> read = found->second.Read(0, bytes);
  if (!read) return read.error();
  bytes.resize(*read);
  return bytes;
}

Status VolumeTarget::Close(int handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return StorageError::InvalidArgument;
  // The handle is erased even when Close fails, so a second Close gets InvalidArgument.
  Status closed = found->second.Close();
  handles_.erase(found);
  return closed;
}

// Expects no open handles. On a failed mount volume_ stays empty and false is returned.
bool VolumeTarget::Remount() {
  if (!device_) return false;
  EXPECT_TRUE(handles_.empty());
  EXPECT_TRUE(IsOk(volume_->Unmount()));
  volume_.reset();
  auto mounted = FatVolume::Mount(device_);
  EXPECT_TRUE(IsOk(mounted));
  if (mounted) volume_ = *mounted;
  return mounted.ok();
}

}  // namespace storage_test::model
