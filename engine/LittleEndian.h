// Explicit little-endian encoding of the unsigned 32-bit fields of the card engine's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

inline std::uint32_t LoadLittleEndian32(std::span<const std::byte, 4> bytes) {
  return std::to_integer<std::uint32_t>(bytes[0]) | std::to_integer<std::uint32_t>(bytes[1]) << 8 |
         std::to_integer<std::uint32_t>(bytes[2]) << 16 | std::to_integer<std::uint32_t>(bytes[3]) << 24;
}

inline void StoreLittleEndian32(std::span<std::byte, 4> bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::byte>(value & 0xFF);
  bytes[1] = static_cast<std::byte>(value >> 8 & 0xFF);
  bytes[2] = static_cast<std::byte>(value >> 16 & 0xFF);
  bytes[3] = static_cast<std::byte>(value >> 24 & 0xFF);
}

}  // namespace engine
