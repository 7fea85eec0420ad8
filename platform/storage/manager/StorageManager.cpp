/*
 * Keeps an entry for each store, whether a started driver's disk or a storage card image, in
 * entries_ under mutex_. Every store is built the same way: a block device (DriverDisk or
 * ImageFileDevice), then PrepareVolume to find or make its FAT volume, then a Store placed under
 * the device's root. Cards come and go through AttachDisk and DetachDisk and are keyed by instance
 * handle. Images are found by MountStoreImages at start and come and go later through
 * AttachStoreImage and DetachStoreImage, which take imagesMutex_ before mutex_.
 */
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
  // Stops at the first zero or at the end of the buffer, whichever comes first, so a buffer filled
  // without a terminator still yields a bounded name.
  return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

void Log(const std::u16string& deviceName, const std::string& what) {
  DebugOutput(u"StorageManager: " + deviceName + u": " + Utf8ToUtf16(what) + u"\r\n");
}

// Index 0 gives "DSK1:", index 1 gives "DSK2:".
std::u16string ImageDeviceName(std::size_t index) { return u"DSK" + Utf8ToUtf16(std::to_string(index + 1)) + u":"; }

constexpr char16_t kImageProfile[] = u"SDMemory";

// The storage card images in stores/, in name order.
std::vector<std::filesystem::path> ImagesIn(const std::filesystem::path& stores) {
  std::error_code error;
  std::vector<std::filesystem::path> images;
  // With the error_code overload, a missing or unreadable stores/ yields no images instead of
  // throwing.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(stores, error)) {
    if (entry.is_regular_file(error) && entry.path().extension() == ".img") images.push_back(entry.path());
  }
  // All the paths share one folder, so path order is name order.
  std::sort(images.begin(), images.end());
  return images;
}

std::u16string ImageNameOf(const std::filesystem::path& image) { return Utf8ToUtf16(image.stem().string()); }

// True when the device path lies in the root folder of that name. Device paths carry no "." or
// ".." and compare without regard to case, so the first component says where the file is.
bool LiesInRootFolder(std::u16string_view devicePath, std::u16string_view folder) {
  // Leading backslashes are skipped: for \Storage Card\Velnor\Data\Photos.nbl the component starts
  // at 1 and ends at the backslash at 13, giving "Storage Card".
  const std::size_t start = devicePath.find_first_not_of(u'\\');
  if (start == std::u16string_view::npos) return false;
  const std::size_t end = devicePath.find(u'\\', start);
  // With no further backslash the count is npos, so the rest of the path is the component.
  return EqualsNoCase(devicePath.substr(start, end == std::u16string_view::npos ? end : end - start), folder);
}

std::string WhyNotMounted(std::uint32_t error, const std::u16string& imageName) {
  const std::string name = Utf16ToUtf8(imageName);
  switch (error) {
    case kErrorUnrecognizedVolume:
      return "no FAT volume found on " + name + ".img";
    case ERROR_ALREADY_EXISTS:
      return "the folder " + name + " in the device's root is taken";
    default:
      return "the volume of " + name + ".img could not be mounted";
  }
}

std::uint32_t OpenErrorOf(StorageError error) {
  switch (error) {
    case StorageError::NotFound:
      return ERROR_FILE_NOT_FOUND;
    case StorageError::AccessDenied:
    // Both kinds of refused access map to one device code; every other failure reads as a read
    // fault.
    case StorageError::ReadOnly:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_READ_FAULT;
  }
}

