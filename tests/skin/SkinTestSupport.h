// Helpers for the skin tests: files written into a temporary device, packs built in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skin_test {

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

struct IndexEntry {
  std::uint32_t number;
  std::uint32_t offset;
  std::uint32_t size;
};
std::vector<std::uint8_t> IndexBytes(const std::vector<IndexEntry>& entries);

// A gzip stream of the bytes, as a mask pack's data file holds it.
std::vector<std::uint8_t> Gzip(const std::vector<std::uint8_t>& bytes);

// A PNG of the given kind, written by libpng: `samples` are the raw samples of each row,
// top row first, as libpng takes them for that colour type and bit depth.
std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::uint8_t>& samples, double gamma = 0);

}  // namespace skin_test
