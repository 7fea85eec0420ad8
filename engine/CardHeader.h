// The card file header: the first 16 bytes of a card file, four little-endian unsigned 32-bit
// words that keep the card's state while it is not mounted.
//
//   offset 0   size               card size in bytes (plus 1024 for cards made on a storage card)
//   offset 4   used               used bytes, as last measured while mounted
//   offset 8   password required  1 when a key file guards the card
//   offset 12  time-out           idle time-out in milliseconds
//
// Bytes 16 to 511 are filler (0x01, written at creation), 512 to 1023 are reserved, and the
// data area that the driver serves starts at 1024 (cryptdisk::kCardDataOffset).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/Device.h"

namespace engine {

inline constexpr std::size_t kCardHeaderSize = 16;
inline constexpr std::uint8_t kCardHeaderFiller = 0x01;
inline constexpr std::size_t kCardHeaderFillerEnd = 512;

struct CardHeader {
  std::uint32_t size = 0;
  std::uint32_t used = 0;
  std::uint32_t passwordRequired = 0;
  std::uint32_t timeout = 0;

  bool operator==(const CardHeader&) const = default;
};

// A header as read from a card file, with the display texts of its size and used space.
struct CardHeaderReading {
  CardHeader header;
  std::u16string sizeText;
  std::u16string usedText;
};

std::array<std::byte, kCardHeaderSize> EncodeCardHeader(const CardHeader& header);
// Words that the bytes do not cover whole read as 0.
CardHeader DecodeCardHeader(std::span<const std::byte> bytes);

// Nothing when the card file cannot be opened for reading. A file shorter than the header
// gives 0 for every word it does not hold.
std::optional<CardHeaderReading> ReadCardHeader(const platform::Device& device, std::u16string_view cardFilePath);

// Rewrites the four words of an existing card file in place and flushes them; false when the
// file cannot be opened or written.
bool WriteCardHeader(const platform::Device& device, std::u16string_view cardFilePath, const CardHeader& header);

}  // namespace engine
