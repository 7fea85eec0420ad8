// A running driver instance's disk as the device manager hands it over, and the consumer that
// takes it (the storage manager). The device manager sits above storage and fills these in;
// storage sends the disk requests through them and never sees how the driver was loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A driver library's IOControl entry point.
using DiskIOControlFunction = int (*)(std::uintptr_t context, std::uint32_t code, void* in, std::uint32_t inSize,
                                      void* out, std::uint32_t outSize, std::uint32_t* bytesReturned);

// One live driver instance.
struct DriverInstance {
  std::uint32_t handle = 0;
  std::u16string activeKeyPath;  // Drivers\Active\NN
  std::u16string driverKeyPath;
  std::u16string deviceName;     // DSK1:
  // The file the driver serves (the driver key's FilePath as the driver started): a device
  // path such as \Storage Card\Velnor\Data\Photos.nbl; empty when the key names none.
  std::u16string filePath;
  std::uintptr_t context = 0;    // what Init answered
  DiskIOControlFunction ioControl = nullptr;

  // The instance's disk requests, as the storage manager sends them.
  int IOControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                std::uint32_t* bytesReturned) const {
    return ioControl(context, code, in, inSize, out, outSize, bytesReturned);
  }
};

// What becomes of a disk once its driver runs: the storage manager partitions, formats and
// mounts it. An attach that fails makes the activation fail.
class DiskConsumer {
 public:
  virtual ~DiskConsumer() = default;
  virtual bool AttachDisk(const DriverInstance& instance) = 0;
  // Unmounts; everything acknowledged reaches the driver before this returns.
  virtual void DetachDisk(const DriverInstance& instance) = 0;
  // A device name the consumer already gives a disk of its own; no instance gets it.
  virtual bool ReservesDeviceName(std::u16string_view /*deviceName*/) const { return false; }
};

}  // namespace platform
