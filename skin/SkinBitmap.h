// A decoded skin image: a 24-bit DIB section whose width is rounded up to a multiple of 4
// pixels (the stride), so every row is exactly stride x 3 bytes. Rows are bottom-up, bytes blue,
// green, red; width and height keep the image's true size.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/ui/gdi/Gdi.h"

class CSkinBitmap {
 public:
  // The largest side a skin image may have; larger requests fail.
  static constexpr int kMaxSide = 4096;

  CSkinBitmap() = default;
  virtual ~CSkinBitmap();
  CSkinBitmap(const CSkinBitmap&) = delete;
  CSkinBitmap& operator=(const CSkinBitmap&) = delete;

  // A black bitmap of that size in place of any previous one. The context plays no part here:
  // every surface is 24-bit. False (and empty) for a side that is not positive or too large.
  bool Create(int width, int height, platform::HDC dc = nullptr);
  // The area (left, top)-(right, bottom) of a context, copied.
  bool Capture(platform::HDC dc, int left, int top, int right, int bottom);
  // `rgb`: top-down rows of exactly width x 3 bytes, red, green, blue. False when the data is
  // shorter than that or the bitmap cannot be made.
  bool SetPixels(std::span<const std::uint8_t> rgb, int width, int height);
  // Copies the whole image to (x, y); false when empty or no context can be made.
  bool Draw(platform::HDC dc, int x, int y);
  // A memory context with the bitmap selected, made on first use and kept.
  platform::HDC DrawingContext();
  void ReleaseDrawingContext();
  // Empty afterwards.
  void Destroy();

  bool IsEmpty() const { return bitmap_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  std::uint8_t* bits() const { return bits_; }
  const platform::HBITMAP& handle() const { return bitmap_; }

  // Pixels per row in memory for an image width: rounded up to a multiple of 4.
  static int StrideFor(int width) { return (width + 3) / 4 * 4; }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::uint8_t* bits_ = nullptr;
  platform::HBITMAP bitmap_;
  std::unique_ptr<platform::DeviceContext> context_;
  platform::HBITMAP previous_;
};
