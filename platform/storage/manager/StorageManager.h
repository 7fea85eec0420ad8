// The storage manager of the device host: a store for every disk the device manager starts and
// for every storage card image in stores/. A blank disk is partitioned and formatted when its
// store profile asks for it; the disk's FAT volume is mounted and shown through FUSE as the
// folder root/<name>, where <name> is what the driver reports (DISK_IOCTL_GETNAME) or else the
// profile's "Folder". Other programs reach the stores through the store calls of the host.
//
// Storage card images come and go while the host runs (AttachStoreImage, DetachStoreImage).
// Their callers keep activations out meanwhile (the device host runs them under the device
// manager's lock), so that every card's disk is here to be checked and no device name is being
// handed out. Lock order: imagesMutex_, then mutex_.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/files/Device.h"
#include "platform/registry/Registry.h"
#include "platform/storage/manager/DiskConsumer.h"
#include "platform/storage/manager/Store.h"
#include "platform/storage/manager/StoreProfile.h"

namespace platform::storage {

// The device's code for a resource still in use.
inline constexpr std::uint32_t kErrorBusy = 170;

// Why a storage card image was not attached or detached: the device's error code, and what the
// user is told.
struct StoreImageRefusal {
  std::uint32_t code;
  std::string text;
};

template <typename T>
using StoreImageResult = platform::Result<T, StoreImageRefusal>;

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
  // storage manager ends or they are detached.
  void MountStoreImages();

  // Makes a store of stores/<name>.img (the name compared without regard to case), put there
  // while the host runs, under the lowest DSKn: no store has, and mounts it at root/<name>.
  // Answers the device name; an image attached already answers its own. Refused, with nothing
  // kept: no such image (ERROR_FILE_NOT_FOUND), an image that cannot be opened, or one whose
  // volume cannot be shown (none found: kErrorUnrecognizedVolume; its folder taken:
  // ERROR_ALREADY_EXISTS).
  StoreImageResult<std::u16string> AttachStoreImage(std::u16string_view name);
  // Dismounts the image's volume (everything acknowledged reaches the image first) and drops
  // its store; handles other programs hold on it answer that it is gone, and its device name is
  // free again. The other stores keep theirs. Refused with kErrorBusy, and nothing changed,
  // while a card whose card file lies on it runs. An image not attached is left as it is.
  StoreImageResult<void> DetachStoreImage(std::u16string_view name);

  bool AttachDisk(const DriverInstance& instance) override;
  void DetachDisk(const DriverInstance& instance) override;
  // The storage card images' device names are theirs alone.
  bool ReservesDeviceName(std::u16string_view deviceName) const override;

  // The stores in the order they came: the images found at start, then cards and images as
  // they were activated and attached.
  std::vector<std::shared_ptr<Store>> Stores() const;
  // The store of that device name (compared without regard to case), or none.
  std::shared_ptr<Store> FindStore(std::u16string_view deviceName) const;

 private:
  struct Entry {
    std::uint32_t instanceHandle = 0;  // 0 for a storage card image
    std::u16string imageName;          // a storage card image's name (and folder); empty for a card
    std::u16string cardFile;           // the device path a card's driver serves; empty for an image
    std::shared_ptr<Store> store;
  };

  std::u16string ProfileNameOf(const DriverInstance& instance) const;
  std::u16string FolderNameOf(const DriverInstance& instance) const;
  // A store of the image, its volume located (and prepared as the profile says); not mounted.
  StoreImageResult<std::shared_ptr<Store>> OpenImageStore(const std::filesystem::path& image,
                                                          const std::u16string& deviceName,
                                                          const StoreProfile& profile) const;
  // Requires mutex_ held.
  std::u16string FreeImageDeviceNameLocked() const;

  Registry& registry_;
  const Device& device_;
  std::mutex imagesMutex_;  // one image attach or detach at a time
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // guarded by mutex_
};

}  // namespace platform::storage