// Where the disk's FAT volume lies, partitioning and formatting a blank disk first when the
// profile says so, and growing a volume into sectors the disk has gained since it was made;
// none on a blank, foreign or unreadable disk left as it is. Only a disk never written is
// blank, so a card that once held a file system is never formatted again.
Result<std::optional<VolumeLocation>> PrepareVolume(const std::shared_ptr<BlockDevice>& disk,
                                                    const StoreProfile& profile, const std::u16string& deviceName) {
  Result<VolumeLocation> location = LocateVolume(*disk);
  if (!location) return location.error();
  // A blank disk is partitioned only when the profile allows both partitioning and formatting, so
  // a profile that allows just one leaves the disk blank and without a volume.
  if (location->layout == DiskLayout::Blank && profile.autoPart && profile.autoFormat) {
    location = PartitionWholeDisk(*disk);
    if (!location) return location.error();
    Result<std::unique_ptr<PartitionView>> partition =
        PartitionView::Create(disk, location->firstSector, location->sectorCount);
    if (!partition) return partition.error();
    fat::FormatOptions options;
    // The volume's hidden-sector count is the partition's first sector on the disk.
    options.hiddenSectors = static_cast<std::uint32_t>(location->firstSector);
    if (const Status formatted = fat::FormatVolume(**partition, options); !formatted) return formatted.error();
  } else if (location->layout == DiskLayout::Partitioned || location->layout == DiskLayout::Superfloppy) {
    // Growth steps report through the log under this device's name.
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
  // Recovered yields a volume, like a partitioned or superfloppy layout. A blank disk the profile
  // left alone, a foreign disk or an unreadable one yields none, which is not an error: callers
  // still make a store, with no volume.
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

// Entries are taken out under the lock and closed only after it is released, so no store's Close
// runs with mutex_ held.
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
  // A driver that refuses the request, or names no profile, gets kDefaultProfile.
  if (instance.IOControl(IOCTL_DISK_DEVICE_INFO, &info, sizeof(info), nullptr, 0, nullptr) == 0) {
    return kDefaultProfile;
  }
  std::u16string name = UpToZero(info.szProfile, std::size(info.szProfile));
  return name.empty() ? std::u16string(kDefaultProfile) : name;
}

std::u16string StorageManager::FolderNameOf(const DriverInstance& instance) const {
  char16_t name[260] = {};
  std::uint32_t returned = 0;
  // The buffer offered is one character short, so the last character stays zero and UpToZero finds
  // an end; a refusal answers an empty name, which AttachDisk replaces with the profile's folder.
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
  // A failed mount fails the activation, and the store is dropped without being listed; with
  // autoMount off, the store is listed unmounted.
  if (profile.autoMount && store->MountDefaultPartition() != ERROR_SUCCESS) return false;

  std::lock_guard lock(mutex_);
  // The card file is kept so DetachStoreImage can tell whether this card lies on an image;
  // imageName stays empty for a card.
  entries_.push_back({instance.handle, {}, instance.filePath, std::move(store)});
  return true;
}

void StorageManager::DetachDisk(const DriverInstance& instance) {
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.instanceHandle == instance.handle; });
    // A handle never attached, or already detached, changes nothing.
    if (found == entries_.end()) return;
    store = std::move(found->store);
    entries_.erase(found);
  }
  // Handles that other programs hold on it now answer that it is gone.
  store->Close();
}

StoreImageResult<std::shared_ptr<Store>> StorageManager::OpenImageStore(const std::filesystem::path& image,
                                                                        const std::u16string& deviceName,
                                                                        const StoreProfile& profile) const {
  Result<std::unique_ptr<ImageFileDevice>> opened = ImageFileDevice::Open(image, ImageFileDevice::Access::ReadWrite);
  if (!opened) {
    Log(deviceName, image.string() + ": " + Describe(opened.error()));
    // The refusal's code follows the open error; its text names the image for the user.
    return StoreImageRefusal{OpenErrorOf(opened.error()),
                             "the image " + image.string() + " cannot be opened: " + Describe(opened.error())};
  }
  const std::shared_ptr<BlockDevice> disk = std::move(*opened);
  Result<std::optional<VolumeLocation>> location = PrepareVolume(disk, profile, deviceName);
  if (!location) {
    Log(deviceName, image.string() + ": no volume: " + Describe(location.error()));
    return StoreImageRefusal{ERROR_READ_FAULT, "the image " + image.string() + " cannot be read: " + Describe(location.error())};
  }
  const std::u16string name = ImageNameOf(image);
  return std::make_shared<Store>(deviceName, name, profile.name, name, disk, *location, device_.root());
}

void StorageManager::MountStoreImages() {
  const std::vector<std::filesystem::path> images = ImagesIn(device_.stores());
  const StoreProfile profile = StoreProfile::Read(registry_, kImageProfile);
  // imagesMutex_ is held across the loop, so no attach or detach interleaves; mutex_ is taken only
  // for each insertion.
  std::lock_guard imagesLock(imagesMutex_);
  // Device names follow the index in the sorted list, so an image that fails to open leaves its
  // DSKn unused: of a, b and c with b failing, a gets DSK1: and c gets DSK3:.
  for (std::size_t index = 0; index < images.size(); ++index) {
    StoreImageResult<std::shared_ptr<Store>> store = OpenImageStore(images[index], ImageDeviceName(index), profile);
    if (!store) continue;
    // A store whose volume cannot be shown stays listed, so programs can still reach it.
    if (profile.autoMount) (void)(*store)->MountDefaultPartition();
    std::lock_guard lock(mutex_);
    entries_.push_back({0, ImageNameOf(images[index]), {}, std::move(*store)});
  }
}

