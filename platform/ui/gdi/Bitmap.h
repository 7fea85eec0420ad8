// 24-bit device-independent bitmaps (DIB sections) whose pixel memory the caller may reach.
//
// Row layout is the device's: rows are padded to a multiple of 4 bytes, bottom-up unless the
// header's height is negative. A bitmap whose width is a multiple of 4 pixels, as the skin's
// bitmaps are created, therefore has rows of exactly width x 3 bytes with no padding.
//
// Handles are shared: a bitmap lives while its creator or a device context that has it selected
// holds it, so dropping a handle that is still selected never leaves the context dangling.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/gdi/Surface.h"

namespace platform {

class DeviceContext;

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  std::uint32_t biSize = 40;
  int biWidth = 0;
  int biHeight = 0;  // positive: bottom-up rows; negative: top-down
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 24;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;  // advisory, as on the device; the real size is computed
  int biXPelsPerMeter = 0;
  int biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// 24-bit pictures carry no colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
};

struct BITMAP {
  int bmType = 0;
  int bmWidth = 0;
  int bmHeight = 0;
  int bmWidthBytes = 0;
  std::uint16_t bmPlanes = 1;
  std::uint16_t bmBitsPixel = 24;
  void* bmBits = nullptr;
};

class Bitmap {
 public:
  // Zero-filled (black) pixels. Nothing when a side is not positive, the size overflows or
  // memory is short.
  static std::shared_ptr<Bitmap> Create(int width, int height, Surface::Rows rows = Surface::Rows::BottomUp);

  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return surface_.width(); }
  int height() const { return surface_.height(); }
  // Bytes per row in memory, padded to a multiple of 4.
  int stride() const { return surface_.stride(); }
  std::uint8_t* bits() const { return surface_.memory(); }
  const Surface& surface() const { return surface_; }

  // Bytes per row for a width, as the device pads them; 0 when it overflows.
  static int StrideFor(int width);

 private:
  Bitmap(std::unique_ptr<std::uint8_t[]> memory, const Surface& surface);
  std::unique_ptr<std::uint8_t[]> memory_;
  Surface surface_;
};

using HBITMAP = std::shared_ptr<Bitmap>;

// The bitmap of a 24-bit header; `bits` (may be null) receives its pixel memory. Nothing for
// another depth, a compression, a zero size or a short memory. The context plays no part: every
// surface here is 24-bit.
HBITMAP CreateDIBSection(const DeviceContext* dc, const BITMAPINFO& info, std::uint32_t usage, void** bits);
// A 24-bit bitmap, as the host display is; a zero side gives a 1 x 1 bitmap, as on the device.
HBITMAP CreateCompatibleBitmap(const DeviceContext* dc, int width, int height);
// Width, height, bytes per row and pixel memory; false for no bitmap.
bool GetObject(const HBITMAP& bitmap, BITMAP* info);

// Releases the caller's hold on any GDI object; a context that has it selected keeps it alive.
template <class Object>
bool DeleteObject(std::shared_ptr<Object>& object) {
  const bool held = object != nullptr;
  object.reset();
  return held;
}

}  // namespace platform
