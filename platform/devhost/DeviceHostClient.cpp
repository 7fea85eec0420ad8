/*
 * Reaches this device's host over the socket in its runtime folder, with one JSON request and one
 * answer for each connection. Call connects, and when that fails and starting is allowed,
 * EnsureRunning launches the host program and polls until the socket accepts, then Call connects
 * once more. Request turns the raw answer into fields or a HostError. The typed calls build a
 * request, check the fields their answer must carry, and pass failures on; ActivateDevice and
 * DeactivateDevice turn those failures into the thread's last error. Stop asks over the socket,
 * but judges success by the host's lock file.
 */
#include "platform/devhost/DeviceHostClient.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/JsonMessages.h"
#include "platform/ipc/Connection.h"
#include "platform/process/ProgramStart.h"

namespace platform {

namespace protocol = host_protocol;

namespace {

// EnsureRunning and Stop each wait up to 10000 ms, checking every 10 ms, so about 1000 checks at
// most.
constexpr std::uint32_t kStartWaitMs = 10000;
constexpr std::uint32_t kPollMs = 10;

// True while some process holds the host's lock, i.e. a host is alive for this device.
bool HostHoldsLock(const std::filesystem::path& lockPath) {
  const UniqueFd lock(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
  // A shared lock that cannot be taken means another process holds the exclusive one; a lock file
  // that cannot be opened counts as no host.
  return lock && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0;
}

}  // namespace

std::filesystem::path DeviceHostClient::SocketPath(const Device& device) { return device.runtimeFolder() / "devhost.sock"; }
std::filesystem::path DeviceHostClient::LockPath(const Device& device) { return device.runtimeFolder() / "devhost.lock"; }

// Running means the socket accepts a connection; that connection is dropped at once.
bool DeviceHostClient::IsRunning() const { return ipc::Connection::Connect(SocketPath(device_)).ok(); }

bool DeviceHostClient::EnsureRunning() const {
  if (IsRunning()) return true;
  // The host is given the device folder as an absolute path, converted to UTF-16 for StartProgram.
  const std::u16string folder = Utf8ToUtf16(std::filesystem::absolute(device_.folder()).string());
  if (!StartProgram(u"devhost", folder)) return false;
  const std::uint32_t start = GetTickCount();
  // The unsigned subtraction keeps the elapsed time right even when the tick count wraps around
  // between readings.
  while (GetTickCount() - start < kStartWaitMs) {
    if (IsRunning()) return true;
    Sleep(kPollMs);
  }
  return false;
}

std::optional<nlohmann::json> DeviceHostClient::Call(const nlohmann::json& request, bool startIfNeeded) const {
  ipc::IpcResult<ipc::Connection> connection = ipc::Connection::Connect(SocketPath(device_));
  // Only one retry is made, after a successful start; without startIfNeeded a refused connection
  // is final.
  if (!connection && startIfNeeded && EnsureRunning()) connection = ipc::Connection::Connect(SocketPath(device_));
  if (!connection || !SendJson(*connection, request)) return std::nullopt;
  return ReceiveJson(*connection);
}

protocol::HostResult<nlohmann::json> DeviceHostClient::Request(const nlohmann::json& request,
                                                               bool startIfNeeded) const {
  return protocol::ReadAnswer(Call(request, startIfNeeded));
}

bool DeviceHostClient::Stop() const {
  // The answer is ignored and no host is started here; a host that is already gone simply leaves
  // the lock free.
  if (IsRunning()) (void)Call(protocol::Request(protocol::kStop), false);
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < kStartWaitMs) {
    // The lock, not the socket, is watched because the socket can stop answering before the host
    // process has ended and let go of the device.
    if (!HostHoldsLock(LockPath(device_))) return true;
    Sleep(kPollMs);
  }
  return false;
}

protocol::HostResult<std::uint32_t> DeviceHostClient::Activate(std::u16string_view driverKeyPath) const {
  protocol::HostResult<nlohmann::json> answer =
      Request(protocol::Request(protocol::kActivateDevice, {{"key", Utf16ToUtf8(driverKeyPath)}}));
  if (!answer) return answer.error();
  const auto handle = answer->find("handle");
  // Handle 0 is refused because ActivateDevice uses 0 to mean failure, and values above UINT32_MAX
  // are refused so the uint32 read below cannot truncate.
  if (handle == answer->end() || !handle->is_number_unsigned() || handle->get<std::uint64_t>() == 0 ||
      handle->get<std::uint64_t>() > UINT32_MAX) {
    return protocol::HostError{"the device host answered no device handle", ERROR_INVALID_PARAMETER};
  }
  return handle->get<std::uint32_t>();
}

protocol::HostResult<void> DeviceHostClient::Deactivate(std::uint32_t handle) const {
  protocol::HostResult<nlohmann::json> answer =
      Request(protocol::Request(protocol::kDeactivateDevice, {{"handle", handle}}));
  if (!answer) return answer.error();
  return {};
}

protocol::HostResult<std::u16string> DeviceHostClient::AttachStoreImage(std::u16string_view name) const {
  protocol::HostResult<nlohmann::json> answer =
      Request(protocol::Request(protocol::kAttachStoreImage, {{"name", Utf16ToUtf8(name)}}));
  if (!answer) return answer.error();
  const auto device = answer->find("device");
  if (device == answer->end() || !device->is_string()) {
    return protocol::HostError{"the device host answered no device name", ERROR_INVALID_PARAMETER};
  }
  return Utf8ToUtf16(device->get<std::string>());
}

protocol::HostResult<void> DeviceHostClient::DetachStoreImage(std::u16string_view name) const {
  protocol::HostResult<nlohmann::json> answer =
      Request(protocol::Request(protocol::kDetachStoreImage, {{"name", Utf16ToUtf8(name)}}));
  if (!answer) return answer.error();
  return {};
}

std::uint32_t DeviceHostClient::ActivateDevice(std::u16string_view driverKeyPath) const {
  const protocol::HostResult<std::uint32_t> handle = Activate(driverKeyPath);
  if (!handle) {
    // Failure is 0 here, with the host's code as the thread's last error.
    SetLastError(handle.error().lastError);
    return 0;
  }
  return *handle;
}

bool DeviceHostClient::DeactivateDevice(std::uint32_t handle) const {
  const protocol::HostResult<void> done = Deactivate(handle);
  if (!done) SetLastError(done.error().lastError);
  return done.ok();
}

}  // namespace platform
