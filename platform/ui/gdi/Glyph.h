// One rendered character: a coverage image placed relative to the pen on the baseline.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct Glyph {
  int left = 0;     // from the pen position to the image's left column
  int top = 0;      // from the baseline up to the image's top row
  int width = 0;    // image columns
  int rows = 0;     // image rows
  int advance = 0;  // pixels from this pen position to the next
  // rows x width bytes, top row first: 0 leaves the background, 255 is the full text colour.
  std::vector<std::uint8_t> coverage;
};

}  // namespace platform
