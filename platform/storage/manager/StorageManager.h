// The storage manager of the device host: a store for every disk the device manager starts.
// A blank disk is partitioned and formatted when its store profile asks for it; the disk's FAT
// volume is mounted and shown through FUSE as the folder root/<name>, where <name> is what the
// driver reports (DISK_IOCTL_GETNAME) or else the profile's "Folder".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devhost/DeviceManager.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fuse/FuseMount.h"

namespace platform::storage {

class StorageManager final : public DiskConsumer {
 public:
  StorageManager(Registry& registry, const Device& device) : registry_(registry), device_(device) {}
  ~StorageManager() override;
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  // Detaches FUSE mounts under root/ that a host which died left behind.
  void ClearStaleMounts();

  // Mounts each storage card image in stores/ (profile "SDMemory", device names DSK1:, DSK2:
  // ...) at root/<image name without ".img">; they stay until the storage manager ends.
  void MountStoreImages();

  bool AttachDisk(const DriverInstance& instance) override;
  void DetachDisk(const DriverInstance& instance) override;

 private:
  struct Store {
    std::u16string deviceName;  // DSK1:
    std::u16string profile;
    std::shared_ptr<BlockDevice> disk;
    std::shared_ptr<fat::FatVolume> volume;      // none when the profile does not mount
    std::unique_ptr<fuse::FuseMount> mount;
  };

  std::u16string ProfileNameOf(const DriverInstance& instance) const;
  std::u16string FolderNameOf(const DriverInstance& instance) const;
  // The disk's volume, partitioned and formatted first when it is blank and the profile says so.
  Result<std::shared_ptr<fat::FatVolume>> MountVolume(const std::shared_ptr<BlockDevice>& disk,
                                                      const struct StoreProfile& profile);
  // Shows the store's mounted volume as root/<folder>; false (volume unmounted) when refused.
  bool ShowAsFolder(Store& store, std::u16string_view folder);
  static void Unmount(Store& store);

  Registry& registry_;
  const Device& device_;
  std::mutex mutex_;
  std::map<std::uint32_t, Store> stores_;  // by driver instance handle; guarded by mutex_
  std::vector<Store> imageStores_;         // guarded by mutex_
};

}  // namespace platform::storage
