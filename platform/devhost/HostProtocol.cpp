/*
 * Builds and reads the host's JSON messages. Request adds the call name to the arguments, and
 * Success and Failure give answers their shared shape, with DescribeError supplying default text.
 * On the client side, ReadAnswer turns an answer into its fields or a HostError.
 */
#include "platform/devhost/HostProtocol.h"

#include <string>

#include "platform/core/Win32Errors.h"

namespace platform::host_protocol {

nlohmann::json Request(std::string_view call, nlohmann::json arguments) {
  // The call name overwrites any argument of the same name.
  arguments[kCallField] = std::string(call);
  return arguments;
}

nlohmann::json Success(nlohmann::json fields) {
  fields["ok"] = true;
  return fields;
}

nlohmann::json Failure(std::uint32_t lastError, std::string_view error) {
  // A failure that says "success" would read as one to a caller that only looks at the code.
  if (lastError == ERROR_SUCCESS) lastError = ERROR_INVALID_PARAMETER;
  // Without text of its own, a failure carries DescribeError's text for the code.
  return {{"ok", false}, {"lastError", lastError}, {"error", error.empty() ? DescribeError(lastError) : std::string(error)}};
}

std::string DescribeError(std::uint32_t lastError) {
  switch (lastError) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "the handle is not valid";
    case ERROR_SECTOR_NOT_FOUND: return "the sectors lie outside the partition";
    case ERROR_WRITE_FAULT: return "the card could not be written";
    case ERROR_READ_FAULT: return "the card could not be read";
    case ERROR_INVALID_PARAMETER: return "invalid arguments";
    case ERROR_ALREADY_EXISTS: return "already exists";
    case ERROR_NO_MORE_ITEMS: return "no more items";
    case ERROR_TIMEOUT: return "timed out";
    // Unlisted codes read as, for example, "error 9999".
    default: return "error " + std::to_string(lastError);
  }
}

HostResult<nlohmann::json> ReadAnswer(std::optional<nlohmann::json> answer) {
  if (!answer) return HostError{"no answer from the device host", ERROR_FILE_NOT_FOUND};
  // The answer is searched only when it is an object; anything else counts as malformed.
  const auto ok = answer->is_object() ? answer->find("ok") : answer->end();
  if (!answer->is_object() || ok == answer->end() || !ok->is_boolean()) {
    return HostError{"malformed answer from the device host", ERROR_INVALID_PARAMETER};
  }
  if (ok->get<bool>()) return std::move(*answer);
  const auto code = answer->find("lastError");
  const auto text = answer->find("error");
  // These defaults stand when the failure's code or text is missing or has the wrong type.
  HostError error{"the device host refused the call", ERROR_INVALID_PARAMETER};
  if (code != answer->end() && code->is_number_unsigned()) {
    const auto number = code->get<std::uint64_t>();
    // A code of 0, or one beyond 32 bits, keeps ERROR_INVALID_PARAMETER, as Failure does.
    if (number != ERROR_SUCCESS && number <= UINT32_MAX) error.lastError = static_cast<std::uint32_t>(number);
  }
  if (text != answer->end() && text->is_string()) error.text = text->get<std::string>();
  return error;
}

}  // namespace platform::host_protocol
