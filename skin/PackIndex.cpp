/*
 * Finds an image's entry by reading the index in blocks of 256 entries and comparing each entry's
 * first 32-bit word with the number; the first match wins.
 */
#include "skin/PackIndex.h"

#include <array>
#include <optional>

#include "platform/core/LittleEndian.h"
#include "platform/files/File.h"

PackEntry FindPackEntry(std::u16string_view indexPath, std::uint32_t imageNumber, const platform::Device& device) {
  std::optional<platform::File> file = platform::File::Open(device, indexPath, "rb");
  if (!file) return {};
  // Entries are read a block at a time; a block always holds whole entries.
  std::array<std::byte, kPackIndexEntryBytes * 256> block{};
  for (;;) {
    const std::size_t read = file->Read(block);
    for (std::size_t at = 0; at + kPackIndexEntryBytes <= read; at += kPackIndexEntryBytes) {
      if (platform::Load32(block, at) == imageNumber) {
        return {true, platform::Load32(block, at + 4), platform::Load32(block, at + 8)};
      }
    }
    // A short read is the file's end; trailing bytes too few for an entry are ignored.
    if (read < block.size()) return {};
  }
}
