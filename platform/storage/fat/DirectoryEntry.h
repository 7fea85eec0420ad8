// The 32-byte directory entries: the short (8.3) entry and the long-name entry.
//
// Short entry: 0 name (8) + extension (3)  11 attributes  12 case flags (lower-case base 0x08,
//   extension 0x10)  13 creation hundredths  14 creation time  16 creation date  18 access date
//   20 first cluster high word  22 write time  24 write date  26 first cluster low word  28 size
// Long-name entry: 0 ordinal (0x40 on the last piece)  1 characters 1-5  11 attributes 0x0F
//   12 type 0  13 checksum of the short name  14 characters 6-11  26 first cluster 0
//   28 characters 12-13. Pieces are stored last first, right before their short entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::storage::fat {

using RawEntry = std::array<std::byte, 32>;
// The 11 bytes of an 8.3 name as the directory holds them, but with a first byte of 0xE5 as
// itself (the 0x05 escape is applied and removed by the codec).
using ShortNameBytes = std::array<std::uint8_t, 11>;

struct ShortEntry {
  ShortNameBytes name{};
  std::uint8_t attributes = 0;
  std::uint8_t caseFlags = 0;
  std::uint8_t createHundredths = 0;
  std::uint16_t createTime = 0;
  std::uint16_t createDate = 0;
  std::uint16_t accessDate = 0;
  std::uint16_t writeTime = 0;
  std::uint16_t writeDate = 0;
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;

  bool isDirectory() const;
  bool isVolumeLabel() const;
  bool isDotEntry() const;  // "." or ".."
};

struct LongEntry {
  std::uint8_t ordinal = 0;  // with kLongNameLastFlag on the highest piece
  std::array<char16_t, 13> chars{};
  std::uint8_t checksum = 0;
};

// The first byte of a slot: kEntryEnd, kEntryDeleted or the start of a name.
std::uint8_t SlotMarker(std::span<const std::byte> slot);
bool IsLongEntry(std::span<const std::byte> slot);

ShortEntry DecodeShortEntry(std::span<const std::byte> slot);
void EncodeShortEntry(const ShortEntry& entry, std::span<std::byte> slot);
LongEntry DecodeLongEntry(std::span<const std::byte> slot);
void EncodeLongEntry(const LongEntry& entry, std::span<std::byte> slot);

// The checksum a long name's pieces carry of their short name.
std::uint8_t ShortNameChecksum(const ShortNameBytes& name);

}  // namespace platform::storage::fat
