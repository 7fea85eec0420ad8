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
// Nothing when the text is not padded base64 (a length that is not a multiple of 4, a
// character outside the alphabet, padding anywhere but at the end).
std::optional<std::vector<std::byte>> DecodeBase64(std::string_view text);

}  // namespace platform
