// A listening Unix socket of one program, at a path in the device's private runtime folder, that
// serves one user: the process's own (or, for tests of the check, the user named). A connection
// from anyone else is closed as it is accepted, unseen by the caller: a socket file's mode and
// its folder's keep others out, and the kernel's record of the peer checks it once more.
//
// Lifetime: the socket file is created mode 0600 and removed with the object, unless another
// file has taken its path since. Threads: one thread accepts; Shutdown may be called from any
// thread and wakes it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/core/UniqueFd.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/IpcResult.h"

namespace platform::ipc {

class Listener {
 public:
  // Listens at `path`. A socket file that a listener which has ended left behind is replaced;
  // a live listener's path is never taken (InUse), nor one that holds anything but a socket.
  // Between finding a socket file dead and binding in its place another process could do the
  // same, so programs that may listen at one path at once hold a lock of their own around this.
  static IpcResult<Listener> Listen(const std::filesystem::path& path, SocketKind kind = SocketKind::Stream,
                                    std::optional<uid_t> user = std::nullopt);

  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  // The next connection of the user served. Closed once the listener was shut down.
  IpcResult<Connection> Accept() const;
  // Wakes a thread blocked in Accept; every Accept after it answers Closed.
  void Shutdown() const;

  const std::filesystem::path& path() const { return path_; }
  // For poll() beside other descriptors; it stays owned by this object.
  int descriptor() const { return socket_.get(); }

 private:
  Listener(UniqueFd socket, std::filesystem::path path, uid_t user, dev_t device, ino_t inode);
  // Removes the socket file when it is still the one this listener made.
  void RemoveSocketFile();

  // Fixed after construction.
  UniqueFd socket_;
  std::filesystem::path path_;  // empty once moved from
  uid_t user_ = 0;
  dev_t device_ = 0;  // identify the socket file made, so another's is never removed
  ino_t inode_ = 0;
};

}  // namespace platform::ipc
