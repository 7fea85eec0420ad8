// The one error type of the sockets between the programs of a device, and the result type that
// carries it. errno becomes an IpcError in one place (IpcResult.cpp).
#pragma once

#include <cstdint>

#include "platform/core/Result.h"

namespace platform::ipc {

enum class IpcError : std::uint8_t {
  BadPath,      // the path cannot be a socket address: empty, holding a zero, or too long
  NoListener,   // nothing listens at the path (no file, or the socket of a program that ended)
  InUse,        // a live listener, or something that is no socket, holds the path
  OtherUser,    // the peer runs as another user: the connection is dropped
  Closed,       // the peer closed the connection, or it was shut down, between messages
  Truncated,    // the peer closed the connection in the middle of a frame
  TooLarge,     // a frame or message beyond the size limit: refused, nothing more is read
  TimedOut,     // nothing arrived in the time given
  System,       // any other refusal of the system
};

// A short English description, for logs and test failures.
const char* Describe(IpcError error);

// The one place errno becomes an IpcError.
IpcError ErrorFromErrno(int error);

template <typename T>
using IpcResult = platform::Result<T, IpcError>;
using IpcStatus = IpcResult<void>;

}  // namespace platform::ipc
