/*
 * Builds a memory context holding its own bitmap of the requested size, filled with the
 * background, and reads that bitmap's pixels directly through At. Count is derived from CountOther
 * over the whole bitmap, while InkBounds and Picture scan every pixel row by row. MakeFont builds
 * a font request for tests that select fonts.
 */
#include "tests/ui/Canvas.h"

namespace gdi_testing {

using namespace platform;

Canvas::Canvas(int width, int height, COLORREF background)
    : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(nullptr, width, height)) {
  // The bitmap must be selected before the fill, or the fill would land in whatever bitmap the new
  // context started with.
  dc_->SelectObject(bitmap_);
  dc_->FillSolidRect({0, 0, width, height}, background);
}

// The area is half-open and is not clipped to the bitmap, so callers keep it inside; {1, 1, 11, 4}
// covers 10 x 3 = 30 pixels.
int Canvas::CountOther(const RECT& area, COLORREF color) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += At(x, y) != color ? 1 : 0;
  }
  return count;
}

int Canvas::Count(COLORREF color) const {
  // Example: 8 x 8 with 16 red pixels leaves 48 others, so 64 - 48 = 16.
  return width() * height() - CountOther({0, 0, width(), height()}, color);
}

RECT Canvas::InkBounds(COLORREF background) const {
  RECT bounds{};
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      // Each differing pixel grows the bounds by its 1 x 1 cell; with no such pixel the empty
      // start is returned.
      if (At(x, y) != background) UnionRect(bounds, bounds, {x, y, x + 1, y + 1});
    }
  }
  return bounds;
}

std::string Canvas::Picture(COLORREF ink, COLORREF background) const {
  std::string picture;
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      const COLORREF color = At(x, y);
      picture += color == ink ? '#' : color == background ? '.' : '?';
    }
    picture += '\n';
  }
  return picture;
}

HFONT MakeFont(std::u16string_view face, int height, int weight, std::uint8_t quality) {
  LOGFONT request;
  request.lfHeight = height;
  request.lfWeight = weight;
  request.lfQuality = quality;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = std::u16string(face);
  return CreateFontIndirect(request);
}

}  // namespace gdi_testing
