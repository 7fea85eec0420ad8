// Unix stream sockets between the programs of one device, carrying JSON messages framed by a
// 4-byte little-endian length. Only the same user may connect: the socket lives in the device's
// private runtime folder, and every accepted peer's credentials are checked again.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace platform {

class LocalSocket {
 public:
  LocalSocket() = default;
  explicit LocalSocket(int fd) : fd_(fd) {}
  LocalSocket(LocalSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LocalSocket& operator=(LocalSocket&& other) noexcept;
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;
  ~LocalSocket();

  // A listening socket at `path`, replacing a stale socket file left by a dead listener.
  static std::optional<LocalSocket> Listen(const std::filesystem::path& path);
  static std::optional<LocalSocket> Connect(const std::filesystem::path& path);

  // The next connection whose peer runs as this user; nothing once the socket is shut down.
  std::optional<LocalSocket> Accept() const;
  // Wakes a thread blocked in Accept or Receive.
  void Shutdown() const;

  bool Send(const nlohmann::json& message) const;
  // Nothing when the peer closed, the frame is malformed or larger than the limit.
  std::optional<nlohmann::json> Receive() const;

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

}  // namespace platform
