/*
 * Loads PNG screenshots into RGB rows with libpng's simplified reader. It cuts rectangles out of a
 * picture and scores two pictures by the share of their pixels that differ.
 */
#include "tests/support/Picture.h"

#include <cstdlib>

#include <png.h>

namespace testing_support {

std::vector<std::uint8_t> Picture::Area(int left, int top, int right, int bottom) const {
  std::vector<std::uint8_t> pixels;
  if (left < 0 || top < 0 || right > width || bottom > height || left > right || top > bottom) return pixels;
  for (int y = top; y < bottom; ++y) {
    // Example: with width 10, row 2 and left 4, the row starts at byte (2*10+4)*3 = 72.
    const auto row = rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + left) * 3;
    pixels.insert(pixels.end(), row, row + static_cast<std::ptrdiff_t>(right - left) * 3);
  }
  return pixels;
}

std::optional<Picture> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Asking for RGB before the finish call makes libpng convert any stored format to three bytes a
  // pixel, and PNG_IMAGE_SIZE then sizes the buffer for that.
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

double DifferentShare(const Picture& a, const Picture& b, int top, int tolerance) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  const std::vector<std::uint8_t> left = a.Area(0, top, a.width, a.height);
  const std::vector<std::uint8_t> right = b.Area(0, top, b.width, b.height);
  // A top at or past the last row, or a negative top, leaves no pixels and scores as fully
  // different.
  if (left.empty()) return 1.0;
  std::size_t different = 0;
  for (std::size_t pixel = 0; pixel + 2 < left.size(); pixel += 3) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // A pixel counts once when any of its channels differs by more than tolerance. With 64, 200
      // against 130 counts, but 200 against 140 does not.
      if (std::abs(int{left[pixel + channel]} - int{right[pixel + channel]}) > tolerance) {
        ++different;
        break;
      }
    }
  }
  return static_cast<double>(different) / static_cast<double>(left.size() / 3);
}

}  // namespace testing_support
