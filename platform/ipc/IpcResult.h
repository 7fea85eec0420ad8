// The one error type of the sockets between the programs of a device, and the result type that
// carries it. errno becomes an IpcError in one place (IpcResult.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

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

// A value or the error that prevented it.
template <typename T>
class [[nodiscard]] IpcResult {
 public:
  IpcResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  IpcResult(IpcError error) : state_(std::in_place_index<1>, error) {}      // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  IpcError error() const { return std::get<1>(state_); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, IpcError> state_;
};

template <>
class [[nodiscard]] IpcResult<void> {
 public:
  IpcResult() = default;
  IpcResult(IpcError error) : error_(error) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  IpcError error() const { return *error_; }

 private:
  std::optional<IpcError> error_;
};

using IpcStatus = IpcResult<void>;

}  // namespace platform::ipc
