#include "platform/storage/manager/StorageManager.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/storage/DiskRequests.h"
#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/DiskGrowth.h"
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
  DebugOutput(u"StorageManager: " + deviceName + u": " + Utf8ToUtf16(what) + u"\r\n");
}

std::u16string ImageDeviceName(std::size_t index) { return u"DSK" + Utf8ToUtf16(std::to_string(index + 1)) + u":"; }

// Where the disk's FAT volume lies, partitioning and formatting a blank disk first when the
// profile says so, and growing a volume into sectors the disk has gained since it was made;
// none on a blank, foreign or unreadable disk left as it is. Only a disk never written is
// blank, so a card that once held a file system is never formatted again.
Result<std::optional<VolumeLocation>> PrepareVolume(const std::shared_ptr<BlockDevice>& disk,
                                                    const StoreProfile& profile, const std::u16string& deviceName) {
  Result<VolumeLocation> location = LocateVolume(*disk);
  if (!location) return location.error();
  if (location->layout == DiskLayout::Blank && profile.autoPart && profile.autoFormat) {
    location = PartitionWholeDisk(*disk);
    if (!location) return location.error();
    Result<std::unique_ptr<PartitionView>> partition =
        PartitionView::Create(disk, location->firstSector, location->sectorCount);
    if (!partition) return partition.error();
    fat::FormatOptions options;
    options.hiddenSectors = static_cast<std::uint32_t>(location->firstSector);
    if (const Status formatted = fat::FormatVolume(**partition, options); !formatted) return formatted.error();
  } else if (location->layout == DiskLayout::Partitioned || location->layout == DiskLayout::Superfloppy) {
    const GrowthReport report = [&deviceName](std::string_view line) { Log(deviceName, std::string(line)); };
    if (Result<VolumeLocation> grown = GrowVolumeToDisk(disk, *location, report)) {
      location = grown;
    } else {
      // Every step of the growth leaves a volume that mounts: where it stopped is read afresh.
      Log(deviceName, std::string("growing the volume failed: ") + Describe(grown.error()));
      location = LocateVolume(*disk);
      if (!location) return location.error();
    }
  } else if (location->layout == DiskLayout::Unreadable) {
    Log(deviceName, "neither a partition table that fits the disk nor a volume found: left as it is");
  }
  switch (location->layout) {
    case DiskLayout::Partitioned:
    case DiskLayout::Superfloppy:
    case DiskLayout::Recovered:
      return std::optional<VolumeLocation>(*location);
    case DiskLayout::Blank:
    case DiskLayout::Foreign:
    case DiskLayout::Unreadable:
      break;
  }
  return std::optional<VolumeLocation>();
}

}  // namespace

StorageManager::~StorageManager() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  for (Entry& entry : entries) entry.store->Close();
}

void StorageManager::ClearStaleMounts() {
  if (const int cleared = fuse::ClearStaleMounts(device_.root()); cleared > 0) {
    DebugOutput(u"StorageManager: detached " + Utf8ToUtf16(std::to_string(cleared)) + u" stale mount(s)\r\n");
  }
}

std::u16string StorageManager::ProfileNameOf(const DriverInstance& instance) const {
  STORAGEDEVICEINFO info{};
  info.cbSize = sizeof(info);
  if (instance.IOControl(IOCTL_DISK_DEVICE_INFO, &info, sizeof(info), nullptr, 0, nullptr) == 0) {
    return kDefaultProfile;
  }
  std::u16string name = UpToZero(info.szProfile, std::size(info.szProfile));
  return name.empty() ? std::u16string(kDefaultProfile) : name;
}

std::u16string StorageManager::FolderNameOf(const DriverInstance& instance) const {
  char16_t name[260] = {};
  std::uint32_t returned = 0;
  if (instance.IOControl(DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof(name) - sizeof(char16_t), &returned) ==
      0) {
    return {};
  }
  return UpToZero(name, std::size(name));
}

bool StorageManager::AttachDisk(const DriverInstance& instance) {
  const std::u16string profileName = ProfileNameOf(instance);
  const StoreProfile profile = StoreProfile::Read(registry_, profileName);

  Result<std::unique_ptr<DriverDisk>> opened = DriverDisk::Open(instance);
  if (!opened) {
    Log(instance.deviceName, "no disk geometry");
    return false;
  }
  const std::shared_ptr<BlockDevice> disk = std::move(*opened);
  Result<std::optional<VolumeLocation>> location = PrepareVolume(disk, profile, instance.deviceName);
  if (!location) {
    Log(instance.deviceName, std::string("no volume: ") + Describe(location.error()));
    return false;
  }
  std::u16string folder = FolderNameOf(instance);
  if (folder.empty()) folder = profile.folder;
  auto store = std::make_shared<Store>(instance.deviceName, folder, profileName, folder, disk, *location, device_.root());
  if (profile.autoMount && store->MountDefaultPartition() != ERROR_SUCCESS) return false;

  std::lock_guard lock(mutex_);
  entries_.push_back({instance.handle, std::move(store)});
  return true;
}

void StorageManager::DetachDisk(const DriverInstance& instance) {
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.instanceHandle == instance.handle; });
    if (found == entries_.end()) return;
    store = std::move(found->store);
    entries_.erase(found);
  }
  // Handles that other programs hold on it now answer that it is gone.
  store->Close();
}

void StorageManager::MountStoreImages() {
  std::error_code error;
  std::vector<std::filesystem::path> images;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(device_.stores(), error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".img") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  const StoreProfile profile = StoreProfile::Read(registry_, u"SDMemory");
  for (std::size_t index = 0; index < images.size(); ++index) {
    const std::filesystem::path& image = images[index];
    const std::u16string deviceName = ImageDeviceName(index);
    Result<std::unique_ptr<ImageFileDevice>> opened = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
    if (!opened) {
      Log(deviceName, image.string() + ": " + Describe(opened.error()));
      continue;
    }
    const std::shared_ptr<BlockDevice> disk = std::move(*opened);
    Result<std::optional<VolumeLocation>> location = PrepareVolume(disk, profile, deviceName);
    if (!location) {
      Log(deviceName, image.string() + ": no volume: " + Describe(location.error()));
      continue;
    }
    const std::u16string name = Utf8ToUtf16(image.stem().string());
    auto store = std::make_shared<Store>(deviceName, name, profile.name, name, disk, *location, device_.root());
    // A store whose volume cannot be shown stays listed, so programs can still reach it.
    if (profile.autoMount) (void)store->MountDefaultPartition();
    std::lock_guard lock(mutex_);
    entries_.push_back({0, std::move(store)});
  }
}

bool StorageManager::ReservesDeviceName(std::u16string_view deviceName) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.instanceHandle == 0 && EqualsNoCase(entry.store->deviceName(), deviceName);
  });
}

std::vector<std::shared_ptr<Store>> StorageManager::Stores() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Store>> stores;
  for (const Entry& entry : entries_) stores.push_back(entry.store);
  return stores;
}

std::shared_ptr<Store> StorageManager::FindStore(std::u16string_view deviceName) const {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (EqualsNoCase(entry.store->deviceName(), deviceName)) return entry.store;
  }
  return nullptr;
}

}  // namespace platform::storage
