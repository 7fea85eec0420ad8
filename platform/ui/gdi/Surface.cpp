/*
 * Sets up the row addressing that Surface::Row relies on, and converts single pixels between
 * COLORREF and the blue, green, red bytes in memory.
 */
#include "platform/ui/gdi/Surface.h"

namespace platform {

Surface::Surface(std::uint8_t* memory, int width, int height, int stride, Rows rows)
    : memory_(memory), width_(width), height_(height), stride_(stride), rows_(rows) {
  if (rows == Rows::BottomUp) {
    // In bottom-up memory the picture's top row is the last row in memory, and rows step
    // backwards. For height 3 and stride 12, top_ = memory + 24, pitch_ = -12, and Row(2) is
    // memory itself.
    top_ = memory + static_cast<std::ptrdiff_t>(height - 1) * stride;
    pitch_ = -static_cast<std::ptrdiff_t>(stride);
  } else {
    top_ = memory;
    pitch_ = stride;
  }
}

COLORREF Surface::GetPixel(int x, int y) const {
  const std::uint8_t* pixel = Pixel(x, y);
  return RGB(pixel[2], pixel[1], pixel[0]);
}

void Surface::SetPixel(int x, int y, COLORREF color) const {
  std::uint8_t* pixel = Pixel(x, y);
  pixel[0] = GetBValue(color);
  pixel[1] = GetGValue(color);
  pixel[2] = GetRValue(color);
}

}  // namespace platform
