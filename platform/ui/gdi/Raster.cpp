/*
 * Pixel loops over 3-byte blue-green-red surface pixels: solid fill, full and dotted inversion,
 * coverage blending and colour-keyed copy. Every loop walks rows from area.top to area.bottom and
 * takes each row's start from Surface::Pixel. Mix is the single blend step that BlendCoverage
 * uses.
 */
#include "platform/ui/gdi/Raster.h"

#include <cstring>

namespace platform::raster {
namespace {

// (a * alpha + b * (255 - alpha)) / 255, rounded, without a division.
std::uint8_t Mix(std::uint8_t a, std::uint8_t b, unsigned alpha) {
  // The + 128 rounds, and adding value >> 8 before the final shift stands in for dividing by 255.
  // For example, a = 255, b = 0 and alpha = 128 give 32768, then 32896 >> 8 = 128, which matches
  // 32640 / 255.
  const unsigned value = a * alpha + b * (255 - alpha) + 128;
  return static_cast<std::uint8_t>((value + (value >> 8)) >> 8);
}

}  // namespace

void Fill(const Surface& surface, const RECT& area, COLORREF color) {
  const std::uint8_t blue = GetBValue(color);
  const std::uint8_t green = GetGValue(color);
  const std::uint8_t red = GetRValue(color);
  const auto bytes = static_cast<std::size_t>(RectWidth(area)) * 3;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint8_t* row = surface.Pixel(area.left, y);
    // A grey colour has three equal bytes, so a single memset fills the row.
    if (blue == green && green == red) {
      std::memset(row, blue, bytes);
      continue;
    }
    for (std::size_t i = 0; i < bytes; i += 3) {
      row[i] = blue;
      row[i + 1] = green;
      row[i + 2] = red;
    }
  }
}

void Invert(const Surface& surface, const RECT& area) {
  const auto bytes = static_cast<std::size_t>(RectWidth(area)) * 3;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint8_t* row = surface.Pixel(area.left, y);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
  }
}

void InvertDotted(const Surface& surface, const RECT& area, int parity) {
  for (int y = area.top; y < area.bottom; ++y) {
    // The first x in each row is moved by 0 or 1 so that x + y + parity is even; for example left
    // 3, y 0 and parity 0 start at x = 4.
    const int first = area.left + ((area.left + y + parity) & 1);
    for (int x = first; x < area.right; x += 2) {
      std::uint8_t* pixel = surface.Pixel(x, y);
      for (int i = 0; i < 3; ++i) pixel[i] = static_cast<std::uint8_t>(~pixel[i]);
    }
  }
}

void BlendCoverage(const Surface& surface, const RECT& area, int originX, int originY, const std::uint8_t* coverage,
                   int coverageStride, COLORREF color) {
  const std::uint8_t blue = GetBValue(color);
  const std::uint8_t green = GetGValue(color);
  const std::uint8_t red = GetRValue(color);
  for (int y = area.top; y < area.bottom; ++y) {
    // Points into the coverage image at the area's top-left, offset from the image's origin, so
    // each surface pixel lines up with its coverage byte.
    const std::uint8_t* alpha = coverage + static_cast<std::ptrdiff_t>(y - originY) * coverageStride + (area.left - originX);
    std::uint8_t* pixel = surface.Pixel(area.left, y);
    for (int x = area.left; x < area.right; ++x, ++alpha, pixel += 3) {
      const unsigned a = *alpha;
      // Zero coverage leaves the pixel as it is, and full coverage writes the colour without
      // blending.
      if (a == 0) continue;
      if (a == 255) {
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        continue;
      }
      pixel[0] = Mix(blue, pixel[0], a);
      pixel[1] = Mix(green, pixel[1], a);
      pixel[2] = Mix(red, pixel[2], a);
    }
  }
}

void CopyKeyed(const Surface& surface, const RECT& area, const Surface& source, int sourceX, int sourceY, COLORREF key) {
  const std::uint8_t blue = GetBValue(key);
  const std::uint8_t green = GetGValue(key);
  const std::uint8_t red = GetRValue(key);
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint8_t* from = source.Pixel(sourceX, sourceY + (y - area.top));
    std::uint8_t* to = surface.Pixel(area.left, y);
    for (int x = area.left; x < area.right; ++x, from += 3, to += 3) {
      // Only an exact match on all three channels is treated as the key and skipped.
      if (from[0] == blue && from[1] == green && from[2] == red) continue;
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

}  // namespace platform::raster
