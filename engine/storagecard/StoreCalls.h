// The storage manager's store and partition calls as the card engine sees them: the calls of
// platform::StorageClient, one for one, with its handles, records and last error. The product
// reaches the device host's storage manager through ClientStoreCalls; tests stand in their own.
//
// Thread safety: as the implementation's; ClientStoreCalls is as safe as its client.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/devhost/StorageApi.h"

namespace engine {

using platform::StorageHandle;

// 0 and kInvalidStorageHandle both mean "no handle" to the storage manager's callers.
inline bool IsStorageHandle(StorageHandle handle) { return handle != 0 && handle != platform::kInvalidStorageHandle; }

class StoreCalls {
 public:
  virtual ~StoreCalls() = default;

  virtual StorageHandle FindFirstStore(platform::STOREINFO* info) = 0;
  virtual bool FindNextStore(StorageHandle search, platform::STOREINFO* info) = 0;
  virtual bool FindCloseStore(StorageHandle search) = 0;
  virtual StorageHandle OpenStore(std::u16string_view deviceName) = 0;
  virtual StorageHandle FindFirstPartition(StorageHandle store, platform::PARTINFO* info) = 0;
  virtual bool FindNextPartition(StorageHandle search, platform::PARTINFO* info) = 0;
  virtual bool FindClosePartition(StorageHandle search) = 0;
  virtual StorageHandle OpenPartition(StorageHandle store, std::u16string_view partitionName) = 0;
  virtual bool GetPartitionInfo(StorageHandle partition, platform::PARTINFO* info) = 0;
  virtual bool MountPartition(StorageHandle partition) = 0;
  virtual bool DismountPartition(StorageHandle partition) = 0;
  // Closes a store or partition handle.
  virtual bool CloseHandle(StorageHandle handle) = 0;
  // DISK_IOCTL_GETINFO, DISK_IOCTL_READ and DISK_IOCTL_WRITE on a partition handle.
  virtual bool DeviceIoControl(StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                               std::uint32_t outSize) = 0;
};

// The device host's storage manager. The client must outlive this object.
class ClientStoreCalls final : public StoreCalls {
 public:
  explicit ClientStoreCalls(platform::StorageClient& client) : client_(client) {}

  StorageHandle FindFirstStore(platform::STOREINFO* info) override { return client_.FindFirstStore(info); }
  bool FindNextStore(StorageHandle search, platform::STOREINFO* info) override {
    return client_.FindNextStore(search, info);
  }
  bool FindCloseStore(StorageHandle search) override { return client_.FindCloseStore(search); }
  StorageHandle OpenStore(std::u16string_view deviceName) override { return client_.OpenStore(deviceName); }
  StorageHandle FindFirstPartition(StorageHandle store, platform::PARTINFO* info) override {
    return client_.FindFirstPartition(store, info);
  }
  bool FindNextPartition(StorageHandle search, platform::PARTINFO* info) override {
    return client_.FindNextPartition(search, info);
  }
  bool FindClosePartition(StorageHandle search) override { return client_.FindClosePartition(search); }
  StorageHandle OpenPartition(StorageHandle store, std::u16string_view partitionName) override {
    return client_.OpenPartition(store, partitionName);
  }
  bool GetPartitionInfo(StorageHandle partition, platform::PARTINFO* info) override {
    return client_.GetPartitionInfo(partition, info);
  }
  bool MountPartition(StorageHandle partition) override { return client_.MountPartition(partition); }
  bool DismountPartition(StorageHandle partition) override { return client_.DismountPartition(partition); }
  bool CloseHandle(StorageHandle handle) override { return client_.CloseHandle(handle); }
  bool DeviceIoControl(StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize) override {
    return client_.DeviceIoControl(partition, code, in, inSize, out, outSize, nullptr);
  }

 private:
  platform::StorageClient& client_;
};

// Owns one handle of a StoreCalls and closes it with the call its kind needs.
using OwnedStoreHandle = platform::BasicStorageHandle<StoreCalls>;

}  // namespace engine
