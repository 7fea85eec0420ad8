#include "platform/ipc/SocketAddress.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::ipc {

IpcResult<sockaddr_un> UnixAddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // An empty path would bind an automatic abstract address, and an embedded zero would end
  // the name early: neither names the file asked for.
  if (text.empty() || text.size() >= sizeof address.sun_path || text.find('\0') != std::string::npos) {
    return IpcError::BadPath;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

IpcResult<uid_t> PeerUser(int socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return ErrorFromErrno(errno);
  return credentials.uid;
}

}  // namespace platform::ipc
