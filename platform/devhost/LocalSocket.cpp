/*
 * Wraps one Unix stream socket descriptor: Listen and Connect build the address from a path,
 * Accept hands out peer sockets, and Send and Receive move one JSON text behind a 4-byte
 * little-endian length. Both ends compare the peer's credentials with this process's effective
 * user, so Connect refuses a listener run by another user and Accept drops such peers and keeps
 * waiting. Reads and writes loop over partial transfers and EINTR; any other short result fails
 * the whole message.
 */
#include "platform/devhost/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

std::optional<sockaddr_un> AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The path needs one more byte for its zero terminator, so a path exactly as long as sun_path is
  // refused.
  if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE,
    // which would end the process by default.
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero result counts as failure too; otherwise the loop could spin without progress.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero from recv means the peer closed, even in the middle of a frame.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // SO_PEERCRED reports the credentials the peer had when the connection was made.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::geteuid();
}

}  // namespace

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
  if (this != &other) {
    // The descriptor already held is closed first so it does not leak when replaced.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LocalSocket::~LocalSocket() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<LocalSocket> LocalSocket::Listen(const std::filesystem::path& path) {
  const std::optional<sockaddr_un> address = AddressOf(path);
  if (!address) return std::nullopt;
  LocalSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.isOpen()) return std::nullopt;
  ::unlink(path.c_str());
  if (::bind(socket.fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return std::nullopt;
  ::chmod(path.c_str(), 0600);
  if (::listen(socket.fd_, 16) != 0) return std::nullopt;
  return socket;
}

std::optional<LocalSocket> LocalSocket::Connect(const std::filesystem::path& path) {
  const std::optional<sockaddr_un> address = AddressOf(path);
  if (!address) return std::nullopt;
  LocalSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.isOpen()) return std::nullopt;
  if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return std::nullopt;
  if (!PeerIsThisUser(socket.fd_)) return std::nullopt;
  return socket;
}

std::optional<LocalSocket> LocalSocket::Accept() const {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A peer that gave up before being accepted does not end Accept; the next one is waited for.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::nullopt;
    }
    // The wrapper owns the descriptor, so a refused peer is closed when the loop goes on.
    LocalSocket peer(fd);
    if (PeerIsThisUser(fd)) return peer;
  }
}

void LocalSocket::Shutdown() const {
  // Shutdown, not close, so the descriptor stays valid while another thread is still blocked on
  // it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool LocalSocket::Send(const nlohmann::json& message) const {
  const std::string payload = message.dump();
  if (payload.size() > kMaxMessageBytes) return false;
  std::array<unsigned char, 4> header{};
  // Least significant byte first: a 300-byte payload (0x12C) gets the header 2C 01 00 00.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<unsigned char>(payload.size() >> (8 * i));
  return WriteAll(fd_, header.data(), header.size()) && WriteAll(fd_, payload.data(), payload.size());
}

std::optional<nlohmann::json> LocalSocket::Receive() const {
  std::array<unsigned char, 4> header{};
  if (!ReadAll(fd_, header.data(), header.size())) return std::nullopt;
  std::size_t size = 0;
  for (std::size_t i = 0; i < header.size(); ++i) size |= static_cast<std::size_t>(header[i]) << (8 * i);
  // The length is checked before any buffer is made, so a header cannot make this allocate past
  // the limit.
  if (size > kMaxMessageBytes) return std::nullopt;
  std::string payload(size, '\0');
  if (!ReadAll(fd_, payload.data(), size)) return std::nullopt;
  nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  return message;
}

}  // namespace platform
