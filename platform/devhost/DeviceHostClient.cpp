#include "platform/devhost/DeviceHostClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/Clock.h"
#include "platform/core/Text.h"
#include "platform/devhost/LocalSocket.h"
#include "platform/process/ProgramStart.h"

namespace platform {
namespace {

constexpr std::uint32_t kStartWaitMs = 10000;
constexpr std::uint32_t kPollMs = 10;

// True while some process holds the host's lock, i.e. a host is alive for this device.
bool HostHoldsLock(const std::filesystem::path& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace

std::filesystem::path DeviceHostClient::SocketPath(const Device& device) { return device.runtimeFolder() / "devhost.sock"; }
std::filesystem::path DeviceHostClient::LockPath(const Device& device) { return device.runtimeFolder() / "devhost.lock"; }

bool DeviceHostClient::IsRunning() const { return LocalSocket::Connect(SocketPath(device_)).has_value(); }

bool DeviceHostClient::EnsureRunning() const {
  if (IsRunning()) return true;
  const std::u16string folder = Utf8ToUtf16(std::filesystem::absolute(device_.folder()).string());
  if (!StartProgram(u"devhost", folder)) return false;
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < kStartWaitMs) {
    if (IsRunning()) return true;
    Sleep(kPollMs);
  }
  return false;
}

std::optional<nlohmann::json> DeviceHostClient::Call(const nlohmann::json& request, bool startIfNeeded) const {
  std::optional<LocalSocket> socket = LocalSocket::Connect(SocketPath(device_));
  if (!socket && startIfNeeded && EnsureRunning()) socket = LocalSocket::Connect(SocketPath(device_));
  if (!socket || !socket->Send(request)) return std::nullopt;
  return socket->Receive();
}

bool DeviceHostClient::Stop() const {
  if (IsRunning()) Call({{"call", "Stop"}}, false);
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < kStartWaitMs) {
    if (!HostHoldsLock(LockPath(device_))) return true;
    Sleep(kPollMs);
  }
  return false;
}

std::uint32_t DeviceHostClient::ActivateDevice(std::u16string_view driverKeyPath) const {
  const std::optional<nlohmann::json> answer = Call({{"call", "ActivateDevice"}, {"key", Utf16ToUtf8(driverKeyPath)}});
  if (!answer || !answer->contains("handle") || !(*answer)["handle"].is_number_unsigned()) return 0;
  return (*answer)["handle"].get<std::uint32_t>();
}

bool DeviceHostClient::DeactivateDevice(std::uint32_t handle) const {
  const std::optional<nlohmann::json> answer = Call({{"call", "DeactivateDevice"}, {"handle", handle}});
  return answer && answer->value("ok", false);
}

}  // namespace platform
