// A view of 24-bit pixel memory that someone else owns: a bitmap's, or a window's backing
// store. Pixels are 3 bytes in the order blue, green, red. Rows may lie bottom-up (the device's
// DIB layout: the first row in memory is the picture's bottom row) or top-down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/gdi/Color.h"
#include "platform/ui/gdi/Geometry.h"

namespace platform {

class Surface {
 public:
  enum class Rows { BottomUp, TopDown };

  Surface() = default;
  // stride: bytes from one row in memory to the next, at least width * 3.
  Surface(std::uint8_t* memory, int width, int height, int stride, Rows rows);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  Rows rows() const { return rows_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  RECT bounds() const { return {0, 0, width_, height_}; }
  // The first byte of pixel memory, whatever the row order.
  std::uint8_t* memory() const { return memory_; }

  // Row y counted from the top of the picture.
  std::uint8_t* Row(int y) const { return top_ + static_cast<std::ptrdiff_t>(y) * pitch_; }
  std::uint8_t* Pixel(int x, int y) const { return Row(y) + static_cast<std::ptrdiff_t>(x) * 3; }
  // Signed step in bytes from a row to the one below it in the picture.
  std::ptrdiff_t pitch() const { return pitch_; }

  COLORREF GetPixel(int x, int y) const;
  void SetPixel(int x, int y, COLORREF color) const;

 private:
  std::uint8_t* memory_ = nullptr;
  std::uint8_t* top_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::ptrdiff_t pitch_ = 0;
  Rows rows_ = Rows::BottomUp;
};

}  // namespace platform
