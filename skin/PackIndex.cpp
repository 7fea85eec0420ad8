#include "skin/PackIndex.h"

#include <array>
#include <optional>

#include "platform/files/File.h"

namespace {

std::uint32_t ReadLittleEndian32(const std::byte* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

PackEntry FindPackEntry(std::u16string_view indexPath, std::uint32_t imageNumber, const platform::Device& device) {
  std::optional<platform::File> file = platform::File::Open(device, indexPath, "rb");
  if (!file) return {};
  // Entries are read a block at a time; a block always holds whole entries.
  std::array<std::byte, kPackIndexEntryBytes * 256> block{};
  for (;;) {
    const std::size_t read = file->Read(block);
    for (std::size_t at = 0; at + kPackIndexEntryBytes <= read; at += kPackIndexEntryBytes) {
      if (ReadLittleEndian32(&block[at]) == imageNumber) {
        return {true, ReadLittleEndian32(&block[at + 4]), ReadLittleEndian32(&block[at + 8])};
      }
    }
    if (read < block.size()) return {};
  }
}
