// Screenshots as tests read them back: a PNG file as 8-bit RGB rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  // The pixels of the rectangle [left, right) x [top, bottom), row by row; empty when it does not
  // lie inside the picture.
  std::vector<std::uint8_t> Area(int left, int top, int right, int bottom) const;
};

// The share of the pixels from row `top` down whose colour differs by more than `tolerance` in a
// channel; 1 for pictures of different sizes. Screenshots are compared loosely by it: font
// hinting moves a few edge pixels, a misplaced control moves many.
double DifferentShare(const Picture& a, const Picture& b, int top = 0, int tolerance = 64);

// The picture, or nothing when the file is missing or no PNG.
std::optional<Picture> ReadPng(const std::filesystem::path& path);

}  // namespace testing_support
