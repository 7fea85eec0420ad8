// Icons: a colour image drawn through an AND mask. Where the mask is black the colour image
// replaces the background; where it is white the background shows, XORed with the colour image
// (which is black there in an ordinary icon).
#pragma once

#include <memory>

#include "platform/ui/gdi/Bitmap.h"

namespace platform {

// DrawIconEx flags.
inline constexpr unsigned DI_MASK = 0x0001;
inline constexpr unsigned DI_IMAGE = 0x0002;
inline constexpr unsigned DI_NORMAL = DI_MASK | DI_IMAGE;

struct ICONINFO {
  bool fIcon = true;
  int xHotspot = 0;
  int yHotspot = 0;
  HBITMAP hbmMask;   // same size as the colour image; black opaque, white transparent
  HBITMAP hbmColor;
};

class Icon {
 public:
  // Copies both bitmaps, as the device does, so the caller may change or drop them.
  // Nothing when either is missing or their sizes differ.
  static std::shared_ptr<const Icon> Create(const ICONINFO& info);

  int width() const { return color_->width(); }
  int height() const { return color_->height(); }
  const Bitmap& mask() const { return *mask_; }
  const Bitmap& color() const { return *color_; }

 private:
  Icon(HBITMAP mask, HBITMAP color) : mask_(std::move(mask)), color_(std::move(color)) {}
  HBITMAP mask_;
  HBITMAP color_;
};

using HICON = std::shared_ptr<const Icon>;

HICON CreateIconIndirect(const ICONINFO& info);

}  // namespace platform
