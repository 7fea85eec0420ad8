// Stands in for the device host's storage manager in the storage card tests. Stores are laid out
// by the test: a store's partitions are names alone, or one storage card image served as the
// host serves it (platform::storage::Store: its volume mounted through FUSE at root/<name>,
// sectors readable while mounted and writable only while dismounted). A store can be taken
// away at any moment; every handle on it then answers ERROR_INVALID_HANDLE.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storagecard/StoreCalls.h"
#include "platform/storage/device/BlockDevice.h"
#include "platform/storage/manager/Store.h"

namespace storagecard_test {

class FakeStorageManager final : public engine::StoreCalls {
 public:
  struct PartitionSetup {
    std::u16string name;
    std::u16string volume;  // "\Storage Card"
  };
  struct StoreSetup {
    std::u16string device;   // "DSK1:"
    std::u16string profile;  // "SDMemory"
    std::vector<PartitionSetup> partitions;
    // What the store reports as its partition count; the partitions' number when unset.
    std::optional<std::uint32_t> reportedPartitions;
    bool partitionsSearchable = true;
  };

  explicit FakeStorageManager(std::filesystem::path root) : root_(std::move(root)) {}
  ~FakeStorageManager() override;

  void AddStore(const StoreSetup& setup);
  // A storage card image as a store of profile "SDMemory", mounted at root/<name>.
  void AddImageStore(const std::u16string& device, const std::u16string& name,
                     std::shared_ptr<platform::storage::BlockDevice> disk);
  // The storage card is taken out: its volume goes, and its handles answer that it has gone.
  void TakeAway(const std::u16string& device);
  // Dismounts every image store, so that its image holds everything and can be checked.
  void DismountAll();

  // Whether the image store's partition is mounted now.
  bool IsMounted(const std::u16string& device) const;
  std::size_t openHandles() const { return handles_.size(); }
  // Every call by name, in order ("MountPartition", "DeviceIoControl" ...).
  std::vector<std::string> calls;
  // Runs before each call, with the call's name: a test takes a card away or injects faults here.
  std::function<void(const std::string&)> beforeCall;

  engine::StorageHandle FindFirstStore(platform::STOREINFO* info) override;
  bool FindNextStore(engine::StorageHandle search, platform::STOREINFO* info) override;
  bool FindCloseStore(engine::StorageHandle search) override;
  engine::StorageHandle OpenStore(std::u16string_view deviceName) override;
  engine::StorageHandle FindFirstPartition(engine::StorageHandle store, platform::PARTINFO* info) override;
  bool FindNextPartition(engine::StorageHandle search, platform::PARTINFO* info) override;
  bool FindClosePartition(engine::StorageHandle search) override;
  engine::StorageHandle OpenPartition(engine::StorageHandle store, std::u16string_view partitionName) override;
  bool GetPartitionInfo(engine::StorageHandle partition, platform::PARTINFO* info) override;
  bool MountPartition(engine::StorageHandle partition) override;
  bool DismountPartition(engine::StorageHandle partition) override;
  bool CloseHandle(engine::StorageHandle handle) override;
  bool DeviceIoControl(engine::StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize) override;

 private:
  struct FakeStore {
    StoreSetup setup;
    std::shared_ptr<platform::storage::Store> image;  // for an image store
    std::vector<bool> mounted;                       // for plain partitions
    bool gone = false;
  };
  enum class Kind { StoreSearch, PartitionSearch, Store, Partition };
  struct Handle {
    Kind kind;
    std::size_t store = 0;
    std::size_t position = 0;  // next item of a search; the partition of a partition handle
  };

  void Enter(const std::string& call);
  engine::StorageHandle Add(Handle handle);
  // The live handle of that kind, or none (ERROR_INVALID_HANDLE set).
  Handle* Find(engine::StorageHandle handle, Kind kind);
  void FillStore(std::size_t store, platform::STOREINFO& info) const;
  void FillPartition(std::size_t store, std::size_t partition, platform::PARTINFO& info) const;
  std::uint32_t PartitionCount(const FakeStore& store) const;

  const std::filesystem::path root_;
  std::vector<FakeStore> stores_;
  std::map<engine::StorageHandle, Handle> handles_;
  engine::StorageHandle lastHandle_ = 0;
};

}  // namespace storagecard_test
