/*
 * Encodes a Surface as 8-bit BGR PNG with libpng's simplified write interface, either to a file or
 * to memory. Describe and RowStride turn the surface into a png_image and a signed stride, and
 * each write frees the image's libpng state afterwards.
 */
#include "platform/ui/gdi/PngWriter.h"

#include <png.h>

#include <system_error>

namespace platform {
namespace {

// libpng's simplified interface reads our rows as they lie: 3 bytes blue, green, red, and a
// negative stride for bottom-up memory, whose first row is the picture's bottom row.
png_image Describe(const Surface& surface) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width());
  image.height = static_cast<png_uint_32>(surface.height());
  image.format = PNG_FORMAT_BGR;
  return image;
}

png_int_32 RowStride(const Surface& surface) {
  // A negative stride tells libpng that the first memory row is the picture's bottom row.
  return surface.rows() == Surface::Rows::BottomUp ? -surface.stride() : surface.stride();
}

}  // namespace

bool SavePng(const Surface& surface, const std::filesystem::path& file) {
  // An empty surface has no PNG form, so it is refused before libpng is called.
  if (surface.empty()) return false;
  png_image image = Describe(surface);
  const bool written = png_image_write_to_file(&image, file.c_str(), 0, surface.memory(), RowStride(surface), nullptr) != 0;
  png_image_free(&image);
  if (!written) {
    std::error_code ignored;
    // A failed write may leave a partial file, which is removed; an error from the removal is
    // ignored.
    std::filesystem::remove(file, ignored);
  }
  return written;
}

bool SavePng(const HBITMAP& bitmap, const std::filesystem::path& file) {
  return bitmap && SavePng(bitmap->surface(), file);
}

std::vector<std::uint8_t> EncodePng(const Surface& surface) {
  if (surface.empty()) return {};
  png_image image = Describe(surface);
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the encoded size in size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, surface.memory(), RowStride(surface), nullptr)) {
    png_image_free(&image);
    return {};
  }
  std::vector<std::uint8_t> encoded(size);
  // The image description is rebuilt so the second write starts from a fresh png_image.
  image = Describe(surface);
  const bool written =
      png_image_write_to_memory(&image, encoded.data(), &size, 0, surface.memory(), RowStride(surface), nullptr) != 0;
  png_image_free(&image);
  if (!written) return {};
  // The final write may use fewer bytes than the estimate, so the vector is trimmed to the
  // reported size.
  encoded.resize(size);
  return encoded;
}

}  // namespace platform
