// The device manager as the card engine sees it: activate a driver key, deactivate a handle.
// The real one lives in the device host; tests stand in their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

class DeviceManager {
 public:
  virtual ~DeviceManager() = default;
  // ActivateDevice: the new device handle, 0 on failure. May block for as long as the driver
  // and the storage manager take.
  virtual std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) = 0;
  // DeactivateDevice: false when the handle names no instance.
  virtual bool DeactivateDevice(std::uint32_t handle) = 0;
  // The active keys tell what runs only while the device manager lives: one that died left its
  // keys behind, and the next one clears them (and its dead mounts) as it starts. Called before
  // the active keys are read, so that a query after a crash finds the truth.
  virtual void EnsureRunning() {}
};

}  // namespace engine
