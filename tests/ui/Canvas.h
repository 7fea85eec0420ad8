// A small bitmap selected into a memory context, for painter tests that check pixels.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/gdi/Gdi.h"

namespace gdi_testing {

constexpr platform::COLORREF kWhite = platform::RGB(255, 255, 255);
constexpr platform::COLORREF kBlack = platform::RGB(0, 0, 0);
constexpr platform::COLORREF kRed = platform::RGB(255, 0, 0);
constexpr platform::COLORREF kGreen = platform::RGB(0, 255, 0);
constexpr platform::COLORREF kBlue = platform::RGB(0, 0, 255);

class Canvas {
 public:
  Canvas(int width, int height, platform::COLORREF background = kWhite);

  platform::DeviceContext& dc() { return *dc_; }
  platform::DeviceContext* get() { return dc_.get(); }
  const platform::HBITMAP& bitmap() const { return bitmap_; }
  int width() const { return bitmap_->width(); }
  int height() const { return bitmap_->height(); }

  // Straight from the bitmap's memory, whatever the context's state.
  platform::COLORREF At(int x, int y) const { return bitmap_->surface().GetPixel(x, y); }
  // Pixels inside `area` that differ from `color`.
  int CountOther(const platform::RECT& area, platform::COLORREF color) const;
  // Pixels of the whole bitmap equal to `color`.
  int Count(platform::COLORREF color) const;
  // The smallest rectangle holding every pixel that differs from `background`; empty if none.
  platform::RECT InkBounds(platform::COLORREF background = kWhite) const;
  // One character per pixel ('#' for `ink`, '.' for `background`, '?' for anything else), rows
  // separated by '\n': readable failure messages and exact expectations for tiny pictures.
  std::string Picture(platform::COLORREF ink = kBlack, platform::COLORREF background = kWhite) const;

 private:
  std::unique_ptr<platform::DeviceContext> dc_;
  platform::HBITMAP bitmap_;
};

// A font of the given face and height, anti-aliased unless the quality says otherwise.
platform::HFONT MakeFont(std::u16string_view face, int height, int weight = platform::FW_NORMAL,
                         std::uint8_t quality = platform::DEFAULT_QUALITY);

}  // namespace gdi_testing
