// How the programs of a device reach its device host: one request, one answer, over the host's
// socket in the device's runtime folder. The first call that needs the host starts it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/files/Device.h"

namespace platform {

class DeviceHostClient {
 public:
  explicit DeviceHostClient(const Device& device) : device_(device) {}

  static std::filesystem::path SocketPath(const Device& device);
  static std::filesystem::path LockPath(const Device& device);

  // The host's answer, or nothing when no host could be reached (or started, with startIfNeeded).
  std::optional<nlohmann::json> Call(const nlohmann::json& request, bool startIfNeeded = true) const;

  bool IsRunning() const;
  // Starts the host when none runs; true once it answers.
  bool EnsureRunning() const;
  // Asks the host to stop and waits until it has let go of the device; true when none runs then.
  bool Stop() const;

  // The device manager's calls.
  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) const;
  bool DeactivateDevice(std::uint32_t handle) const;

 private:
  const Device& device_;
};

}  // namespace platform
