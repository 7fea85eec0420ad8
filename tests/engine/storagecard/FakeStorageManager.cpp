/*
 * Implements the engine's storage-manager calls over a list of fake stores and a map of numbered
 * handles. Each call first records its name in calls and runs the test's beforeCall hook, so a
 * test can take a card away just before any call. Handles are resolved through Find, which refuses
 * a wrong kind or a store marked gone, except for store searches. Plain stores keep one mounted
 * flag per partition. Image stores forward mount, dismount, info and sector I/O to a platform
 * Store under the single partition name Part00. Search handles carry a cursor that the FindNext
 * calls advance.
 */
#include "tests/engine/storagecard/FakeStorageManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/storage/DiskRequests.h"
#include "platform/storage/disk/Mbr.h"

namespace storagecard_test {
namespace {

using engine::StorageHandle;
using platform::kInvalidStorageHandle;

// The error DeviceIoControl returns for a store that has no image.
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::u16string_view kImagePartition = u"Part00";

// Copies at most N - 1 characters, cutting longer text, and zero-fills the rest, so the field
// always ends in a terminator.
template <std::size_t N>
void CopyName(char16_t (&field)[N], std::u16string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), length, field);
  std::fill(field + length, field + N, u'\0');
}

// Returns false after setting the error, so callers can write return Fail(e), or ok || Fail(e) to
// leave the error untouched on success.
bool Fail(std::uint32_t error) {
  platform::SetLastError(error);
  return false;
}

StorageHandle FailHandle(std::uint32_t error) {
  platform::SetLastError(error);
  return kInvalidStorageHandle;
}

}  // namespace

FakeStorageManager::~FakeStorageManager() {
  for (FakeStore& store : stores_) {
    if (store.image) store.image->Close();
  }
}

void FakeStorageManager::AddStore(const StoreSetup& setup) {
  FakeStore store;
  store.setup = setup;
  // One flag per listed partition; image stores leave these unused and ask their Store instead.
  store.mounted.assign(setup.partitions.size(), false);
  stores_.push_back(std::move(store));
}

void FakeStorageManager::AddImageStore(const std::u16string& device, const std::u16string& name,
                                       std::shared_ptr<platform::storage::BlockDevice> disk) {
  // If no volume is found, the ASSERT returns before the store is added, so the device stays
  // unknown to OpenStore.
  const platform::storage::Result<platform::storage::VolumeLocation> location = platform::storage::LocateVolume(*disk);
  ASSERT_TRUE(location.ok());
  FakeStore store;
  store.setup.device = device;
  store.setup.profile = u"SDMemory";
  store.setup.partitions = {{std::u16string(kImagePartition), u"\\" + name}};
  store.image = std::make_shared<platform::storage::Store>(device, name, u"SDMemory", name, std::move(disk), *location,
                                                          root_);
  // An image store starts mounted; if mounting fails, the store is not pushed.
  ASSERT_EQ(store.image->MountDefaultPartition(), platform::ERROR_SUCCESS) << platform::Utf16ToUtf8(name);
  stores_.push_back(std::move(store));
}

// Every store with this device name is marked gone but kept in stores_, so the store indices held
// by existing handles stay valid.
void FakeStorageManager::TakeAway(const std::u16string& device) {
  for (FakeStore& store : stores_) {
    if (store.setup.device != device) continue;
    store.gone = true;
    if (store.image) store.image->Close();
  }
}

// Gone stores are skipped, and each live image's dismount is expected to return 0.
void FakeStorageManager::DismountAll() {
  for (FakeStore& store : stores_) {
    if (store.image && !store.gone) {
      EXPECT_EQ(store.image->DismountPartition(kImagePartition), 0u);
    }
  }
}

// Only the first live image store with that device answers; plain stores always report false here.
bool FakeStorageManager::IsMounted(const std::u16string& device) const {
  for (const FakeStore& store : stores_) {
    if (store.setup.device != device || !store.image || store.gone) continue;
    const std::vector<platform::storage::PartitionDescription> partitions = store.image->Partitions();
    return !partitions.empty() && partitions.front().mounted;
  }
  return false;
}

void FakeStorageManager::Enter(const std::string& call) {
  calls.push_back(call);
  if (beforeCall) beforeCall(call);
}

StorageHandle FakeStorageManager::Add(Handle handle) {
  // The counter is pre-incremented, so the first handle is 1, 0 is never issued, and a closed
  // number is never reused.
  handles_[++lastHandle_] = handle;
  return lastHandle_;
}

