// Writing the skin's packs: an image pack (PNG images one after another, found through an
// index of 12-byte little-endian entries: number, offset, size) and a mask pack (one gzip
// stream of entries, each a 4-byte field then one byte per pixel, bottom row first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/skinpack/Canvas.h"

namespace skinpack {

// Writes a file whole under a temporary name, then puts it in place, so a reader never sees a
// file half written (tests read the install folder while a build may be renewing it).
// Throws std::runtime_error on failure.
void ReplaceFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

class PackWriter {
 public:
  void Add(std::uint32_t number, const Canvas& picture) { entries_.push_back({number, &picture}); }

  // The images over white, as PNG. Throws std::runtime_error on failure.
  void WriteImages(const std::filesystem::path& data, const std::filesystem::path& index) const;
  // The coverages. Throws std::runtime_error on failure.
  void WriteMasks(const std::filesystem::path& data, const std::filesystem::path& index) const;

 private:
  struct Entry {
    std::uint32_t number;
    const Canvas* picture;
  };
  std::vector<Entry> entries_;
};

}  // namespace skinpack
