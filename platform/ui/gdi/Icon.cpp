/*
 * Builds icons from an ICONINFO by taking private copies of its mask and colour bitmaps, so the
 * Icon never shares pixels with the caller. CreateIconIndirect is the device-style name for
 * Icon::Create.
 */
#include "platform/ui/gdi/Icon.h"

#include <cstring>

namespace platform {
namespace {

HBITMAP CopyBitmap(const Bitmap& original) {
  HBITMAP copy = Bitmap::Create(original.width(), original.height());
  if (!copy) return nullptr;
  // Copies width x 3 bytes per row, the pixel bytes only, one Row at a time.
  const auto bytes = static_cast<std::size_t>(original.width()) * 3;
  for (int y = 0; y < original.height(); ++y) std::memcpy(copy->surface().Row(y), original.surface().Row(y), bytes);
  return copy;
}

}  // namespace

std::shared_ptr<const Icon> Icon::Create(const ICONINFO& info) {
  if (!info.hbmMask || !info.hbmColor) return nullptr;
  // Mask and colour must match in both dimensions, since the drawing code pairs their pixels one
  // to one.
  if (info.hbmMask->width() != info.hbmColor->width() || info.hbmMask->height() != info.hbmColor->height()) return nullptr;
  HBITMAP mask = CopyBitmap(*info.hbmMask);
  HBITMAP color = CopyBitmap(*info.hbmColor);
  if (!mask || !color) return nullptr;
  return std::shared_ptr<const Icon>(new Icon(std::move(mask), std::move(color)));
}

HICON CreateIconIndirect(const ICONINFO& info) { return Icon::Create(info); }

}  // namespace platform
