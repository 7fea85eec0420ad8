// Fills, frames, rectangles and lines.
#include <cstdlib>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Raster.h"

namespace platform {

// Hands raster::Fill each piece of area (surface pixels) that ForEachVisiblePiece yields, further
// cut to limit when one is given; the target surface is fetched once for all pieces.
void DeviceContext::FillVisible(const RECT& area, COLORREF color, const RECT* limit) {
  const Surface& target = Target();
  ForEachVisiblePiece(area, limit, [&](const RECT& piece) { raster::Fill(target, piece, color); });
}

// A null brush fails; a brush that does not paint succeeds without touching the surface.
bool DeviceContext::FillRect(const RECT& rect, const HBRUSH& brush) {
  if (!brush) return false;
  if (brush->paints()) FillVisible(ToSurface(rect), brush->color());
  return true;
}

void DeviceContext::FillSolidRect(const RECT& rect, COLORREF color) { FillVisible(ToSurface(rect), color); }

// Draws a one-pixel frame as four bands whose side bands run from top + 1 to bottom - 1, so no
// corner is filled twice: for surface rect 0,0,4,3 that is rows 0 and 2 plus pixels (0,1) and
// (3,1).
bool DeviceContext::FrameRect(const RECT& rect, const HBRUSH& brush) {
  if (!brush) return false;
  if (!brush->paints() || IsRectEmpty(rect)) return true;
  const RECT r = ToSurface(rect);
  FillVisible({r.left, r.top, r.right, r.top + 1}, brush->color());
  FillVisible({r.left, r.bottom - 1, r.right, r.bottom}, brush->color());
  FillVisible({r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush->color());
  FillVisible({r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush->color());
  return true;
}

bool DeviceContext::InvertRect(const RECT& rect) {
  const Surface& target = Target();
  ForEachVisiblePiece(ToSurface(rect), nullptr, [&](const RECT& piece) { raster::Invert(target, piece); });
  return true;
}

bool DeviceContext::DrawFocusRect(const RECT& rect) {
  if (IsRectEmpty(rect)) return true;
  const RECT r = ToSurface(rect);
  // The dots follow context coordinates, so a window's frame looks the same wherever it sits.
  const int parity = (surfaceOrigin_.x + surfaceOrigin_.y) & 1;
  const Surface& target = Target();
  const auto invert = [&](const RECT& band) {
    ForEachVisiblePiece(band, nullptr, [&](const RECT& piece) { raster::InvertDotted(target, piece, parity); });
  };
  // Each pixel of the frame exactly once, so corners are not inverted back.
  invert({r.left, r.top, r.right, r.top + 1});
  // A one-pixel-high frame has its bottom band on the top row, and inverting that row again would
  // undo the top band, so it is skipped.
  if (RectHeight(r) > 1) invert({r.left, r.bottom - 1, r.right, r.bottom});
  invert({r.left, r.top + 1, r.left + 1, r.bottom - 1});
  // Likewise a one-pixel-wide frame, whose right band would repeat the left one.
  if (RectWidth(r) > 1) invert({r.right - 1, r.top + 1, r.right, r.bottom - 1});
  return true;
}

bool DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  const RECT bounds = ToSurface(NormalizedRect(left, top, right, bottom));
  const Pen& pen = *state_.pen;
  const Brush& brush = *state_.brush;
  if (!pen.draws()) {
    // With no pen the brush covers bounds less its right column and bottom row.
    if (brush.paints()) FillVisible({bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1}, brush.color());
    return true;
  }
  const int width = pen.width();
  RECT outer = bounds;
  if (pen.style() != PS_INSIDEFRAME) {
    // The pen is centred on the outline that runs through the outermost pixels.
    const int before = width / 2;
    // Odd widths spread evenly and even widths put the extra pixel outside: width 3 gives before 1
    // and after 1, width 4 gives before 2 and after 1.
    const int after = width - 1 - before;
    outer = {bounds.left - before, bounds.top - before, bounds.right + after, bounds.bottom + after};
  }
  RECT inner = outer;
  InflateRect(inner, -width, -width);
  // When the pen's bands meet, all of outer takes the pen colour and the brush is not drawn.
  if (IsRectEmpty(inner)) {
    FillVisible(outer, pen.color());
    return true;
  }
  // Brush first, then four pen bands: top and bottom span the full outer width and the sides only
  // inner.top to inner.bottom, so no pixel is painted twice.
  if (brush.paints()) FillVisible(inner, brush.color());
  FillVisible({outer.left, outer.top, outer.right, inner.top}, pen.color());
  FillVisible({outer.left, inner.bottom, outer.right, outer.bottom}, pen.color());
  FillVisible({outer.left, inner.top, inner.left, inner.bottom}, pen.color());
  FillVisible({inner.right, inner.top, outer.right, inner.bottom}, pen.color());
  return true;
}

bool DeviceContext::MoveToEx(int x, int y, POINT* previous) {
  if (previous) *previous = state_.currentPosition;
  state_.currentPosition = {x, y};
  return true;
}

bool DeviceContext::LineTo(int x, int y) {
  const POINT from = state_.currentPosition;
  // The position moves even when the pen draws nothing, and StampLine leaves the end pixel
  // unpainted so joined segments do not paint it twice.
  state_.currentPosition = {x, y};
  if (state_.pen->draws()) StampLine(ToSurface(from.x, from.y), ToSurface(x, y));
  return true;
}

bool DeviceContext::Polyline(std::span<const POINT> points) {
  // Fewer than two points fail; afterwards the saved position is put back, so Polyline leaves the
  // current position unchanged.
  if (points.size() < 2) return false;
  const POINT saved = state_.currentPosition;
  MoveToEx(points[0].x, points[0].y, nullptr);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
  state_.currentPosition = saved;
  return true;
}

// Bresenham from `from` up to, not including, `to` (surface pixels); each point stamps a square
// of the pen's width. Straight lines become one rectangle.
void DeviceContext::StampLine(POINT from, POINT to) {
  const int width = state_.pen->width();
  const COLORREF color = state_.pen->color();
  const int before = width / 2;
  if (from == to) return;
  if (from.y == to.y || from.x == to.x) {
    // The last point drawn is one step short of `to`.
    const POINT last{to.x - (to.x > from.x) + (to.x < from.x), to.y - (to.y > from.y) + (to.y < from.y)};
    // span holds the first and last pixel, so adding width makes exclusive edges: (2,5) to (6,5)
    // with width 3 gives last (5,5) and fills 1,4 to 7,7.
    const RECT span = NormalizedRect(from.x, from.y, last.x, last.y);
    FillVisible({span.left - before, span.top - before, span.right - before + width, span.bottom - before + width}, color);
    return;
  }
  const int dx = std::abs(to.x - from.x);
  const int dy = -std::abs(to.y - from.y);
  const int stepX = from.x < to.x ? 1 : -1;
  const int stepY = from.y < to.y ? 1 : -1;
  // Error-term Bresenham with dy negative: a step moves x, y or both, and the loop stops on
  // reaching to without stamping it; (0,0) to (2,1) stamps (0,0) and (1,1).
  int error = dx + dy;
  POINT point = from;
  while (point != to) {
    FillVisible({point.x - before, point.y - before, point.x - before + width, point.y - before + width}, color);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      point.x += stepX;
    }
    if (twice <= dx) {
      error += dx;
      point.y += stepY;
    }
  }
}

bool DeviceContext::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  // Raster operations that read a source are refused; the rest go to BitBlt with no source
  // context.
  if (raster::RopUsesSource(rop)) return false;
  return BitBlt(x, y, width, height, nullptr, 0, 0, rop);
}

}  // namespace platform
