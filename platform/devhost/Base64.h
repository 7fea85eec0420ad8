// Bytes as JSON text: base64 (RFC 4648, with padding), for sector data in host messages.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string EncodeBase64(std::span<const std::byte> bytes);
// Nothing when the text is not canonical padded base64.
std::optional<std::vector<std::byte>> DecodeBase64(std::string_view text);

}  // namespace platform
