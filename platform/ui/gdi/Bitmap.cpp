/*
 * Creates the 24-bit bitmaps behind HBITMAP handles and answers the device-style calls made on
 * them. Bitmap::Create sizes each row with StrideFor, checks the total size for overflow and
 * zero-fills the memory. CreateDIBSection and CreateCompatibleBitmap turn their device arguments
 * into a Create call, and GetObject reports what was made.
 */
#include "platform/ui/gdi/Bitmap.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace platform {
namespace {

// Smallest header size accepted; a larger biSize still passes the check.
constexpr std::uint32_t kHeaderSize = 40;

}  // namespace

int Bitmap::StrideFor(int width) {
  // Rounds width x 3 up to a multiple of 4 in 64-bit arithmetic: width 5 gives (15 + 3) / 4 * 4 =
  // 16, and width 4 gives 12.
  const long long bytes = (static_cast<long long>(width) * 3 + 3) / 4 * 4;
  return bytes > std::numeric_limits<int>::max() ? 0 : static_cast<int>(bytes);
}

Bitmap::Bitmap(std::unique_ptr<std::uint8_t[]> memory, const Surface& surface)
    : memory_(std::move(memory)), surface_(surface) {}

std::shared_ptr<Bitmap> Bitmap::Create(int width, int height, Surface::Rows rows) {
  if (width <= 0 || height <= 0) return nullptr;
  const int stride = StrideFor(width);
  if (stride == 0) return nullptr;
  const unsigned long long size = static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(height);
  // Keeps the byte count within what one allocation, and pointer arithmetic over it, can address.
  if (size > std::numeric_limits<std::ptrdiff_t>::max()) return nullptr;
  std::unique_ptr<std::uint8_t[]> memory(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]());
  if (!memory) return nullptr;
  // The surface points into the heap block, which stays where it is when `memory` is moved into
  // the Bitmap.
  const Surface surface(memory.get(), width, height, stride, rows);
  return std::shared_ptr<Bitmap>(new Bitmap(std::move(memory), surface));
}

HBITMAP CreateDIBSection(const DeviceContext*, const BITMAPINFO& info, std::uint32_t usage, void** bits) {
  if (bits) *bits = nullptr;
  const BITMAPINFOHEADER& header = info.bmiHeader;
  if (usage != DIB_RGB_COLORS || header.biSize < kHeaderSize || header.biPlanes != 1 ||
      header.biBitCount != 24 || header.biCompression != BI_RGB || header.biHeight == std::numeric_limits<int>::min()) {
    return nullptr;
  }
  const Surface::Rows rows = header.biHeight < 0 ? Surface::Rows::TopDown : Surface::Rows::BottomUp;
  HBITMAP bitmap = Bitmap::Create(header.biWidth, std::abs(header.biHeight), rows);
  if (bitmap && bits) *bits = bitmap->bits();
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(const DeviceContext*, int width, int height) {
  if (width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return Bitmap::Create(1, 1);
  return Bitmap::Create(width, height);
}

bool GetObject(const HBITMAP& bitmap, BITMAP* info) {
  if (!bitmap || !info) return false;
  info->bmType = 0;
  info->bmWidth = bitmap->width();
  info->bmHeight = bitmap->height();
  info->bmWidthBytes = bitmap->stride();
  info->bmPlanes = 1;
  info->bmBitsPixel = 24;
  info->bmBits = bitmap->bits();
  return true;
}

}  // namespace platform
