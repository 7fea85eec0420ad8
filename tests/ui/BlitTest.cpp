/*
 * Checks the blit family of a drawing context: BitBlt, PatBlt, StretchBlt in both its default
 * nearest-neighbour mode and HALFTONE, TransparentImage, and icon drawing. Each test builds Canvas
 * objects, draws through their dc(), and inspects the result with At, Count, CountOther and
 * InkBounds. Numbered fills a source so that each pixel encodes its own coordinates, which lets
 * every expected target value be traced back to the source pixel it came from. The
 * raster-operation table states each code as the bitwise formula it must compute on the pattern,
 * source and destination bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::Canvas;
using gdi_testing::kBlack;
using gdi_testing::kBlue;
using gdi_testing::kGreen;
using gdi_testing::kRed;
using gdi_testing::kWhite;

// A source whose every pixel tells where it came from: RGB(x * 10, y * 10, 7).
Canvas Numbered(int width, int height) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    // x * 10 and y * 10 wrap once a coordinate passes 25, so the tests keep their sizes at 8 or
    // below.
    for (int x = 0; x < width; ++x) canvas.dc().SetPixel(x, y, RGB(static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7));
  }
  return canvas;
}

TEST(GdiBitBlt, CopiesTheSourceRectangle) {
  Canvas source = Numbered(6, 6);
  Canvas target(8, 8);
  // Copies a 3x2 block from source (2, 3) to target (1, 2); the bounds are exclusive at the right
  // and bottom, so 1 + 3 = 4 and 2 + 2 = 4.
  EXPECT_TRUE(target.dc().BitBlt(1, 2, 3, 2, source.get(), 2, 3, SRCCOPY));
  EXPECT_EQ(target.InkBounds(), (RECT{1, 2, 4, 4}));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(target.At(1 + x, 2 + y), RGB(static_cast<std::uint8_t>((2 + x) * 10), static_cast<std::uint8_t>((3 + y) * 10), 7));
    }
  }
}

TEST(GdiBitBlt, RasterOperationsCombinePatternSourceAndDestination) {
  const std::uint8_t p = 0xF0;  // brush
  const std::uint8_t s = 0xCC;  // source
  const std::uint8_t d = 0xAA;  // destination
  struct Case {
    const char* name;
    std::uint32_t rop;
    std::uint8_t expected;
  };
  // Across their eight bit positions, 0xF0, 0xCC and 0xAA hold every combination of pattern,
  // source and destination bits, so each expected byte is the operation's whole truth table; for
  // SRCAND, 0xCC & 0xAA = 0x88.
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, s},
      {"SRCAND", SRCAND, static_cast<std::uint8_t>(s & d)},
      {"SRCPAINT", SRCPAINT, static_cast<std::uint8_t>(s | d)},
      {"SRCINVERT", SRCINVERT, static_cast<std::uint8_t>(s ^ d)},
      {"SRCERASE", SRCERASE, static_cast<std::uint8_t>(s & ~d)},
      {"NOTSRCCOPY", NOTSRCCOPY, static_cast<std::uint8_t>(~s)},
      {"NOTSRCERASE", NOTSRCERASE, static_cast<std::uint8_t>(~(s | d))},
      {"MERGECOPY", MERGECOPY, static_cast<std::uint8_t>(p & s)},
      {"MERGEPAINT", MERGEPAINT, static_cast<std::uint8_t>(~s | d)},
      {"PATCOPY", PATCOPY, p},
      {"PATPAINT", PATPAINT, static_cast<std::uint8_t>(p | ~s | d)},
      {"PATINVERT", PATINVERT, static_cast<std::uint8_t>(p ^ d)},
      {"DSTINVERT", DSTINVERT, static_cast<std::uint8_t>(~d)},
      {"BLACKNESS", BLACKNESS, 0x00},
      {"WHITENESS", WHITENESS, 0xFF},
  };
  for (const Case& c : cases) {
    Canvas source(3, 2, RGB(s, s, s));
    Canvas target(3, 2, RGB(d, d, d));
    target.dc().SelectObject(CreateSolidBrush(RGB(p, p, p)));
    EXPECT_TRUE(target.dc().BitBlt(0, 0, 3, 2, source.get(), 0, 0, c.rop)) << c.name;
    EXPECT_EQ(target.At(2, 1), RGB(c.expected, c.expected, c.expected)) << c.name;
    // A count of 6 covers the whole 3x2 target, so the operation reached every pixel.
    EXPECT_EQ(target.Count(RGB(c.expected, c.expected, c.expected)), 6) << c.name;
  }
}

TEST(GdiBitBlt, PatternBytesFollowTheBrushColour) {
  const COLORREF brush = RGB(0x12, 0x34, 0x56);
  Canvas target(2, 2, kBlack);
  target.dc().SelectObject(CreateSolidBrush(brush));
  // XOR with black leaves the brush colour unchanged, so each channel of the pattern must come
  // from the matching channel of the brush.
  EXPECT_TRUE(target.dc().PatBlt(0, 0, 2, 2, PATINVERT));
  EXPECT_EQ(target.At(1, 1), brush);
  Canvas source(2, 2, kWhite);
  // A white source ANDed with the pattern leaves the brush colour.
  EXPECT_TRUE(target.dc().BitBlt(0, 0, 2, 2, source.get(), 0, 0, MERGECOPY));
  EXPECT_EQ(target.At(0, 0), brush);
  // PatBlt has no source, so an operation that reads one is refused.
  EXPECT_FALSE(target.dc().PatBlt(0, 0, 2, 2, PATPAINT));  // it reads a source
}

TEST(GdiBitBlt, NeedsASourceOnlyWhenTheOperationUsesOne) {
  Canvas target(4, 4);
  // SRCCOPY reads a source, so a null source fails; BLACKNESS reads none and paints all 16 pixels.
  EXPECT_FALSE(target.dc().BitBlt(0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(target.dc().BitBlt(0, 0, 4, 4, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(target.Count(kBlack), 16);
}

TEST(GdiBitBlt, SourcePixelsOutsideTheSourceAreNotDrawn) {
  Canvas source(4, 4, kRed);
  Canvas target(8, 8);
  // A source origin of (-2, -1) places the 4x4 source at target (2, 1) to (6, 5); target pixels
  // that map outside the source are left untouched.
  target.dc().BitBlt(0, 0, 8, 8, source.get(), -2, -1, SRCCOPY);
  EXPECT_EQ(target.InkBounds(), (RECT{2, 1, 6, 5}));
  EXPECT_EQ(target.Count(kRed), 16);
}

TEST(GdiBitBlt, OverlappingCopyWithinOneBitmapScrolls) {
  Canvas canvas = Numbered(6, 6);
  Canvas expected = Numbered(6, 6);
  // Shifts the picture one pixel down and right within the same bitmap; the result can only match
  // the shifted original if the copy never reads a pixel it has already overwritten.
  canvas.dc().BitBlt(1, 1, 5, 5, canvas.get(), 0, 0, SRCCOPY);
  for (int y = 1; y < 6; ++y) {
    for (int x = 1; x < 6; ++x) EXPECT_EQ(canvas.At(x, y), expected.At(x - 1, y - 1)) << x << "," << y;
  }
  canvas.dc().BitBlt(0, 0, 5, 5, canvas.get(), 1, 1, SRCCOPY);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.At(x, y), expected.At(x, y)) << x << "," << y;
  }
}

TEST(GdiBitBlt, HonoursBothViewportsAndTheClip) {
  Canvas source = Numbered(6, 6);
  source.dc().SetViewportOrgEx(-2, -2, nullptr);  // logical (2, 2) is pixel (0, 0)
  Canvas target(8, 8);
  target.dc().SetViewportOrgEx(1, 1, nullptr);
  // The clip is logical (0, 0) to (2, 1); with the viewport at +1 that covers pixels (1, 1) to (3,
  // 2), the bounds expected below.
  target.dc().IntersectClipRect(0, 0, 2, 1);
  target.dc().BitBlt(0, 0, 4, 4, source.get(), 2, 2, SRCCOPY);
  EXPECT_EQ(target.InkBounds(), (RECT{1, 1, 3, 2}));
  // Target pixel (1, 1) is logical (0, 0), which reads logical source (2, 2), that is source pixel
  // (0, 0) = RGB(0, 0, 7).
  EXPECT_EQ(target.At(1, 1), RGB(0, 0, 7));
  EXPECT_EQ(target.At(2, 1), RGB(10, 0, 7));
}

TEST(GdiStretchBlt, NearestNeighbourEnlargesPixelsIntoBlocks) {
  Canvas source = Numbered(3, 2);
  Canvas target(6, 4);
  EXPECT_TRUE(target.dc().StretchBlt(0, 0, 6, 4, source.get(), 0, 0, 3, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y) {
    // Doubling in each direction: target (x, y) takes source (x / 2, y / 2).
    for (int x = 0; x < 6; ++x) EXPECT_EQ(target.At(x, y), source.At(x / 2, y / 2)) << x << "," << y;
  }
}

TEST(GdiStretchBlt, NearestNeighbourShrinksByDroppingPixels) {
  Canvas source = Numbered(8, 4);
  Canvas target(4, 2);
  target.dc().StretchBlt(0, 0, 4, 2, source.get(), 0, 0, 8, 4, SRCCOPY);
  for (int y = 0; y < 2; ++y) {
    // Halving samples the second pixel of each pair, source (2x + 1, 2y + 1).
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.At(x, y), source.At(2 * x + 1, 2 * y + 1)) << x << "," << y;
  }
}

TEST(GdiStretchBlt, HalftoneShrinkAveragesTheCoveredPixels) {
  Canvas source(4, 4, kWhite);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      if ((x + y) % 2 == 0) source.dc().SetPixel(x, y, kBlack);
    }
  }
  // A checkerboard that should average to grey, with its top-right quadrant then made solid red.
  source.dc().FillSolidRect({2, 0, 4, 2}, kRed);
  Canvas target(2, 2);
  target.dc().SetStretchBltMode(HALFTONE);
  target.dc().StretchBlt(0, 0, 2, 2, source.get(), 0, 0, 4, 4, SRCCOPY);
  const COLORREF grey = target.At(0, 0);
  // Each 2x2 block holds two black and two white pixels, which average to about 128 per channel.
  EXPECT_NEAR(GetRValue(grey), 128, 1);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(target.At(1, 0), kRed);
  EXPECT_EQ(target.At(0, 1), grey);
}

TEST(GdiStretchBlt, HalftoneEnlargeBlendsBetweenNeighbours) {
  Canvas source(2, 1);
  source.dc().SetPixel(0, 0, kBlack);
  source.dc().SetPixel(1, 0, kWhite);
  Canvas target(8, 1);
  target.dc().SetStretchBltMode(HALFTONE);
  target.dc().StretchBlt(0, 0, 8, 1, source.get(), 0, 0, 2, 1, SRCCOPY);
  // The ends keep the source colours; the loop then requires a non-decreasing ramp with at least
  // three intermediate values.
  EXPECT_EQ(target.At(0, 0), kBlack);
  EXPECT_EQ(target.At(7, 0), kWhite);
  int previous = -1;
  int between = 0;
  for (int x = 0; x < 8; ++x) {
    const int value = GetRValue(target.At(x, 0));
    EXPECT_GE(value, previous) << x;
    previous = value;
    between += (value > 0 && value < 255) ? 1 : 0;
  }
  EXPECT_GE(between, 3);
}

TEST(GdiStretchBlt, OppositeSignsMirror) {
  Canvas source = Numbered(4, 1);
  Canvas target(4, 1);
  // A negative destination width drawn from x = 3 mirrors the picture, so target x takes source 3
  // - x; in the second call both widths are negative and the two flips cancel.
  target.dc().StretchBlt(3, 0, -4, 1, source.get(), 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(target.At(x, 0), source.At(3 - x, 0)) << x;
  Canvas same(4, 1);
  same.dc().StretchBlt(3, 0, -4, 1, source.get(), 3, 0, -4, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(same.At(x, 0), source.At(x, 0)) << x;
}

TEST(GdiStretchBlt, ClippedStretchMatchesTheUnclippedPicture) {
  Canvas source = Numbered(5, 3);
  Canvas whole(13, 7);
  whole.dc().SetStretchBltMode(HALFTONE);
  whole.dc().StretchBlt(0, 0, 13, 7, source.get(), 0, 0, 5, 3, SRCCOPY);
  Canvas part(13, 7);
  part.dc().SetStretchBltMode(HALFTONE);
  part.dc().IntersectClipRect(4, 2, 9, 6);
  // Clipping must not move the sampling grid, so pixels inside the clip match the full stretch
  // exactly.
  part.dc().StretchBlt(0, 0, 13, 7, source.get(), 0, 0, 5, 3, SRCCOPY);
  for (int y = 2; y < 6; ++y) {
    for (int x = 4; x < 9; ++x) EXPECT_EQ(part.At(x, y), whole.At(x, y)) << x << "," << y;
  }
  // Rows 0 and 1 lie outside the clip, so they keep the white background.
  EXPECT_EQ(part.CountOther({0, 0, 13, 2}, kWhite), 0);
}

TEST(GdiStretchBlt, CombinesWithRasterOperations) {
  Canvas source(1, 1, RGB(0x0F, 0x0F, 0x0F));
  Canvas target(4, 4, RGB(0xF0, 0xF0, 0xF0));
  // The 1x1 source is stretched over 16 pixels, and 0x0F | 0xF0 = 0xFF in each channel gives
  // white.
  target.dc().StretchBlt(0, 0, 4, 4, source.get(), 0, 0, 1, 1, SRCPAINT);
  EXPECT_EQ(target.Count(kWhite), 16);
}

TEST(GdiTransparentImage, LeavesOutTheKeyColour) {
  Canvas source(2, 2, kGreen);
  source.dc().SetPixel(1, 1, kRed);
  Canvas target(4, 4, kBlue);
  // The 2x2 source is doubled, so the red pixel covers the bottom-right 2x2 block; the green key
  // pixels draw nothing and leave 12 blue.
  EXPECT_TRUE(target.dc().TransparentImage(0, 0, 4, 4, source.get(), 0, 0, 2, 2, kGreen));
  EXPECT_EQ(target.Count(kRed), 4);
  EXPECT_EQ(target.Count(kBlue), 12);
  EXPECT_EQ(target.CountOther({2, 2, 4, 4}, kRed), 0);

  Canvas direct(2, 2, kBlue);
  // This form takes the bitmap handle instead of a context; a negative width is refused.
  EXPECT_TRUE(direct.dc().TransparentImage(0, 0, 2, 2, source.bitmap(), 0, 0, 2, 2, kGreen));
  EXPECT_EQ(direct.At(1, 1), kRed);
  EXPECT_EQ(direct.At(0, 0), kBlue);
  EXPECT_FALSE(direct.dc().TransparentImage(0, 0, -2, 2, source.bitmap(), 0, 0, 2, 2, kGreen));
}

TEST(GdiIcons, MaskKeepsTheBackgroundWhereWhite) {
  Canvas mask(2, 2, kBlack);
  mask.dc().SetPixel(1, 0, kWhite);  // transparent corner
  Canvas color(2, 2, kRed);
  color.dc().SetPixel(1, 0, kBlack);
  ICONINFO info;
  info.hbmMask = mask.bitmap();
  info.hbmColor = color.bitmap();
  // White in the mask keeps the background and black draws the colour bitmap.
  const HICON icon = CreateIconIndirect(info);
  ASSERT_TRUE(icon);
  mask.dc().FillSolidRect({0, 0, 2, 2}, kWhite);  // the icon keeps its own copy

  Canvas target(4, 4, kBlue);
  EXPECT_TRUE(target.dc().DrawIcon(1, 1, icon));
  // Drawn at (1, 1), the icon's transparent (1, 0) falls on target (2, 1), which stays blue.
  EXPECT_EQ(target.At(1, 1), kRed);
  EXPECT_EQ(target.At(2, 1), kBlue);
  EXPECT_EQ(target.At(2, 2), kRed);
  EXPECT_EQ(target.Count(kRed), 3);

  Canvas big(4, 4, kBlue);
  EXPECT_TRUE(big.dc().DrawIconEx(0, 0, icon, 4, 4, DI_NORMAL));
  // At 4x4 each icon pixel becomes a 2x2 block: three red pixels give 12, and the transparent
  // corner's block stays blue.
  EXPECT_EQ(big.Count(kRed), 12);
  EXPECT_EQ(big.CountOther({2, 0, 4, 2}, kBlue), 0);

  Canvas maskOnly(2, 2, kBlue);
  // With DI_MASK only the mask is drawn: its black pixels turn the target black and its white
  // pixel leaves blue.
  maskOnly.dc().DrawIconEx(0, 0, icon, 0, 0, DI_MASK);
  EXPECT_EQ(maskOnly.At(0, 0), kBlack);
  EXPECT_EQ(maskOnly.At(1, 0), kBlue);
}

TEST(GdiIcons, MismatchedOrMissingBitmapsAreRefused) {
  ICONINFO info;
  info.hbmMask = CreateCompatibleBitmap(nullptr, 2, 2);
  // A missing colour bitmap is refused, and so is one whose size (3x2) differs from the mask's
  // (2x2).
  EXPECT_EQ(CreateIconIndirect(info), nullptr);
  info.hbmColor = CreateCompatibleBitmap(nullptr, 3, 2);
  EXPECT_EQ(CreateIconIndirect(info), nullptr);
  Canvas target(2, 2);
  EXPECT_FALSE(target.dc().DrawIcon(0, 0, nullptr));
}

}  // namespace
