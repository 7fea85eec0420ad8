// Pixel loops over a surface. Every area is in surface pixels and already clipped to the
// surface and to the caller's clip; these functions check nothing.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/Surface.h"

namespace platform::raster {

void Fill(const Surface& surface, const RECT& area, COLORREF color);
void Invert(const Surface& surface, const RECT& area);
// Inverts every other pixel: those where (x + y + parity) is even, for the dotted focus frame.
void InvertDotted(const Surface& surface, const RECT& area, int parity);

// Blends `color` over the area through a coverage image whose (0, 0) lies at (originX, originY).
void BlendCoverage(const Surface& surface, const RECT& area, int originX, int originY, const std::uint8_t* coverage,
                   int coverageStride, COLORREF color);

// Copies the pixels of `source` that differ from `key`; the source pixel for area.left/top is
// at sourceX/sourceY.
void CopyKeyed(const Surface& surface, const RECT& area, const Surface& source, int sourceX, int sourceY, COLORREF key);

}  // namespace platform::raster
