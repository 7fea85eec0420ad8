#include "platform/storage/manager/StorageManager.h"

#include <algorithm>

#include "driver/StreamInterface.h"
#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/Formatter.h"
#include "platform/storage/fuse/MountPoint.h"
#include "platform/storage/manager/DriverDisk.h"
#include "platform/storage/manager/StoreProfile.h"

namespace platform::storage {

namespace {

std::u16string UpToZero(const char16_t* text, std::size_t capacity) {
  return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

void Log(const std::u16string& deviceName, const std::string& what) {
  DebugOutput(u"StorageManager: " + deviceName + u": " + Utf8ToUtf16(what));
}

}  // namespace

StorageManager::~StorageManager() {
  std::lock_guard lock(mutex_);
  for (auto& [handle, store] : stores_) Unmount(store);
  stores_.clear();
  for (Store& store : imageStores_) Unmount(store);
  imageStores_.clear();
}

void StorageManager::ClearStaleMounts() {
  if (const int cleared = fuse::ClearStaleMounts(device_.root()); cleared > 0) {
    DebugOutput(u"StorageManager: detached " + Utf8ToUtf16(std::to_string(cleared)) + u" stale mount(s)");
  }
}

std::u16string StorageManager::ProfileNameOf(const DriverInstance& instance) const {
  cryptdisk::STORAGEDEVICEINFO info{};
  info.cbSize = sizeof(info);
  if (instance.IOControl(cryptdisk::IOCTL_DISK_DEVICE_INFO, &info, sizeof(info), nullptr, 0, nullptr) == 0) {
    return kDefaultProfile;
  }
  std::u16string name = UpToZero(info.szProfile, std::size(info.szProfile));
  return name.empty() ? std::u16string(kDefaultProfile) : name;
}

std::u16string StorageManager::FolderNameOf(const DriverInstance& instance) const {
  char16_t name[260] = {};
  std::uint32_t returned = 0;
  if (instance.IOControl(cryptdisk::DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof(name) - sizeof(char16_t), &returned) ==
      0) {
    return {};
  }
  return UpToZero(name, std::size(name));
}

Result<std::shared_ptr<fat::FatVolume>> StorageManager::MountVolume(const std::shared_ptr<BlockDevice>& disk,
                                                                    const StoreProfile& profile) {
  Result<VolumeLocation> location = LocateVolume(*disk);
  if (!location) return location.error();
  if (location->layout == DiskLayout::Blank) {
    if (!profile.autoPart || !profile.autoFormat) return StorageError::NotFat;
    location = PartitionWholeDisk(*disk);
    if (!location) return location.error();
    Result<std::unique_ptr<PartitionView>> partition =
        PartitionView::Create(disk, location->firstSector, location->sectorCount);
    if (!partition) return partition.error();
    fat::FormatOptions options;
    options.hiddenSectors = static_cast<std::uint32_t>(location->firstSector);
    if (const Status formatted = fat::FormatVolume(**partition, options); !formatted) return formatted.error();
  }
  if (location->layout == DiskLayout::Foreign) return StorageError::NotFat;
  Result<std::unique_ptr<PartitionView>> partition =
      PartitionView::Create(disk, location->firstSector, location->sectorCount);
  if (!partition) return partition.error();
  return fat::FatVolume::Mount(std::shared_ptr<BlockDevice>(std::move(*partition)));
}

bool StorageManager::AttachDisk(const DriverInstance& instance) {
  Store store;
  store.deviceName = instance.deviceName;
  store.profile = ProfileNameOf(instance);
  const StoreProfile profile = StoreProfile::Read(registry_, store.profile);

  Result<std::unique_ptr<DriverDisk>> disk = DriverDisk::Open(instance);
  if (!disk) {
    Log(store.deviceName, "no disk geometry");
    return false;
  }
  store.disk = std::move(*disk);

  if (profile.autoMount) {
    Result<std::shared_ptr<fat::FatVolume>> volume = MountVolume(store.disk, profile);
    if (!volume) {
      Log(store.deviceName, std::string("no volume: ") + Describe(volume.error()));
      return false;
    }
    store.volume = std::move(*volume);

    std::u16string folder = FolderNameOf(instance);
    if (folder.empty()) folder = profile.folder;
    if (!ShowAsFolder(store, folder)) return false;
  }

  std::lock_guard lock(mutex_);
  stores_[instance.handle] = std::move(store);
  return true;
}

bool StorageManager::ShowAsFolder(Store& store, std::u16string_view folder) {
  const std::optional<std::filesystem::path> mountPoint = fuse::PrepareMountPoint(device_.root(), folder);
  if (!mountPoint) {
    Log(store.deviceName, "refused mount folder \"" + Utf16ToUtf8(folder) + "\"");
    (void)store.volume->Unmount();
    return false;
  }
  std::string error;
  store.mount = fuse::FuseMount::Mount(store.volume, *mountPoint, Utf16ToUtf8(store.deviceName), &error);
  if (!store.mount) {
    Log(store.deviceName, error);
    (void)store.volume->Unmount();
    std::error_code ignored;
    std::filesystem::remove(*mountPoint, ignored);
    return false;
  }
  return true;
}

void StorageManager::MountStoreImages() {
  std::error_code error;
  std::vector<std::filesystem::path> images;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(device_.stores(), error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".img") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  const StoreProfile profile = StoreProfile::Read(registry_, u"SDMemory");
  int number = 0;
  for (const std::filesystem::path& image : images) {
    Store store;
    store.deviceName = u"DSK" + Utf8ToUtf16(std::to_string(++number)) + u":";
    store.profile = profile.name;
    Result<std::unique_ptr<ImageFileDevice>> disk = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
    if (!disk) {
      Log(store.deviceName, image.string() + ": " + Describe(disk.error()));
      continue;
    }
    store.disk = std::move(*disk);
    if (!profile.autoMount) continue;
    Result<std::shared_ptr<fat::FatVolume>> volume = MountVolume(store.disk, profile);
    if (!volume) {
      Log(store.deviceName, image.string() + ": no volume: " + Describe(volume.error()));
      continue;
    }
    store.volume = std::move(*volume);
    if (!ShowAsFolder(store, Utf8ToUtf16(image.stem().string()))) continue;
    std::lock_guard lock(mutex_);
    imageStores_.push_back(std::move(store));
  }
}

void StorageManager::DetachDisk(const DriverInstance& instance) {
  Store store;
  {
    std::lock_guard lock(mutex_);
    const auto found = stores_.find(instance.handle);
    if (found == stores_.end()) return;
    store = std::move(found->second);
    stores_.erase(found);
  }
  Unmount(store);
}

void StorageManager::Unmount(Store& store) {
  if (store.mount) {
    const std::filesystem::path mountPoint = store.mount->mountPoint();
    if (!store.mount->Unmount()) Log(store.deviceName, "files still open: unmounted lazily");
    store.mount.reset();
    // The empty folder goes with the card, so a later mount under this name finds none.
    std::error_code ignored;
    std::filesystem::remove(mountPoint, ignored);
  }
  if (store.volume) {
    if (const Status unmounted = store.volume->Unmount(); !unmounted) {
      Log(store.deviceName, std::string("flush failed: ") + Describe(unmounted.error()));
    }
    store.volume.reset();
  }
}

}  // namespace platform::storage
