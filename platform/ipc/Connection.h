// One end of a connection between two programs of the device over a Unix socket, and what it
// carries. Stream sockets carry frames:
//
//   offset 0  u32 little-endian  length of the payload
//   offset 4  length bytes       the payload
//
// and a receiver refuses a frame longer than the limit it names without reading it. Packet
// sockets (SOCK_SEQPACKET) carry whole messages, each as it was sent; a zero-length message
// cannot be told from the end of the connection, so none is ever sent.
//
// Threads: one thread sends and one receives at a time. Shutdown may be called from any thread,
// also while another is blocked in a receive, and wakes it. The socket closes with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/ipc/IpcResult.h"

namespace platform::ipc {

enum class SocketKind {
  Stream,  // frames
  Packet,  // whole messages
};

inline constexpr std::size_t kFrameHeaderBytes = 4;

class Connection {
 public:
  Connection() = default;
  // Takes over a connected socket (an accepted one, one end of a socket pair).
  explicit Connection(UniqueFd socket) : socket_(std::move(socket)) {}

  // Connects to the listener at `path`, and keeps the connection only when the listener runs
  // as `user` (by default this process's effective user): a socket file that someone else put
  // in our place is never talked to. OtherUser also when the file's mode keeps us out.
  static IpcResult<Connection> Connect(const std::filesystem::path& path, SocketKind kind = SocketKind::Stream,
                                       std::optional<uid_t> user = std::nullopt);
  // Two connected ends, for a conversation within one process (and tests).
  static IpcResult<std::pair<Connection, Connection>> Pair(SocketKind kind = SocketKind::Stream);

  bool valid() const { return socket_.valid(); }
  // For poll() beside other descriptors; it stays owned by this object.
  int descriptor() const { return socket_.get(); }

  // Stream sockets. A payload longer than `limit` is refused (TooLarge) before anything is sent.
  IpcStatus SendFrame(std::span<const std::byte> payload, std::size_t limit) const;
  // The next frame's payload. Closed when the peer closed, or the connection was shut down,
  // between frames; Truncated when that happened within one; TooLarge when its length exceeds
  // `limit` (the stream cannot be trusted after that; drop the connection).
  IpcResult<std::vector<std::byte>> ReceiveFrame(std::size_t limit) const;

  // Packet sockets. An empty message, or one longer than `limit`, is refused (TooLarge) unsent.
  IpcStatus SendMessage(std::span<const std::byte> message, std::size_t limit) const;
  // The next message whole; TooLarge when it was longer than `limit` (it is gone then), Closed
  // at the end.
  IpcResult<std::vector<std::byte>> ReceiveMessage(std::size_t limit) const;

  // Until there is something to receive, or the end to see; TimedOut when neither came in time.
  IpcStatus WaitReadable(std::chrono::milliseconds timeout) const;

  enum class Direction {
    Receiving,  // a blocked receive wakes; what this end is sending still goes out
    Both,
  };
  // A thread blocked in a receive wakes and sees Closed; later receives see it at once.
  void Shutdown(Direction direction = Direction::Both) const;

 private:
  UniqueFd socket_;
};

}  // namespace platform::ipc
