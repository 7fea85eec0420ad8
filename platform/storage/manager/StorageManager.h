// The storage manager of the device host: a store for every disk the device manager starts and
// for every storage card image in stores/. A blank disk is partitioned and formatted when its
// store profile asks for it; the disk's FAT volume is mounted and shown through FUSE as the
// folder root/<name>, where <name> is what the driver reports (DISK_IOCTL_GETNAME) or else the
// profile's "Folder". Other programs reach the stores through the store calls of the host.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "platform/storage/manager/DiskConsumer.h"
#include "platform/storage/manager/Store.h"

namespace platform::storage {

class StorageManager final : public DiskConsumer {
 public:
  StorageManager(Registry& registry, const Device& device) : registry_(registry), device_(device) {}
  ~StorageManager() override;
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  // Detaches FUSE mounts under root/ that a host which died left behind.
  void ClearStaleMounts();

  // Makes a store of each storage card image in stores/ (profile "SDMemory", device names
  // DSK1:, DSK2: ...) and mounts it at root/<image name without ".img">; they stay until the
  // storage manager ends.
  void MountStoreImages();

  bool AttachDisk(const DriverInstance& instance) override;
  void DetachDisk(const DriverInstance& instance) override;
  // The storage card images' device names are theirs alone.
  bool ReservesDeviceName(std::u16string_view deviceName) const override;

  // The stores in the order they came: images first, then cards as they were activated.
  std::vector<std::shared_ptr<Store>> Stores() const;
  // The store of that device name (compared without regard to case), or none.
  std::shared_ptr<Store> FindStore(std::u16string_view deviceName) const;

 private:
  struct Entry {
    std::uint32_t instanceHandle = 0;  // 0 for a storage card image
    std::shared_ptr<Store> store;
  };

  std::u16string ProfileNameOf(const DriverInstance& instance) const;
  std::u16string FolderNameOf(const DriverInstance& instance) const;

  Registry& registry_;
  const Device& device_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // guarded by mutex_
};

}  // namespace platform::storage
