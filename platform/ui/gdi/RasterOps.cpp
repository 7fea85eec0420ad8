/*
 * Carries out raster operations between a destination area, an optional source surface and a solid
 * pattern colour. BlitRop handles common operations with fills, inversion, memcpy or a byte-wise
 * combine. Any other operation goes through ApplyRop, byte by byte, with the operation index given
 * by RopIndex.
 */
#include "platform/ui/gdi/RasterOps.h"

#include <array>
#include <cstring>

#include "platform/ui/gdi/Raster.h"

namespace platform::raster {
namespace {

template <class Combine>
void ForEachByte(const Surface& surface, const RECT& area, const Surface& source, int sourceX, int sourceY, Combine combine) {
  // Combines source and destination byte for byte at the same offsets, so blue, green and red are
  // treated alike.
  const auto bytes = static_cast<std::size_t>(RectWidth(area)) * 3;
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint8_t* from = source.Pixel(sourceX, sourceY + (y - area.top));
    std::uint8_t* to = surface.Pixel(area.left, y);
    for (std::size_t i = 0; i < bytes; ++i) to[i] = combine(from[i], to[i]);
  }
}

}  // namespace

// Each set bit of the index names one combination of pattern, source and destination bits: bit
// value 4 is pattern, 2 is source and 1 is destination. The result is the OR of those minterms.
// For example, 0xCC sets bits 2, 3, 6 and 7, which all have source set, so the result equals the
// source.
std::uint8_t ApplyRop(std::uint8_t index, std::uint8_t pattern, std::uint8_t source, std::uint8_t destination) {
  unsigned result = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!(index & (1u << bit))) continue;
    const unsigned p = (bit & 4) ? pattern : static_cast<std::uint8_t>(~pattern);
    const unsigned s = (bit & 2) ? source : static_cast<std::uint8_t>(~source);
    const unsigned d = (bit & 1) ? destination : static_cast<std::uint8_t>(~destination);
    result |= p & s & d;
  }
  return static_cast<std::uint8_t>(result);
}

void BlitRop(const Surface& surface, const RECT& area, const Surface* source, int sourceX, int sourceY, COLORREF pattern,
             std::uint32_t rop) {
  switch (rop) {
    case BLACKNESS:
      Fill(surface, area, RGB(0, 0, 0));
      return;
    case WHITENESS:
      Fill(surface, area, RGB(255, 255, 255));
      return;
    case PATCOPY:
      Fill(surface, area, pattern);
      return;
    case DSTINVERT:
      Invert(surface, area);
      return;
    case SRCCOPY: {
      const auto bytes = static_cast<std::size_t>(RectWidth(area)) * 3;
      for (int y = area.top; y < area.bottom; ++y) {
        // This path and the other source operations dereference source, so it must be non-null for
        // them.
        std::memcpy(surface.Pixel(area.left, y), source->Pixel(sourceX, sourceY + (y - area.top)), bytes);
      }
      return;
    }
    case SRCAND:
      ForEachByte(surface, area, *source, sourceX, sourceY, [](std::uint8_t s, std::uint8_t d) { return static_cast<std::uint8_t>(s & d); });
      return;
    case SRCPAINT:
      ForEachByte(surface, area, *source, sourceX, sourceY, [](std::uint8_t s, std::uint8_t d) { return static_cast<std::uint8_t>(s | d); });
      return;
    case SRCINVERT:
      ForEachByte(surface, area, *source, sourceX, sourceY, [](std::uint8_t s, std::uint8_t d) { return static_cast<std::uint8_t>(s ^ d); });
      return;
    default:
      break;
  }
  // Any other operation, byte by byte; the pattern bytes follow the pixel's channel order.
  const std::uint8_t index = RopIndex(rop);
  const std::array<std::uint8_t, 3> patternBytes{GetBValue(pattern), GetGValue(pattern), GetRValue(pattern)};
  for (int y = area.top; y < area.bottom; ++y) {
    // Without a source surface, the source byte used is 0.
    const std::uint8_t* from = source ? source->Pixel(sourceX, sourceY + (y - area.top)) : nullptr;
    std::uint8_t* to = surface.Pixel(area.left, y);
    for (int x = 0; x < RectWidth(area) * 3; ++x) {
      // x % 3 picks the blue, green or red pattern byte that matches the channel being written.
      to[x] = ApplyRop(index, patternBytes[static_cast<std::size_t>(x % 3)], from ? from[x] : 0, to[x]);
    }
  }
}

}  // namespace platform::raster
