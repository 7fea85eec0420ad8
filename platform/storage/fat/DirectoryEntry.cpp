/*
 * Converts 32-byte directory slots to and from the ShortEntry and LongEntry structs at fixed byte
 * offsets, and computes the checksum that ties long-name pieces to their short entry. The 0x05
 * escape is handled only here: a decoded name holds a first byte of 0xE5 as itself, and encoding
 * and the checksum put the escape back. Each long-name piece spreads its 13 UTF-16 characters over
 * three runs of the slot.
 */
#include "platform/storage/fat/DirectoryEntry.h"

#include "platform/core/LittleEndian.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {
// Where the 13 characters of a long-name piece sit.
constexpr std::array<std::size_t, 13> kLongNameCharOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
}  // namespace

bool ShortEntry::isDirectory() const { return (attributes & kAttrDirectory) != 0; }
bool ShortEntry::isVolumeLabel() const { return (attributes & kAttrVolumeLabel) != 0; }

// True only for "." or ".." padded with spaces: for "..X", dots is 2 and name[2] is not a space,
// so it is false; for ".A", name[1] fails the same test.
bool ShortEntry::isDotEntry() const {
  if (name[0] != '.') return false;
  const std::size_t dots = name[1] == '.' ? 2 : 1;
  for (std::size_t i = dots; i < name.size(); ++i) {
    if (name[i] != ' ') return false;
  }
  return true;
}

std::uint8_t SlotMarker(std::span<const std::byte> slot) { return Load8(slot, 0); }

bool IsLongEntry(std::span<const std::byte> slot) {
  return (Load8(slot, 11) & kAttrLongNameMask) == kAttrLongName;
}

ShortEntry DecodeShortEntry(std::span<const std::byte> s) {
  ShortEntry e;
  for (std::size_t i = 0; i < e.name.size(); ++i) e.name[i] = Load8(s, i);
  if (e.name[0] == kEntryE5Escape) e.name[0] = kEntryDeleted;
  e.attributes = Load8(s, 11);
  e.caseFlags = Load8(s, 12);
  e.createHundredths = Load8(s, 13);
  e.createTime = Load16(s, 14);
  e.createDate = Load16(s, 16);
  e.accessDate = Load16(s, 18);
  e.writeTime = Load16(s, 22);
  e.writeDate = Load16(s, 24);
  // The cluster is split across two words: a high word of 0x0001 at 20 and a low word of 0x0002 at
  // 26 give cluster 0x00010002.
  e.firstCluster = (static_cast<std::uint32_t>(Load16(s, 20)) << 16) | Load16(s, 26);
  e.size = Load32(s, 28);
  return e;
}

void EncodeShortEntry(const ShortEntry& e, std::span<std::byte> s) {
  for (std::size_t i = 0; i < e.name.size(); ++i) Store8(s, i, e.name[i]);
  // Runs after the loop, so a name starting with 0xE5 is stored as 0x05 and the slot is not read
  // as a free one.
  if (e.name[0] == kEntryDeleted) Store8(s, 0, kEntryE5Escape);
  Store8(s, 11, e.attributes);
  Store8(s, 12, e.caseFlags);
  Store8(s, 13, e.createHundredths);
  Store16(s, 14, e.createTime);
  Store16(s, 16, e.createDate);
  Store16(s, 18, e.accessDate);
  Store16(s, 20, static_cast<std::uint16_t>(e.firstCluster >> 16));
  Store16(s, 22, e.writeTime);
  Store16(s, 24, e.writeDate);
  Store16(s, 26, static_cast<std::uint16_t>(e.firstCluster & 0xFFFF));
  Store32(s, 28, e.size);
}

LongEntry DecodeLongEntry(std::span<const std::byte> s) {
  LongEntry e;
  e.ordinal = Load8(s, 0);
  e.checksum = Load8(s, 13);
  for (std::size_t i = 0; i < e.chars.size(); ++i) e.chars[i] = static_cast<char16_t>(Load16(s, kLongNameCharOffsets[i]));
  return e;
}

// Together with the character offsets, these stores cover all 32 bytes, so nothing from the slot's
// earlier contents survives.
void EncodeLongEntry(const LongEntry& e, std::span<std::byte> s) {
  Store8(s, 0, e.ordinal);
  Store8(s, 11, kAttrLongName);
  Store8(s, 12, 0);
  Store8(s, 13, e.checksum);
  Store16(s, 26, 0);
  for (std::size_t i = 0; i < e.chars.size(); ++i) Store16(s, kLongNameCharOffsets[i], e.chars[i]);
}

std::uint8_t ShortNameChecksum(const ShortNameBytes& name) {
  // Taken over the bytes as stored, so with the 0x05 escape.
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::uint8_t byte = (i == 0 && name[0] == kEntryDeleted) ? kEntryE5Escape : name[i];
    // Rotates the sum right by one bit, then adds the byte modulo 256.
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
  }
  return sum;
}

}  // namespace platform::storage::fat
