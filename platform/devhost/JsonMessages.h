// The device host's messages on a connection: one JSON value in each frame (see
// platform/ipc/Connection.h), at most kMaxMessageBytes of text.
#pragma once

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/ipc/Connection.h"

namespace platform {

inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

// False when the message is longer than the limit (nothing is sent then) or the connection broke.
bool SendJson(const ipc::Connection& connection, const nlohmann::json& message);
// Nothing when the peer closed, or the frame is cut short, longer than the limit or no JSON:
// after any of these the connection is of no further use.
std::optional<nlohmann::json> ReceiveJson(const ipc::Connection& connection);

}  // namespace platform
