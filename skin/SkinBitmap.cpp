/*
 * Keeps one 24-bit DIB section with its pixel pointer and sizes. Create makes it, SetPixels and
 * Capture fill it through Create, and Draw or the kept drawing context put it on a screen context.
 * That context keeps the bitmap selected until ReleaseDrawingContext puts the earlier object back,
 * and Destroy always releases the context before dropping the bitmap.
 */
#include "skin/SkinBitmap.h"

#include <cstring>

CSkinBitmap::~CSkinBitmap() { Destroy(); }

bool CSkinBitmap::Create(int width, int height, platform::HDC dc) {
  // Emptied first, so every failure below leaves the object empty.
  Destroy();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  // Width 5 gives stride 8, so the section is 8 pixels wide with 24-byte rows, while width_ keeps
  // the real 5.
  const int stride = StrideFor(width);
  platform::BITMAPINFO info;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = stride;
  // A positive height makes the rows bottom-up.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = platform::BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height) * 3;
  info.bmiHeader.biXPelsPerMeter = 3780;
  info.bmiHeader.biYPelsPerMeter = 3780;
  void* bits = nullptr;
  platform::HBITMAP bitmap = platform::CreateDIBSection(dc, info, platform::DIB_RGB_COLORS, &bits);
  if (bitmap == nullptr || bits == nullptr) return false;
  bitmap_ = std::move(bitmap);
  bits_ = static_cast<std::uint8_t*>(bits);
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

bool CSkinBitmap::Capture(platform::HDC dc, int left, int top, int right, int bottom) {
  if (dc == nullptr || !Create(right - left, bottom - top, dc)) return false;
  platform::HDC own = DrawingContext();
  return own != nullptr && own->BitBlt(0, 0, width_, height_, dc, left, top, platform::SRCCOPY);
}

bool CSkinBitmap::SetPixels(std::span<const std::uint8_t> rgb, int width, int height) {
  // Dividing, not multiplying width x height x 3, keeps this from overflowing: width 5, height 2
  // and 29 bytes give 29 / 3 / 5 = 1, under 2, so it fails.
  if (width <= 0 || height <= 0 ||
      rgb.size() / 3 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
    Destroy();
    return false;
  }
  if (!Create(width, height)) return false;
  const std::size_t sourceRow = static_cast<std::size_t>(width) * 3;
  const std::size_t memoryRow = static_cast<std::size_t>(stride_) * 3;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(y) * sourceRow;
    // Source row y lands in memory row height-1-y, and red and blue swap, to fit the bottom-up
    // blue-green-red layout.
    std::uint8_t* to = bits_ + static_cast<std::size_t>(height - 1 - y) * memoryRow;
    for (int x = 0; x < width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return true;
}

bool CSkinBitmap::Draw(platform::HDC dc, int x, int y) {
  if (IsEmpty() || dc == nullptr) return false;
  std::unique_ptr<platform::DeviceContext> source = platform::CreateCompatibleDC(dc);
  if (source == nullptr || source->SelectObject(bitmap_) == nullptr) return false;
  return dc->BitBlt(x, y, width_, height_, source.get(), 0, 0, platform::SRCCOPY);
}

platform::HDC CSkinBitmap::DrawingContext() {
  if (context_ == nullptr && !IsEmpty()) {
    // Made once and kept; previous_ holds what the new context had selected, so release can put it
    // back.
    context_ = platform::CreateCompatibleDC(nullptr);
    if (context_ != nullptr) previous_ = context_->SelectObject(bitmap_);
  }
  return context_.get();
}

void CSkinBitmap::ReleaseDrawingContext() {
  if (context_ != nullptr && previous_ != nullptr) context_->SelectObject(previous_);
  previous_.reset();
  context_.reset();
}

void CSkinBitmap::Destroy() {
  ReleaseDrawingContext();
  bitmap_.reset();
  bits_ = nullptr;
  width_ = height_ = stride_ = 0;
}
