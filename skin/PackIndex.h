// The index file of an image or mask pack: 12-byte little-endian entries (image number, offset,
// size) with no header, in any order. The first entry with the number counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/Device.h"

inline constexpr std::size_t kPackIndexEntryBytes = 12;

struct PackEntry {
  bool found = false;
  std::uint32_t offset = 0xFFFFFFFF;
  std::uint32_t size = 0xFFFFFFFF;
};

// Not found for a file that cannot be opened, a number it lacks, or an entry cut short.
PackEntry FindPackEntry(std::u16string_view indexPath, std::uint32_t imageNumber,
                        const platform::Device& device = platform::ThisDevice());
