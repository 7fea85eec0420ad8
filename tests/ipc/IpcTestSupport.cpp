/*
 * Makes a per-test folder with mkdtemp that the destructor removes recursively, and sends raw
 * bytes to a descriptor until all have gone.
 */
#include "tests/ipc/IpcTestSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ipc_test {

SocketFolder::SocketFolder() {
  // Short, so that socket paths stay well inside the address limit.
  std::string pattern = "/tmp/vipc-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

SocketFolder::~SocketFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteRaw(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) throw std::system_error(errno, std::generic_category(), "send");
    // A short write shrinks the span: 7 bytes with 3 sent leaves 4 to retry.
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

}  // namespace ipc_test
