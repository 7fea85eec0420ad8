// Scaling for StretchBlt and its relatives.
#pragma once

#include "platform/ui/gdi/Bitmap.h"

namespace platform {

// Stretch modes. COLORONCOLOR keeps whole source pixels (nearest neighbour); HALFTONE averages
// the source pixels each destination pixel covers when shrinking and interpolates between
// neighbours when enlarging. Every surface here is 24-bit, so the device's monochrome modes
// have no meaning and COLORONCOLOR is the default.
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;

namespace raster {

struct ScaleRequest {
  RECT from;          // source pixels, positive extents; parts outside the source repeat its edge
  SIZE to;            // the whole scaled picture, positive extents
  bool mirrorX = false;
  bool mirrorY = false;
  RECT part;          // the part of the scaled picture wanted, within (0, 0, to.cx, to.cy)
  int mode = COLORONCOLOR;
};

// The pixels of request.part of the scaled picture, in a new bitmap of that size; nothing when
// memory is short or the source is empty.
HBITMAP Scale(const Surface& source, const ScaleRequest& request);

}  // namespace raster
}  // namespace platform
