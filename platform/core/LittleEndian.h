// Little-endian fields of stored formats (FAT structures, the MBR, card headers, skin pack
// indexes, REG_DWORD values), read and written byte by byte, never by casting a struct over the
// bytes. Offsets are in bytes from the start of the span; the caller keeps them in range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

inline std::uint8_t Load8(std::span<const std::byte> bytes, std::size_t at) {
  return std::to_integer<std::uint8_t>(bytes[at]);
}

inline std::uint16_t Load16(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(Load8(bytes, at) | (Load8(bytes, at + 1) << 8));
}

inline std::uint32_t Load32(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Load16(bytes, at)) | (static_cast<std::uint32_t>(Load16(bytes, at + 2)) << 16);
}

inline std::uint64_t Load64(std::span<const std::byte> bytes, std::size_t at) {
  return static_cast<std::uint64_t>(Load32(bytes, at)) | (static_cast<std::uint64_t>(Load32(bytes, at + 4)) << 32);
}

inline void Store8(std::span<std::byte> bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = static_cast<std::byte>(value);
}

inline void Store16(std::span<std::byte> bytes, std::size_t at, std::uint16_t value) {
  Store8(bytes, at, static_cast<std::uint8_t>(value & 0xFF));
  Store8(bytes, at + 1, static_cast<std::uint8_t>(value >> 8));
}

inline void Store32(std::span<std::byte> bytes, std::size_t at, std::uint32_t value) {
  Store16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  Store16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline void Store64(std::span<std::byte> bytes, std::size_t at, std::uint64_t value) {
  Store32(bytes, at, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  Store32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace platform
