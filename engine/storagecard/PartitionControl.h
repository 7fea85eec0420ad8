// One partition as its disk requests reach it: DISK_IOCTL_GETINFO (a DISK_INFO record as input
// and output), DISK_IOCTL_READ and DISK_IOCTL_WRITE (an SG_REQ with one buffer as input, no
// output), answered as the device's DeviceIoControl answers them: true, or false with the
// thread's last error set. The product sends them to a storage card's partition through the
// store calls; tests answer them from a disk image.
#pragma once

#include <cstdint>

#include "engine/storagecard/StoreCalls.h"

namespace engine {

class PartitionControl {
 public:
  virtual ~PartitionControl() = default;
  virtual bool DeviceIoControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                               std::uint32_t outSize) = 0;
};

// A partition handle of the store calls; both must outlive this object.
class StorePartitionControl final : public PartitionControl {
 public:
  StorePartitionControl(StoreCalls& calls, StorageHandle partition) : calls_(calls), partition_(partition) {}
  bool DeviceIoControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out, std::uint32_t outSize) override {
    return calls_.DeviceIoControl(partition_, code, in, inSize, out, outSize);
  }

 private:
  StoreCalls& calls_;
  const StorageHandle partition_;
};

}  // namespace engine
