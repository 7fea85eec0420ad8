#include "platform/devhost/DeviceHost.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/JsonArguments.h"

namespace platform {

DeviceHost::DeviceHost(const Device& device)
    : device_(device), storageManager_(ThisRegistry(), device), deviceManager_(ThisRegistry(), &storageManager_) {
  // Before the socket exists, so no client sees what a dead host left (the host lock is held).
  storageManager_.ClearStaleMounts();
  deviceManager_.ClearStaleActiveKeys();
  storageManager_.MountStoreImages();
  std::optional<LocalSocket> listener = LocalSocket::Listen(DeviceHostClient::SocketPath(device_));
  if (!listener) throw std::runtime_error("cannot listen on " + DeviceHostClient::SocketPath(device_).string());
  server_ = std::make_unique<HostServer>(std::move(*listener));
  RegisterCalls();
}

DeviceHost::~DeviceHost() { ::unlink(DeviceHostClient::SocketPath(device_).c_str()); }

void DeviceHost::RegisterCalls() {
  storageCalls_.Register(*server_);
  server_->On("ActivateDevice", [this](const nlohmann::json& request) -> nlohmann::json {
    const std::uint32_t handle = deviceManager_.ActivateDevice(Utf8ToUtf16(request.at("key").get<std::string>()));
    return {{"handle", handle}, {"error", handle == 0 ? GetLastError() : 0}};
  });
  server_->On("DeactivateDevice", [this](const nlohmann::json& request) -> nlohmann::json {
    const std::optional<std::uint32_t> handle = ExactNumber<std::uint32_t>(request, "handle");
    if (!handle) return {{"error", "bad arguments: the handle is no device handle"}};
    return {{"ok", deviceManager_.DeactivateDevice(*handle)}};
  });
  server_->On("Status", [this](const nlohmann::json&) -> nlohmann::json {
    nlohmann::json instances = nlohmann::json::array();
    for (const DriverInstance& instance : deviceManager_.Instances()) {
      instances.push_back({{"handle", instance.handle},
                           {"name", Utf16ToUtf8(instance.deviceName)},
                           {"activeKey", Utf16ToUtf8(instance.activeKeyPath)}});
    }
    return {{"pid", ::getpid()}, {"device", device_.folder().string()}, {"instances", instances}};
  });
  server_->On("Stop", [this](const nlohmann::json&) -> nlohmann::json {
    Stop();
    return {{"ok", true}};
  });
}

void DeviceHost::Run() {
  server_->Serve();
  deviceManager_.DeactivateAll();
}

void DeviceHost::Stop() { server_->Stop(); }

}  // namespace platform
