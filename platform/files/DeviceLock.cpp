#include "platform/files/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace platform {
namespace {

// flock has no timed wait; the wait polls, starting short so an uncontended hand-over is quick.
constexpr std::chrono::milliseconds kFirstPoll{1};
constexpr std::chrono::milliseconds kLongestPoll{16};

bool IsUsableName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// true: taken; false: held by another; nothing: the lock cannot be had at all.
std::optional<bool> TryTake(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace

std::optional<DeviceLock> DeviceLock::Acquire(const Device& device, std::string_view name, std::uint32_t milliseconds) {
  if (!IsUsableName(name)) return std::nullopt;
  UniqueFd fd;
  try {
    const std::filesystem::path file = device.runtimeFolder() / (std::string(name) + ".lock");
    // Close-on-exec: a program started while the lock is held (the device host, say) must not
    // carry it away and keep it.
    fd.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!fd) return std::nullopt;
  DeviceLock lock(std::move(fd));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::chrono::milliseconds poll = kFirstPoll;
  for (;;) {
    const std::optional<bool> taken = TryTake(lock.fd_.get());
    if (!taken) return std::nullopt;
    if (*taken) return lock;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll, deadline - now));
    poll = std::min(poll * 2, kLongestPoll);
  }
}

}  // namespace platform
