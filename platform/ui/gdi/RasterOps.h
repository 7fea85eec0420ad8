// Ternary raster operations: every bit of the result is a function of the pattern (brush),
// source and destination bits, given by the third byte of the operation code.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/Surface.h"

namespace platform {

inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t SRCERASE = 0x00440328;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr std::uint32_t MERGECOPY = 0x00C000CA;
inline constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t PATPAINT = 0x00FB0A09;
inline constexpr std::uint32_t PATINVERT = 0x005A0049;
inline constexpr std::uint32_t DSTINVERT = 0x00550009;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

namespace raster {

constexpr std::uint8_t RopIndex(std::uint32_t rop) { return static_cast<std::uint8_t>((rop >> 16) & 0xFF); }
constexpr bool RopUsesSource(std::uint32_t rop) { return ((RopIndex(rop) >> 2) ^ RopIndex(rop)) & 0x33; }
constexpr bool RopUsesPattern(std::uint32_t rop) { return ((RopIndex(rop) >> 4) ^ RopIndex(rop)) & 0x0F; }

// One byte of the result: bit i of the index is the result for pattern bit (i & 4), source bit
// (i & 2) and destination bit (i & 1).
std::uint8_t ApplyRop(std::uint8_t index, std::uint8_t pattern, std::uint8_t source, std::uint8_t destination);

// Combines `area` of the surface with the source (pixel for area.left/top at sourceX/sourceY;
// may be null when the operation uses none) and the pattern colour. The source must not overlap
// the area in memory.
void BlitRop(const Surface& surface, const RECT& area, const Surface* source, int sourceX, int sourceY, COLORREF pattern,
             std::uint32_t rop);

}  // namespace raster
}  // namespace platform
