/*
 * Turns IpcError values into short texts for logs, and errno values into IpcError, grouping the
 * system's codes into the few cases callers act on.
 */
#include "platform/ipc/IpcResult.h"

#include <cerrno>

namespace platform::ipc {

const char* Describe(IpcError error) {
  switch (error) {
    case IpcError::BadPath: return "socket path empty or too long";
    case IpcError::NoListener: return "nothing listens at the socket";
    case IpcError::InUse: return "the socket path is taken";
    case IpcError::OtherUser: return "the peer runs as another user";
    case IpcError::Closed: return "connection closed";
    case IpcError::Truncated: return "connection closed in the middle of a message";
    case IpcError::TooLarge: return "message larger than the limit";
    case IpcError::TimedOut: return "timed out";
    case IpcError::System: return "the system refused the socket call";
  }
  // Reached only for a value outside the enumerators, such as one cast from an arbitrary byte.
  return "unknown socket error";
}

IpcError ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ECONNREFUSED: return IpcError::NoListener;
    case EADDRINUSE: return IpcError::InUse;
    case ENAMETOOLONG: return IpcError::BadPath;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return IpcError::Closed;
    // EAGAIN, which a timed-out or would-block socket call returns, counts as TimedOut.
    case EAGAIN:
    case ETIMEDOUT: return IpcError::TimedOut;
    // Every errno not listed, EACCES included, becomes System; Connect checks EACCES itself before
    // translating.
    default: return IpcError::System;
  }
}

}  // namespace platform::ipc
