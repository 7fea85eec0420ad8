// The store and partition calls for the programs of a device, in the device's manner: handles,
// information records with a size field, TRUE/FALSE answers and the thread's last error. The
// storage manager of the device host serves them; the first call starts the host when none runs.
//
// Handles belong to the StorageClient that made them: they are valid on it alone, until they
// are closed or the client ends (which closes them all). Another client's handle, a closed one
// or a made-up number fails with ERROR_INVALID_HANDLE.
//
// Partition sectors are moved with DeviceIoControl and the disk requests of the driver's
// interface (DISK_IOCTL_GETINFO, DISK_IOCTL_READ, DISK_IOCTL_WRITE and their IOCTL_DISK_
// forms). Requests must name whole sectors inside the partition: anything reaching past it is
// refused with ERROR_SECTOR_NOT_FOUND and nothing moves. While the partition is mounted, reads
// see what its file system has acknowledged, and writes are refused with ERROR_ACCESS_DENIED:
// dismount it first (DismountPartition), edit, and mount it again.
//
// Thread safety: a client may be used from several threads; its calls run one at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/files/Device.h"
#include "platform/ipc/Connection.h"
#include "platform/storage/DiskRequests.h"

namespace platform {

using StorageHandle = std::uint32_t;
// What the calls that give a handle answer on failure.
inline constexpr StorageHandle kInvalidStorageHandle = 0xFFFFFFFFu;

// The partition is mounted: its volume is a folder of root/.
inline constexpr std::uint32_t PARTITION_ATTRIBUTE_MOUNTED = 0x10;
// The device's code for a partition whose boot sector describes no volume it knows.
inline constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;

// Set cbSize to sizeof(STOREINFO) before a call; any other size fails with
// ERROR_INVALID_PARAMETER. Both records are as long as the device's (240 and 296 bytes), so
// callers that size them by the device's numbers work unchanged. Names are cut to fit and
// always end with a zero character.
struct STOREINFO {
  std::uint32_t cbSize;
  char16_t szDeviceName[8];    // "DSK1:": what OpenStore takes
  char16_t szStoreName[32];    // the card's or the storage card image's name
  char16_t szProfileName[32];  // the store profile: "SDMemory" for storage cards, "QuarnelSD" for cards
  std::uint64_t snNumSectors;
  std::uint32_t dwBytesPerSector;
  std::uint32_t dwPartitionCount;
  std::uint32_t dwMountCount;
  std::uint8_t reserved[68];
};
static_assert(sizeof(STOREINFO) == 240);

struct PARTINFO {
  std::uint32_t cbSize;           // sizeof(PARTINFO), as for STOREINFO
  char16_t szPartitionName[32];   // what OpenPartition takes
  char16_t szFileSys[32];         // "FAT12", "FAT16" or "FAT32"; empty when unrecognised
  char16_t szVolumeName[32];      // the mount folder: "\Storage Card"
  std::uint64_t snNumSectors;
  std::uint32_t dwAttributes;     // PARTITION_ATTRIBUTE_MOUNTED
  std::uint8_t bPartType;         // the MBR partition type; 0 on a disk without a partition table
  std::uint8_t reserved[83];
};
static_assert(sizeof(PARTINFO) == 296);

class StorageClient {
 public:
  explicit StorageClient(const Device& device) : device_(device) {}
  StorageClient(const StorageClient&) = delete;
  StorageClient& operator=(const StorageClient&) = delete;

  // Searches: the first record and a search handle; ERROR_NO_MORE_ITEMS when there is none.
  StorageHandle FindFirstStore(STOREINFO* info);
  bool FindNextStore(StorageHandle search, STOREINFO* info);
  bool FindCloseStore(StorageHandle search);
  StorageHandle FindFirstPartition(StorageHandle store, PARTINFO* info);
  bool FindNextPartition(StorageHandle search, PARTINFO* info);
  bool FindClosePartition(StorageHandle search);

  // ERROR_FILE_NOT_FOUND when no store or partition has that name (compared without case).
  StorageHandle OpenStore(std::u16string_view deviceName);
  StorageHandle OpenPartition(StorageHandle store, std::u16string_view partitionName);
  bool GetStoreInfo(StorageHandle store, STOREINFO* info);
  bool GetPartitionInfo(StorageHandle partition, PARTINFO* info);

  // Mounting shows the volume as its folder again; a mounted partition stays as it is.
  // kErrorUnrecognizedVolume when the partition holds no FAT volume, ERROR_ALREADY_EXISTS when
  // the folder is taken.
  bool MountPartition(StorageHandle partition);
  // Unmounts (files still open lose their handles); a dismounted partition stays as it is.
  bool DismountPartition(StorageHandle partition);

  // Closes a store or partition handle (searches close with their own calls).
  bool CloseHandle(StorageHandle handle);

  // A disk request on a partition handle. `bytesReturned` is never written.
  bool DeviceIoControl(StorageHandle partition, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytesReturned);

 private:
  // The host's answer on this client's connection, made (and the host started) when needed;
  // nothing, with the last error set, when the host cannot be reached or the call failed.
  std::optional<nlohmann::json> Call(const nlohmann::json& request);
  bool CallOk(const nlohmann::json& request);
  bool GetDiskInfo(StorageHandle partition, storage::DISK_INFO& info);
  bool Transfer(StorageHandle partition, bool write, storage::SG_REQ& request);

  const Device& device_;
  std::mutex mutex_;
  std::optional<ipc::Connection> connection_;  // guarded by mutex_
};

// Owns one handle of `Calls` (a StorageClient, or anything with its closing calls) and closes it
// with the call its kind needs. 0 and kInvalidStorageHandle are no handle: neither is given out.
template <class Calls>
class BasicStorageHandle {
 public:
  enum class Kind { StoreOrPartition, StoreSearch, PartitionSearch };

  BasicStorageHandle() = default;
  BasicStorageHandle(Calls& calls, StorageHandle handle, Kind kind = Kind::StoreOrPartition)
      : calls_(&calls), handle_(handle), kind_(kind) {}
  BasicStorageHandle(BasicStorageHandle&& other) noexcept { *this = std::move(other); }
  BasicStorageHandle& operator=(BasicStorageHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      calls_ = other.calls_;
      handle_ = std::exchange(other.handle_, kInvalidStorageHandle);
      kind_ = other.kind_;
    }
    return *this;
  }
  BasicStorageHandle(const BasicStorageHandle&) = delete;
  BasicStorageHandle& operator=(const BasicStorageHandle&) = delete;
  ~BasicStorageHandle() { Reset(); }

  bool isValid() const { return handle_ != 0 && handle_ != kInvalidStorageHandle; }
  StorageHandle get() const { return handle_; }
  // Closes the handle held, if any.
  void Reset() {
    if (calls_ == nullptr || !isValid()) return;
    const StorageHandle handle = std::exchange(handle_, kInvalidStorageHandle);
    switch (kind_) {
      case Kind::StoreOrPartition:
        calls_->CloseHandle(handle);
        break;
      case Kind::StoreSearch:
        calls_->FindCloseStore(handle);
        break;
      case Kind::PartitionSearch:
        calls_->FindClosePartition(handle);
        break;
    }
  }

 private:
  Calls* calls_ = nullptr;
  StorageHandle handle_ = kInvalidStorageHandle;
  Kind kind_ = Kind::StoreOrPartition;
};

using UniqueStorageHandle = BasicStorageHandle<StorageClient>;

}  // namespace platform