FakeStorageManager::Handle* FakeStorageManager::Find(StorageHandle handle, Kind kind) {
  const auto found = handles_.find(handle);
  // Store-search handles skip the gone check because their store field is always 0 and does not
  // name the store being listed.
  if (found == handles_.end() || found->second.kind != kind ||
      (kind != Kind::StoreSearch && stores_[found->second.store].gone)) {
    platform::SetLastError(platform::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &found->second;
}

std::uint32_t FakeStorageManager::PartitionCount(const FakeStore& store) const {
  // reportedPartitions lets a test report a count that differs from the partitions actually
  // listed.
  return store.setup.reportedPartitions.value_or(static_cast<std::uint32_t>(store.setup.partitions.size()));
}

void FakeStorageManager::FillStore(std::size_t index, platform::STOREINFO& info) const {
  const FakeStore& store = stores_[index];
  CopyName(info.szDeviceName, store.setup.device);
  // The store name is filled with the device name, and the sector size is always 512.
  CopyName(info.szStoreName, store.setup.device);
  CopyName(info.szProfileName, store.setup.profile);
  info.dwBytesPerSector = 512;
  info.dwPartitionCount = PartitionCount(store);
}

void FakeStorageManager::FillPartition(std::size_t index, std::size_t partition, platform::PARTINFO& info) const {
  const FakeStore& store = stores_[index];
  CopyName(info.szPartitionName, store.setup.partitions[partition].name);
  CopyName(info.szVolumeName, store.setup.partitions[partition].volume);
  // A plain partition reads its flag. For an image store, the Store's first partition decides
  // mounted state and also supplies the file system and sector count; otherwise those fields keep
  // whatever the caller passed in.
  bool mounted = store.mounted.empty() ? false : store.mounted[partition];
  if (store.image) {
    const std::vector<platform::storage::PartitionDescription> described = store.image->Partitions();
    mounted = !described.empty() && described.front().mounted;
    if (!described.empty()) {
      CopyName(info.szFileSys, described.front().fileSystem);
      info.snNumSectors = described.front().sectorCount;
    }
  }
  info.dwAttributes = mounted ? platform::PARTITION_ATTRIBUTE_MOUNTED : 0;
}

StorageHandle FakeStorageManager::FindFirstStore(platform::STOREINFO* info) {
  Enter("FindFirstStore");
  for (std::size_t i = 0; i < stores_.size(); ++i) {
    if (stores_[i].gone) continue;
    FillStore(i, *info);
    // The cursor points just past the store reported: with stores gone, live, live, the first call
    // reports index 1 and leaves the cursor at 2.
    return Add({Kind::StoreSearch, 0, i + 1});
  }
  return FailHandle(platform::ERROR_NO_MORE_ITEMS);
}

bool FakeStorageManager::FindNextStore(StorageHandle search, platform::STOREINFO* info) {
  Enter("FindNextStore");
  Handle* handle = Find(search, Kind::StoreSearch);
  if (handle == nullptr) return false;
  while (handle->position < stores_.size() && stores_[handle->position].gone) ++handle->position;
  if (handle->position >= stores_.size()) return Fail(platform::ERROR_NO_MORE_ITEMS);
  FillStore(handle->position++, *info);
  return true;
}

bool FakeStorageManager::FindCloseStore(StorageHandle search) {
  Enter("FindCloseStore");
  if (Find(search, Kind::StoreSearch) == nullptr) return false;
  handles_.erase(search);
  return true;
}

StorageHandle FakeStorageManager::OpenStore(std::u16string_view deviceName) {
  Enter("OpenStore");
  for (std::size_t i = 0; i < stores_.size(); ++i) {
    // Device names match without regard to case, and gone stores never match.
    if (!stores_[i].gone && platform::EqualsNoCase(stores_[i].setup.device, deviceName)) {
      return Add({Kind::Store, i, 0});
    }
  }
  return FailHandle(platform::ERROR_FILE_NOT_FOUND);
}

StorageHandle FakeStorageManager::FindFirstPartition(StorageHandle store, platform::PARTINFO* info) {
  Enter("FindFirstPartition");
  const Handle* opened = Find(store, Kind::Store);
  if (opened == nullptr) return kInvalidStorageHandle;
  const FakeStore& found = stores_[opened->store];
  // A store set as unsearchable fails its partition search with ERROR_READ_FAULT before anything
  // is listed.
  if (!found.setup.partitionsSearchable) return FailHandle(platform::ERROR_READ_FAULT);
  if (found.setup.partitions.empty()) return FailHandle(platform::ERROR_NO_MORE_ITEMS);
  FillPartition(opened->store, 0, *info);
  // Partition 0 was just reported, so the cursor starts at 1.
  return Add({Kind::PartitionSearch, opened->store, 1});
}

bool FakeStorageManager::FindNextPartition(StorageHandle search, platform::PARTINFO* info) {
  Enter("FindNextPartition");
  Handle* handle = Find(search, Kind::PartitionSearch);
  if (handle == nullptr) return false;
  // The end is set by the listed partitions, not reportedPartitions, so a larger reported count
  // still ends with ERROR_NO_MORE_ITEMS.
  if (handle->position >= stores_[handle->store].setup.partitions.size()) return Fail(platform::ERROR_NO_MORE_ITEMS);
  FillPartition(handle->store, handle->position++, *info);
  return true;
}

bool FakeStorageManager::FindClosePartition(StorageHandle search) {
  Enter("FindClosePartition");
  // The handle is looked up directly rather than through Find, so a partition search can still be
  // closed after its store is gone.
  if (handles_.find(search) == handles_.end() || handles_[search].kind != Kind::PartitionSearch) {
    return Fail(platform::ERROR_INVALID_HANDLE);
  }
  handles_.erase(search);
  return true;
}

StorageHandle FakeStorageManager::OpenPartition(StorageHandle store, std::u16string_view partitionName) {
  Enter("OpenPartition");
  const Handle* opened = Find(store, Kind::Store);
  if (opened == nullptr) return kInvalidStorageHandle;
  const std::vector<PartitionSetup>& partitions = stores_[opened->store].setup.partitions;
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    // A partition handle keeps the index of its partition in position.
    if (platform::EqualsNoCase(partitions[i].name, partitionName)) return Add({Kind::Partition, opened->store, i});
  }
  return FailHandle(platform::ERROR_FILE_NOT_FOUND);
}

bool FakeStorageManager::GetPartitionInfo(StorageHandle partition, platform::PARTINFO* info) {
  Enter("GetPartitionInfo");
  const Handle* opened = Find(partition, Kind::Partition);
  if (opened == nullptr) return false;
  FillPartition(opened->store, opened->position, *info);
  return true;
}

bool FakeStorageManager::MountPartition(StorageHandle partition) {
  Enter("MountPartition");
  const Handle* opened = Find(partition, Kind::Partition);
  if (opened == nullptr) return false;
  FakeStore& store = stores_[opened->store];
  if (store.image) {
    const std::uint32_t error = store.image->MountPartition(kImagePartition);
    // The result is true on success; otherwise it is false, with the Store's error left as the
    // last error.
    return error == platform::ERROR_SUCCESS || Fail(error);
  }
  // Plain partitions only flip their flag and always succeed.
  store.mounted[opened->position] = true;
  return true;
}

bool FakeStorageManager::DismountPartition(StorageHandle partition) {
  Enter("DismountPartition");
  const Handle* opened = Find(partition, Kind::Partition);
  if (opened == nullptr) return false;
  FakeStore& store = stores_[opened->store];
  if (store.image) {
    const std::uint32_t error = store.image->DismountPartition(kImagePartition);
    return error == platform::ERROR_SUCCESS || Fail(error);
  }
  store.mounted[opened->position] = false;
  return true;
}

bool FakeStorageManager::CloseHandle(StorageHandle handle) {
  Enter("CloseHandle");
  const auto found = handles_.find(handle);
  // Only store and partition handles close here, searches need their own close calls, and a handle
  // on a gone store can still be closed.
  if (found == handles_.end() || (found->second.kind != Kind::Store && found->second.kind != Kind::Partition)) {
    return Fail(platform::ERROR_INVALID_HANDLE);
  }
  handles_.erase(found);
  return true;
}

bool FakeStorageManager::DeviceIoControl(StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize,
                                         void* /*out*/, std::uint32_t /*outSize*/) {
  Enter("DeviceIoControl");
  const Handle* opened = Find(partition, Kind::Partition);
  if (opened == nullptr) return false;
  FakeStore& store = stores_[opened->store];
  if (!store.image) return Fail(kErrorNotSupported);
  const std::vector<platform::storage::PartitionDescription> described = store.image->Partitions();
  if (described.empty()) return Fail(platform::ERROR_INVALID_HANDLE);
  if (code == platform::storage::DISK_IOCTL_GETINFO) {
    // GETINFO takes its DISK_INFO through in, which must be exactly that size; out is never
    // written.
    if (in == nullptr || inSize != sizeof(platform::storage::DISK_INFO)) return Fail(platform::ERROR_INVALID_PARAMETER);
    auto& info = *static_cast<platform::storage::DISK_INFO*>(in);
    info = {};
    // The sector count is cut to 32 bits to fit the field.
    info.di_total_sectors = static_cast<std::uint32_t>(described.front().sectorCount);
    info.di_bytes_per_sect = store.image->Describe().bytesPerSector;
    return true;
  }
  const bool write = code == platform::storage::DISK_IOCTL_WRITE;
  if ((!write && code != platform::storage::DISK_IOCTL_READ) || in == nullptr ||
      inSize < platform::storage::ScatterGatherRequestSize(1)) {
    return Fail(platform::ERROR_INVALID_PARAMETER);
  }
  auto& request = *static_cast<platform::storage::SG_REQ*>(in);
  const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(request.sr_sglist[0].sb_buf),
                                   request.sr_sglist[0].sb_len);
  const std::uint32_t error =
      write ? store.image->WriteSectors(kImagePartition, request.sr_start, request.sr_num_sec, bytes)
            : store.image->ReadSectors(kImagePartition, request.sr_start, request.sr_num_sec, bytes);
  // The Store's error goes into the request's status as well as the last error.
  request.sr_status = error;
  return error == platform::ERROR_SUCCESS || Fail(error);
}

}  // namespace storagecard_test
