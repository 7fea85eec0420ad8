// Where a Unix socket of the device lives: a socket file, named by its path. The kernel keeps
// such a path in a fixed field of 108 bytes with its terminating zero; a longer path is refused
// here, never cut (a cut path would name another file).
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <filesystem>

#include "platform/ipc/IpcResult.h"

namespace platform::ipc {

// The address of the socket file at `path`; BadPath when it is empty or
// holds a zero byte, or does not fit.
IpcResult<sockaddr_un> UnixAddressOf(const std::filesystem::path& path);

// The user the peer of a connected Unix socket runs as: for an accepted connection the process
// that connected, for a connecting one the process that listened (as it was when it called
// listen). The kernel records it; the peer cannot claim another.
IpcResult<uid_t> PeerUser(int socket);

}  // namespace platform::ipc
