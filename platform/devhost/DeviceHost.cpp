/*
 * Sets up the device host and serves its requests. The constructor clears what a previous host
 * left, mounts store images, listens on the device's socket and registers the handlers; Run then
 * serves until Stop and deactivates every driver afterwards. Each handler turns a JSON request
 * into a device or storage manager call and answers with Success, or with Failure and the error
 * code. The device manager is given the storage manager's address.
 */
#include "platform/devhost/DeviceHost.h"

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/HostProtocol.h"
#include "platform/devhost/JsonArguments.h"

namespace platform {

namespace protocol = host_protocol;

DeviceHost::DeviceHost(const Device& device)
    : device_(device), storageManager_(ThisRegistry(), device), deviceManager_(ThisRegistry(), &storageManager_) {
  // Before the socket exists, so no client sees what a dead host left (the host lock is held).
  storageManager_.ClearStaleMounts();
  deviceManager_.ClearStaleActiveKeys();
  storageManager_.MountStoreImages();
  // The socket file goes with the listener, when the server ends.
  const std::filesystem::path socketPath = DeviceHostClient::SocketPath(device_);
  ipc::IpcResult<ipc::Listener> listener = ipc::Listener::Listen(socketPath);
  if (!listener) {
    // Throwing here means no host is built, though stale state has already been cleared and images
    // mounted.
    throw std::runtime_error("cannot listen on " + socketPath.string() + ": " + ipc::Describe(listener.error()));
  }
  // The server exists only after a successful listen; RegisterCalls relies on it.
  server_ = std::make_unique<HostServer>(std::move(*listener));
  RegisterCalls();
}

DeviceHost::~DeviceHost() = default;

void DeviceHost::RegisterCalls() {
  storageCalls_.Register(*server_);
  server_->On(protocol::kActivateDevice, [this](const nlohmann::json& request) -> nlohmann::json {
    const std::string key = request.at("key").get<std::string>();
    const std::uint32_t handle = deviceManager_.ActivateDevice(Utf8ToUtf16(key));
    // Handle 0 means the activation failed. The reason is taken from the thread's last error at
    // once, before any other call can overwrite it.
    if (handle == 0) {
      const std::uint32_t error = GetLastError();
      return protocol::Failure(error, "the driver of " + key + " did not start: " + protocol::DescribeError(error));
    }
    return protocol::Success({{"handle", handle}});
  });
  server_->On(protocol::kDeactivateDevice, [this](const nlohmann::json& request) -> nlohmann::json {
    const std::optional<std::uint32_t> handle = ExactNumber<std::uint32_t>(request, "handle");
    // A handle that ExactNumber does not accept is refused without reaching the device manager.
    if (!handle) return protocol::Failure(ERROR_INVALID_PARAMETER, "bad arguments: the handle is no device handle");
    if (!deviceManager_.DeactivateDevice(*handle)) {
      return protocol::Failure(GetLastError(), "no device has the handle " + std::to_string(*handle));
    }
    return protocol::Success();
  });
  // Under the device manager's lock: the storage manager then knows every card's disk, and
  // no activation is handing out a device name meanwhile.
  server_->On(protocol::kAttachStoreImage, [this](const nlohmann::json& request) -> nlohmann::json {
    const std::u16string name = Utf8ToUtf16(request.at("name").get<std::string>());
    const storage::StoreImageResult<std::u16string> attached =
        deviceManager_.WhileNoneStarts([&] { return storageManager_.AttachStoreImage(name); });
    // The storage error's own code and text go back to the client.
    if (!attached) return protocol::Failure(attached.error().code, attached.error().text);
    return protocol::Success({{"device", Utf16ToUtf8(*attached)}});
  });
  server_->On(protocol::kDetachStoreImage, [this](const nlohmann::json& request) -> nlohmann::json {
    const std::u16string name = Utf8ToUtf16(request.at("name").get<std::string>());
    const storage::StoreImageResult<void> detached =
        deviceManager_.WhileNoneStarts([&] { return storageManager_.DetachStoreImage(name); });
    if (!detached) return protocol::Failure(detached.error().code, detached.error().text);
    return protocol::Success();
  });
  server_->On(protocol::kStatus, [this](const nlohmann::json&) -> nlohmann::json {
    nlohmann::json instances = nlohmann::json::array();
    // Lists every instance with its handle, device name and active key path.
    for (const DriverInstance& instance : deviceManager_.Instances()) {
      instances.push_back({{"handle", instance.handle},
                           {"name", Utf16ToUtf8(instance.deviceName)},
                           {"activeKey", Utf16ToUtf8(instance.activeKeyPath)}});
    }
    return protocol::Success({{"pid", ::getpid()}, {"device", device_.folder().string()}, {"instances", instances}});
  });
  server_->On(protocol::kStop, [this](const nlohmann::json&) -> nlohmann::json {
    // The stop is requested from inside a request; driver deactivation happens in Run once Serve
    // returns.
    Stop();
    return protocol::Success();
  });
}

void DeviceHost::Run() {
  server_->Serve();
  // Drivers are deactivated only after serving ends, so no request can start one meanwhile.
  deviceManager_.DeactivateAll();
}

// Also reached through the kStop request.
void DeviceHost::Stop() { server_->Stop(); }

}  // namespace platform
