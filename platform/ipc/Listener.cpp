#include "platform/ipc/Listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/ipc/SocketAddress.h"

namespace platform::ipc {
namespace {

constexpr int kBacklog = 16;
// A dead socket file is replaced, then the bind tried again; another process replacing it at
// the same moment could beat us every time, so the attempts end.
constexpr int kBindAttempts = 3;

int TypeOf(SocketKind kind) { return kind == SocketKind::Stream ? SOCK_STREAM : SOCK_SEQPACKET; }

// What holds a path that bind found taken: gone by now (NoListener), a socket nobody listens
// at (Closed), or a live listener or anything else (InUse).
IpcError Holder(const std::filesystem::path& path, const sockaddr_un& address, SocketKind kind) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? IpcError::NoListener : ErrorFromErrno(errno);
  if (!S_ISSOCK(info.st_mode)) return IpcError::InUse;
  // Non-blocking: a live listener whose queue is full answers EAGAIN at once instead of
  // keeping us waiting.
  const UniqueFd probe(::socket(AF_UNIX, TypeOf(kind) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return ErrorFromErrno(errno);
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return IpcError::InUse;
  if (errno == ECONNREFUSED) return IpcError::Closed;
  if (errno == ENOENT) return IpcError::NoListener;
  return IpcError::InUse;
}

}  // namespace

IpcResult<Listener> Listener::Listen(const std::filesystem::path& path, SocketKind kind, std::optional<uid_t> user) {
  const IpcResult<sockaddr_un> address = UnixAddressOf(path);
  if (!address) return address.error();
  UniqueFd socket(::socket(AF_UNIX, TypeOf(kind) | SOCK_CLOEXEC, 0));
  if (!socket) return ErrorFromErrno(errno);
  for (int attempt = 0;; ++attempt) {
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
    if (errno != EADDRINUSE || attempt + 1 == kBindAttempts) return ErrorFromErrno(errno);
    const IpcError holder = Holder(path, *address, kind);
    if (holder == IpcError::Closed) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
    } else if (holder != IpcError::NoListener) {
      return holder;
    }
  }
  struct stat info {};
  // The folder keeps others out already; the file's own mode says so once more.
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &info) != 0 ||
      ::listen(socket.get(), kBacklog) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return ErrorFromErrno(error);
  }
  return Listener(std::move(socket), path, user.value_or(::geteuid()), info.st_dev, info.st_ino);
}

Listener::Listener(UniqueFd socket, std::filesystem::path path, uid_t user, dev_t device, ino_t inode)
    : socket_(std::move(socket)), path_(std::move(path)), user_(user), device_(device), inode_(inode) {}

Listener::Listener(Listener&& other) noexcept
    : socket_(std::move(other.socket_)),
      path_(std::exchange(other.path_, {})),
      user_(other.user_),
      device_(other.device_),
      inode_(other.inode_) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    RemoveSocketFile();
    socket_ = std::move(other.socket_);
    path_ = std::exchange(other.path_, {});
    user_ = other.user_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

Listener::~Listener() { RemoveSocketFile(); }

void Listener::RemoveSocketFile() {
  if (path_.empty()) return;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) ::unlink(path_.c_str());
  path_.clear();
}

IpcResult<Connection> Listener::Accept() const {
  for (;;) {
    UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Linux answers EINVAL on a listening socket that was shut down.
      return errno == EINVAL ? IpcError::Closed : ErrorFromErrno(errno);
    }
    const IpcResult<uid_t> who = PeerUser(peer.get());
    if (who && *who == user_) return Connection(std::move(peer));
    // Anyone else's connection closes here, unanswered.
  }
}

void Listener::Shutdown() const {
  if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

}  // namespace platform::ipc
