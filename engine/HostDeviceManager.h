// The device manager of the device host, as the card engine reaches it.
#pragma once

#include <string>

#include "engine/DeviceManager.h"
#include "platform/devhost/DeviceHostClient.h"

namespace engine {

class HostDeviceManager : public DeviceManager {
 public:
  explicit HostDeviceManager(const platform::Device& device) : client_(device) {}
  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) override { return client_.ActivateDevice(driverKeyPath); }
  bool DeactivateDevice(std::uint32_t handle) override { return client_.DeactivateDevice(handle); }
  void EnsureRunning() override { (void)client_.EnsureRunning(); }

 private:
  platform::DeviceHostClient client_;
};

// The folder of the running program as the device names it, with its final backslash: the
// folder that holds the driver ("cryptdisk.Dll") and the dismount program.
std::u16string InstallationFolder();

}  // namespace engine
