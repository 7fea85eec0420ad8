// The device manager inside the device host: ActivateDevice and DeactivateDevice. It loads the
// library a driver key names, starts one driver instance with its own active key under
// HKEY_LOCAL_MACHINE\Drivers\Active, and hands the new disk to the storage manager.
//
// Lock order: the device manager's lock, then the consumer's own (AttachDisk and DetachDisk run
// under the first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devhost/StreamDriver.h"
#include "platform/registry/Registry.h"
#include "platform/storage/manager/DiskConsumer.h"

namespace platform {

class DeviceManager {
 public:
  DeviceManager(Registry& registry, DiskConsumer* consumer);
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Active keys left by a host that died describe nothing that runs now, and the one-activation
  // values of driver keys (a card's key among them) serve no activation any more.
  void ClearStaleActiveKeys();

  // The new instance's handle, or 0. Once the driver has started (or failed to), the driver
  // key's one-activation values are deleted, whoever asked for the activation.
  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath);
  bool DeactivateDevice(std::uint32_t handle);
  // Ends every instance, newest first; for a clean stop.
  void DeactivateAll();

  std::vector<DriverInstance> Instances() const;

  // Runs `action` while no activation or deactivation runs: every running instance's disk is
  // with the consumer, and no device name is being handed out. For the consumer's changes that
  // must see all of them (storage card images attached and detached while the host runs).
  template <typename Action>
  auto WhileNoneStarts(Action&& action) {
    std::lock_guard lock(mutex_);
    return action();
  }

 private:
  StreamDriver* LoadDriver(const std::filesystem::path& library, const std::string& prefix);
  std::u16string FreeDeviceName(std::u16string_view prefix) const;

  // An instance and the library it runs from, which ends it.
  struct RunningInstance {
    DriverInstance disk;
    StreamDriver* driver = nullptr;
  };

  Registry& registry_;
  DiskConsumer* const consumer_;
  // Activations and deactivations run one at a time, as the device's device manager does.
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::unique_ptr<StreamDriver>> drivers_;  // guarded by mutex_
  std::map<std::uint32_t, RunningInstance> instances_;                    // guarded by mutex_
  std::uint32_t nextHandle_ = 1;                                         // guarded by mutex_
};

}  // namespace platform
