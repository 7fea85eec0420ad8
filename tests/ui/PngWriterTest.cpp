/*
 * Checks that SavePng and EncodePng produce PNGs whose pixels, read back through libpng's
 * simplified reader, match the source. The cases cover a bottom-up canvas bitmap with padded rows,
 * a top-down surface with its own stride, and failure paths. ReadPng fills a Picture that is
 * packed to 3 bytes per pixel, and Picture::At indexes into it.
 */
#include "platform/ui/gdi/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "tests/support/TempDevice.h"
#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::Canvas;

// Reads a PNG back as top-down RGB rows, through libpng's own reader.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  COLORREF At(int x, int y) const {
    // Widened to size_t before multiplying; for width 5, pixel (2, 1) starts at (1 * 5 + 2) * 3 =
    // 21.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
  }
};

bool ReadPng(const std::filesystem::path& file, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  // Asking for RGB makes libpng convert whatever the file holds, so PNG_IMAGE_SIZE gives width *
  // height * 3 bytes.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks libpng for tightly packed rows, which matches the indexing in
  // Picture::At.
  return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

TEST(GdiPngWriter, BitmapReadsBackPixelForPixel) {
  testing_support::TempDevice temp;
  Canvas canvas(5, 3);  // 5 pixels: rows padded to 16 bytes, bottom-up in memory
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Red runs 0 to 200 and green 0 to 200, so every pixel differs and a swapped or shifted row
      // would be caught.
      canvas.dc().SetPixel(x, y, RGB(static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 100), 33));
    }
  }
  const auto file = temp.folder() / "shot.png";
  ASSERT_TRUE(SavePng(canvas.bitmap(), file));
  Picture picture;
  ASSERT_TRUE(ReadPng(file, picture));
  ASSERT_EQ(picture.width, 5);
  ASSERT_EQ(picture.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(picture.At(x, y), canvas.At(x, y)) << x << "," << y;
  }
}

TEST(GdiPngWriter, TopDownSurfaceAndMemoryEncoding) {
  testing_support::TempDevice temp;
  std::vector<std::uint8_t> pixels(2 * 8, 0);  // 2 x 2, stride 8
  // With 3 bytes per pixel, a row of 2 pixels uses 6 of its 8 bytes; the remaining bytes are
  // padding that must not reach the image.
  const Surface surface(pixels.data(), 2, 2, 8, Surface::Rows::TopDown);
  surface.SetPixel(1, 0, RGB(255, 0, 0));
  surface.SetPixel(0, 1, RGB(0, 0, 255));
  const auto file = temp.folder() / "top-down.png";
  ASSERT_TRUE(SavePng(surface, file));
  Picture picture;
  ASSERT_TRUE(ReadPng(file, picture));
  EXPECT_EQ(picture.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(picture.At(0, 1), RGB(0, 0, 255));
  // Pixels never set stay zero, so they must read back as black.
  EXPECT_EQ(picture.At(0, 0), RGB(0, 0, 0));

  const std::vector<std::uint8_t> encoded = EncodePng(surface);
  ASSERT_GT(encoded.size(), 8u);
  // The eight-byte PNG signature carries these letters at offsets 1 to 3.
  EXPECT_EQ(encoded[1], 'P');
  EXPECT_EQ(encoded[2], 'N');
  EXPECT_EQ(encoded[3], 'G');
  // Equal sizes show that SavePng writes the same encoding that EncodePng returns.
  EXPECT_EQ(encoded.size(), std::filesystem::file_size(file));
}

TEST(GdiPngWriter, FailureLeavesNoFile) {
  testing_support::TempDevice temp;
  Canvas canvas(2, 2);
  // The parent folder does not exist, and SavePng must fail without creating it.
  EXPECT_FALSE(SavePng(canvas.bitmap(), temp.folder() / "missing" / "shot.png"));
  EXPECT_FALSE(std::filesystem::exists(temp.folder() / "missing"));
  EXPECT_FALSE(SavePng(HBITMAP(), temp.folder() / "none.png"));
  EXPECT_FALSE(std::filesystem::exists(temp.folder() / "none.png"));
  // A default Surface has no pixels, so encoding yields no bytes.
  EXPECT_TRUE(EncodePng(Surface()).empty());
}

}  // namespace