std::u16string StorageManager::FreeImageDeviceNameLocked() const {
  // Tries DSK1:, DSK2: and so on, and answers the first name no entry uses, cards included,
  // compared without regard to case; entries are finite, so the loop ends.
  for (std::size_t index = 0;; ++index) {
    const std::u16string name = ImageDeviceName(index);
    const bool taken = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return EqualsNoCase(entry.store->deviceName(), name); });
    if (!taken) return name;
  }
}

StoreImageResult<std::u16string> StorageManager::AttachStoreImage(std::u16string_view name) {
  std::lock_guard imagesLock(imagesMutex_);
  // Found by comparing names, never by making a path of one: the name comes from another program.
  std::optional<std::filesystem::path> image;
  for (const std::filesystem::path& candidate : ImagesIn(device_.stores())) {
    // Every candidate is compared, so of two images that differ only in case, the last in name
    // order wins.
    if (EqualsNoCase(ImageNameOf(candidate), name)) image = candidate;
  }
  if (!image) return StoreImageRefusal{ERROR_FILE_NOT_FOUND, "no storage card image " + Utf16ToUtf8(name) + ".img"};
  const std::u16string imageName = ImageNameOf(*image);

  std::u16string deviceName;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      // Attaching an image twice is not refused: the second call answers the device name the image
      // already has.
      if (entry.instanceHandle == 0 && EqualsNoCase(entry.imageName, imageName)) return entry.store->deviceName();
    }
    // A card mounted at that folder: its empty volume would not keep another mount out.
    for (const Entry& entry : entries_) {
      if (EqualsNoCase(entry.store->storeName(), imageName)) {
        return StoreImageRefusal{ERROR_ALREADY_EXISTS, WhyNotMounted(ERROR_ALREADY_EXISTS, imageName)};
      }
    }
    // The name is chosen before the image is opened, and mutex_ is then released; imagesMutex_,
    // still held, keeps any other image attach from taking the same name meanwhile.
    deviceName = FreeImageDeviceNameLocked();
  }
  const StoreProfile profile = StoreProfile::Read(registry_, kImageProfile);
  StoreImageResult<std::shared_ptr<Store>> store = OpenImageStore(*image, deviceName, profile);
  if (!store) return store.error();
  // Unlike at start, where a store that cannot be shown stays listed, the caller is told why,
  // and nothing is kept that it would have to detach again: the store ends here with its disk.
  if (const std::uint32_t mounted = (*store)->MountDefaultPartition(); mounted != ERROR_SUCCESS) {
    // The refusal carries MountDefaultPartition's own code, which WhyNotMounted turns into text.
    return StoreImageRefusal{mounted, WhyNotMounted(mounted, imageName)};
  }
  Log(deviceName, "attached " + image->string());
  std::lock_guard lock(mutex_);
  entries_.push_back({0, imageName, {}, std::move(*store)});
  return deviceName;
}

StoreImageResult<void> StorageManager::DetachStoreImage(std::u16string_view name) {
  std::lock_guard imagesLock(imagesMutex_);
  std::shared_ptr<Store> store;
  std::u16string imageName;
  {
    std::lock_guard lock(mutex_);
    const auto image = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return entry.instanceHandle == 0 && EqualsNoCase(entry.imageName, name);
    });
    // Detaching an image that is not attached is not a refusal.
    if (image == entries_.end()) return {};
    // A card's driver maps its card file: the volume under it must stay until the card ends.
    for (const Entry& entry : entries_) {
      // The card file's first component is compared with the image's name, which is its folder in
      // the device's root.
      if (entry.instanceHandle != 0 && LiesInRootFolder(entry.cardFile, image->imageName)) {
        return StoreImageRefusal{kErrorBusy, "the card " + Utf16ToUtf8(entry.store->storeName()) +
                                                 " on it is mounted (" + Utf16ToUtf8(entry.cardFile) +
                                                 "); dismount it first"};
      }
    }
    store = std::move(image->store);
    imageName = image->imageName;
    entries_.erase(image);
  }
  // Handles that other programs hold on it now answer that it is gone.
  store->Close();
  // store is still held here, so its device name can be read after Close.
  Log(store->deviceName(), "detached " + Utf16ToUtf8(imageName));
  return {};
}

bool StorageManager::ReservesDeviceName(std::u16string_view deviceName) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    // Only images count; a card's device name is not reserved.
    return entry.instanceHandle == 0 && EqualsNoCase(entry.store->deviceName(), deviceName);
  });
}

std::vector<std::shared_ptr<Store>> StorageManager::Stores() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Store>> stores;
  // The copied pointers keep the stores alive for the caller even if they are detached meanwhile.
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
