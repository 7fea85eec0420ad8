// How the programs of a device reach its device host: one request, one answer, over the host's
// socket in the device's runtime folder (platform/devhost/HostProtocol.h). The first call that
// needs the host starts it. Only a host that runs as this user is talked to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/devhost/HostProtocol.h"
#include "platform/files/Device.h"

namespace platform {

class DeviceHostClient {
 public:
  explicit DeviceHostClient(const Device& device) : device_(device) {}

  static std::filesystem::path SocketPath(const Device& device);
  static std::filesystem::path LockPath(const Device& device);

  // The host's answer as it came, or nothing when no host could be reached (or started, with
  // startIfNeeded).
  std::optional<nlohmann::json> Call(const nlohmann::json& request, bool startIfNeeded = true) const;
  // The same, read: the answer's fields, or why the call failed, in the host's words.
  host_protocol::HostResult<nlohmann::json> Request(const nlohmann::json& request, bool startIfNeeded = true) const;

  bool IsRunning() const;
  // Starts the host when none runs; true once it answers.
  bool EnsureRunning() const;
  // Asks the host to stop and waits until it has let go of the device; true when none runs then.
  bool Stop() const;

  // The device manager's calls: the new instance's handle, or why there is none.
  host_protocol::HostResult<std::uint32_t> Activate(std::u16string_view driverKeyPath) const;
  host_protocol::HostResult<void> Deactivate(std::uint32_t handle) const;
  // The same in the device's manner: 0 or false with the host's error code as the thread's
  // last error.
  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) const;
  bool DeactivateDevice(std::uint32_t handle) const;

  // The storage manager's images (platform/storage/manager/StorageManager.h): attaching
  // stores/<name>.img answers its device name ("DSK2:"); detaching is refused while a card on it
  // runs. Both start the host when none runs, which attaches every image as it starts.
  host_protocol::HostResult<std::u16string> AttachStoreImage(std::u16string_view name) const;
  host_protocol::HostResult<void> DetachStoreImage(std::u16string_view name) const;

 private:
  const Device& device_;
};

}  // namespace platform
