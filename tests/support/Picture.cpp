#include "tests/support/Picture.h"

#include <png.h>

namespace testing_support {

std::vector<std::uint8_t> Picture::Area(int left, int top, int right, int bottom) const {
  std::vector<std::uint8_t> pixels;
  if (left < 0 || top < 0 || right > width || bottom > height || left > right || top > bottom) return pixels;
  for (int y = top; y < bottom; ++y) {
    const auto row = rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + left) * 3;
    pixels.insert(pixels.end(), row, row + static_cast<std::ptrdiff_t>(right - left) * 3);
  }
  return pixels;
}

std::optional<Picture> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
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

}  // namespace testing_support
