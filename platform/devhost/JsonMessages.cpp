/*
 * Sends and receives one JSON value per frame of an ipc::Connection, with kMaxMessageBytes
 * bounding both directions; a broken, empty or unparsable frame comes back as nothing.
 */
#include "platform/devhost/JsonMessages.h"

#include <span>
#include <string>
#include <vector>

namespace platform {

bool SendJson(const ipc::Connection& connection, const nlohmann::json& message) {
  const std::string text = message.dump();
  return connection.SendFrame(std::as_bytes(std::span(text)), kMaxMessageBytes).ok();
}

std::optional<nlohmann::json> ReceiveJson(const ipc::Connection& connection) {
  const ipc::IpcResult<std::vector<std::byte>> frame = connection.ReceiveFrame(kMaxMessageBytes);
  if (!frame || frame->empty()) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(frame->data());
  // With exceptions turned off, bad text yields a discarded value instead of a throw.
  nlohmann::json message = nlohmann::json::parse(text, text + frame->size(), nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  return message;
}

}  // namespace platform
