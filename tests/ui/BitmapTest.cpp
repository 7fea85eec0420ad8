/*
 * Checks the GDI-style bitmap calls from the platform layer: the row stride and pixel byte order
 * of CreateDIBSection, top-down versus bottom-up rows, which headers are refused, and how
 * CreateCompatibleBitmap handles zero and negative sizes. Pixels are written through a memory
 * context that has the bitmap selected, then read back either through that context or straight
 * from the bits pointer. This shows that both views share one buffer.
 */
#include <gtest/gtest.h>

#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::kRed;

// Only the size and resolution are set; the refusal test changes one other field per case starting
// from this base.
BITMAPINFO Header(int width, int height) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biXPelsPerMeter = 3780;
  info.bmiHeader.biYPelsPerMeter = 3780;
  return info;
}

TEST(GdiDibSection, RowsArePaddedToFourBytesAndLieBottomUp) {
  struct Case {
    int width;
    int stride;
  };
  // The stride is width times 3 rounded up to a multiple of 4: width 5 needs 15 bytes, padded to
  // 16; width 241 needs 723, padded to 724.
  for (const Case& c : {Case{1, 4}, Case{4, 12}, Case{5, 16}, Case{8, 24}, Case{240, 720}, Case{241, 724}}) {
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, Header(c.width, 3), DIB_RGB_COLORS, &bits);
    ASSERT_TRUE(bitmap) << c.width;
    EXPECT_EQ(bits, bitmap->bits());
    BITMAP info;
    ASSERT_TRUE(GetObject(bitmap, &info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, 3);
    EXPECT_EQ(info.bmWidthBytes, c.stride) << c.width;
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(info.bmBits, bits);
  }
}

TEST(GdiDibSection, PixelMemoryIsBlueGreenRedWithTheBottomRowFirst) {
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, Header(5, 2), DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(bitmap);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(bitmap);
  dc->SetPixel(0, 0, RGB(0x11, 0x22, 0x33));  // top row: second row in memory
  dc->SetPixel(4, 1, RGB(0x44, 0x55, 0x66));  // bottom row: first row in memory
  const auto* memory = static_cast<const std::uint8_t*>(bits);
  // Bytes are stored blue, green, red, so RGB(0x11, 0x22, 0x33) appears as 33 22 11 starting at
  // byte 16, which is the stride for width 5.
  EXPECT_EQ(memory[16 + 0], 0x33);
  EXPECT_EQ(memory[16 + 1], 0x22);
  EXPECT_EQ(memory[16 + 2], 0x11);
  // Pixel (4, 1) lies in the first memory row at 4 * 3 = 12.
  EXPECT_EQ(memory[12], 0x66);
  EXPECT_EQ(memory[13], 0x55);
  EXPECT_EQ(memory[14], 0x44);

  // Writing the memory is seen by the context.
  auto* writable = static_cast<std::uint8_t*>(bits);
  writable[0] = 0xFF;
  // Byte 0 is the blue byte of the bottom-left pixel, logical (0, 1).
  EXPECT_EQ(dc->GetPixel(0, 1), RGB(0, 0, 0xFF));
}

TEST(GdiDibSection, NegativeHeightMeansTopDownRows) {
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, Header(2, -3), DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(bitmap);
  // height() reports the magnitude, 3, and not the signed header value.
  EXPECT_EQ(bitmap->height(), 3);
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(bitmap);
  dc->SetPixel(0, 0, kRed);
  // With top-down rows pixel (0, 0) starts at byte 0, and red is the third byte of a pixel.
  EXPECT_EQ(static_cast<const std::uint8_t*>(bits)[2], 0xFF);
}

TEST(GdiDibSection, RefusesWhatIsNotAPlain24BitPicture) {
  struct Case {
    const char* name;
    BITMAPINFO info;
    std::uint32_t usage;
  };
  BITMAPINFO depth = Header(4, 4);
  depth.bmiHeader.biBitCount = 32;
  BITMAPINFO compressed = Header(4, 4);
  compressed.bmiHeader.biCompression = 3;
  BITMAPINFO shortHeader = Header(4, 4);
  shortHeader.bmiHeader.biSize = 12;
  const Case cases[] = {
      {"32 bits", depth, DIB_RGB_COLORS},
      {"compressed", compressed, DIB_RGB_COLORS},
      {"short header", shortHeader, DIB_RGB_COLORS},
      {"palette usage", Header(4, 4), 1},
      {"zero width", Header(0, 4), DIB_RGB_COLORS},
      {"zero height", Header(4, 0), DIB_RGB_COLORS},
      {"negative width", Header(-4, 4), DIB_RGB_COLORS},
      {"size overflows", Header(0x7FFFFFFF, 0x7FFFFFFF), DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    // bits starts out non-null, so the check below proves that the failing call clears it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, c.info, c.usage, &bits), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
}

TEST(GdiCompatibleBitmap, ZeroSizeGivesOnePixelAndNegativeNothing) {
  // A zero width gives a 1x1 bitmap even though the height asked for is 10.
  const HBITMAP zero = CreateCompatibleBitmap(nullptr, 0, 10);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->width(), 1);
  EXPECT_EQ(zero->height(), 1);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 10), nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 240, 320);
  ASSERT_TRUE(bitmap);
  // New bitmaps are black, as on the device.
  EXPECT_EQ(bitmap->surface().GetPixel(239, 319), RGB(0, 0, 0));
  BITMAP info;
  // A null handle gives false.
  EXPECT_FALSE(GetObject(HBITMAP(), &info));
}

}  // namespace
