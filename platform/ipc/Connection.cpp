/*
 * Carries length-prefixed frames over stream sockets and whole messages over packet sockets,
 * translating errno through ErrorFromErrno. SendAll and ReceiveAll loop until a span is done,
 * retrying EINTR. ReceiveAll also reports how many bytes came before a failure. ReceiveFrame uses
 * that count to tell an end between frames (Closed) from one inside a frame (Truncated). Connect
 * checks the listener's user only after connecting, and drops the socket when it differs.
 */
#include "platform/ipc/Connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/core/LittleEndian.h"
#include "platform/ipc/SocketAddress.h"

namespace platform::ipc {
namespace {

int TypeOf(SocketKind kind) { return kind == SocketKind::Stream ? SOCK_STREAM : SOCK_SEQPACKET; }

IpcStatus SendAll(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes sending to a closed peer fail with EPIPE, which maps to Closed, instead
    // of raising SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return ErrorFromErrno(errno);
    if (sent == 0) return IpcError::Closed;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return {};
}

// How many of the bytes arrived before the end, and why it came early, if it did.
struct Filled {
  std::size_t count = 0;
  std::optional<IpcError> error;
};

// The count tells a caller whether anything arrived before the end. For example, 2 of 4 header
// bytes followed by a close gives count 2 and Closed, which ReceiveFrame turns into Truncated.
Filled ReceiveAll(int fd, std::span<std::byte> bytes) {
  Filled filled;
  while (filled.count < bytes.size()) {
    const ssize_t got = ::recv(fd, bytes.data() + filled.count, bytes.size() - filled.count, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      filled.error = got == 0 ? IpcError::Closed : ErrorFromErrno(errno);
      return filled;
    }
    filled.count += static_cast<std::size_t>(got);
  }
  return filled;
}

// A frame or message cut off: the connection's end within it is a truncation; any other
// failure stays what it was.
IpcError WithinMessage(IpcError error) { return error == IpcError::Closed ? IpcError::Truncated : error; }

}  // namespace

IpcResult<Connection> Connection::Connect(const std::filesystem::path& path, SocketKind kind,
                                          std::optional<uid_t> user) {
  const IpcResult<sockaddr_un> address = UnixAddressOf(path);
  if (!address) return address.error();
  UniqueFd socket(::socket(AF_UNIX, TypeOf(kind) | SOCK_CLOEXEC, 0));
  if (!socket) return ErrorFromErrno(errno);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // connect reports EACCES when the socket file's mode or its folders keep this user out, and
    // that is counted as OtherUser.
    return errno == EACCES ? IpcError::OtherUser : ErrorFromErrno(errno);
  }
  const IpcResult<uid_t> listener = PeerUser(socket.get());
  if (!listener) return listener.error();
  // The listener must run as the requested user, or as this process's effective user by default;
  // on a mismatch, the socket closes as it goes out of scope.
  if (*listener != user.value_or(::geteuid())) return IpcError::OtherUser;
  return Connection(std::move(socket));
}

IpcResult<std::pair<Connection, Connection>> Connection::Pair(SocketKind kind) {
  int fds[2];
  if (::socketpair(AF_UNIX, TypeOf(kind) | SOCK_CLOEXEC, 0, fds) != 0) return ErrorFromErrno(errno);
  return std::pair<Connection, Connection>(Connection(UniqueFd(fds[0])), Connection(UniqueFd(fds[1])));
}

IpcStatus Connection::SendFrame(std::span<const std::byte> payload, std::size_t limit) const {
  // The u32 check keeps the header length from wrapping: a 5 GiB payload under a larger limit
  // would otherwise be announced with a wrong length.
  if (payload.size() > limit || payload.size() > std::numeric_limits<std::uint32_t>::max()) return IpcError::TooLarge;
  std::array<std::byte, kFrameHeaderBytes> header{};
  Store32(header, 0, static_cast<std::uint32_t>(payload.size()));
  if (IpcStatus sent = SendAll(socket_.get(), header); !sent) return sent;
  // The header is out: a failure now leaves the peer a cut frame, which it reads as one.
  return SendAll(socket_.get(), payload);
}

IpcResult<std::vector<std::byte>> Connection::ReceiveFrame(std::size_t limit) const {
  std::array<std::byte, kFrameHeaderBytes> header{};
  const Filled head = ReceiveAll(socket_.get(), header);
  // If no header byte arrived, the peer left between frames and the error passes through
  // unchanged; a partly received header is a cut frame.
  if (head.error) return head.count == 0 ? *head.error : WithinMessage(*head.error);
  const std::uint32_t length = Load32(header, 0);
  // The length is checked before anything is allocated, so a header announcing 4 GiB allocates
  // nothing; its payload is left unread in the stream.
  if (length > limit) return IpcError::TooLarge;
  // A zero length gives an empty payload, and ReceiveAll returns at once.
  std::vector<std::byte> payload(length);
  const Filled body = ReceiveAll(socket_.get(), payload);
  if (body.error) return WithinMessage(*body.error);
  return payload;
}

IpcStatus Connection::SendMessage(std::span<const std::byte> message, std::size_t limit) const {
  // Empty messages are refused because the receiver reads zero bytes as the end of the connection.
  if (message.empty() || message.size() > limit) return IpcError::TooLarge;
  for (;;) {
    const ssize_t sent = ::send(socket_.get(), message.data(), message.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return ErrorFromErrno(errno);
    // A packet goes whole or not at all.
    return static_cast<std::size_t>(sent) == message.size() ? IpcStatus() : IpcStatus(IpcError::System);
  }
}

IpcResult<std::vector<std::byte>> Connection::ReceiveMessage(std::size_t limit) const {
  // The buffer is exactly limit bytes; the kernel drops the rest of a longer packet and sets
  // MSG_TRUNC in msg_flags.
  std::vector<std::byte> message(limit);
  for (;;) {
    iovec part{message.data(), message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t got = ::recvmsg(socket_.get(), &header, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) return IpcError::Closed;
    if ((header.msg_flags & MSG_TRUNC) != 0) return IpcError::TooLarge;
    message.resize(static_cast<std::size_t>(got));
    return message;
  }
}

IpcStatus Connection::WaitReadable(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The time left is recomputed on each pass, so a retry after EINTR waits only for the
    // remainder, clamped to poll's 0 to INT_MAX range; for example, a 100 ms wait interrupted
    // after 30 ms retries with 70.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{socket_.get(), POLLIN, 0};
    const auto wait = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max());
    const int ready = ::poll(&readable, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ErrorFromErrno(errno);
    if (ready == 0) return IpcError::TimedOut;
    // poll also counts a hang-up or error as ready, so a closed peer returns success here and the
    // next receive sees Closed.
    return {};
  }
}

void Connection::Shutdown(Direction direction) const {
  // SHUT_RD stops only receiving, while SHUT_RDWR also stops sending; a connection without a
  // socket does nothing.
  if (socket_) ::shutdown(socket_.get(), direction == Direction::Both ? SHUT_RDWR : SHUT_RD);
}

}  // namespace platform::ipc
