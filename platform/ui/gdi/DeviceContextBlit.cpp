// Blits: copies and raster operations between surfaces, stretched or not.
#include <cstdlib>
#include <cstring>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Raster.h"

namespace platform {
namespace {

// A negative extent counts back from the given pixel, which it includes: a picture mirrored
// into (x, x + w) is drawn at x + w - 1 with extent -w.
RECT ExtentRect(int x, int y, int width, int height) {
  // Example: x = 10 and width = -4 give left 7 and right 11, covering pixels 7 to 10.
  const int left = width < 0 ? x + width + 1 : x;
  const int top = height < 0 ? y + height + 1 : y;
  return {left, top, left + std::abs(width), top + std::abs(height)};
}

// Surfaces count as overlapping when they start at the same memory, as they do when a context
// blits from itself.
bool Overlaps(const Surface& a, const Surface& b) { return a.memory() == b.memory(); }

// A private copy of part of a surface, for a blit whose source and destination share memory.
HBITMAP CopyOf(const Surface& surface, const RECT& area) {
  // The copy has top-down rows, so its row y - area.top holds surface row y, starting from
  // area.left.
  HBITMAP copy = Bitmap::Create(RectWidth(area), RectHeight(area), Surface::Rows::TopDown);
  if (!copy) return nullptr;
  for (int y = area.top; y < area.bottom; ++y) {
    std::memcpy(copy->surface().Row(y - area.top), surface.Pixel(area.left, y), static_cast<std::size_t>(RectWidth(area)) * 3);
  }
  return copy;
}

}  // namespace

bool DeviceContext::Blit(const RECT& destination, const Transfer& transfer) {
  const Surface& target = Target();
  const RECT area = ToSurface(destination);
  RECT needed{};
  // The union of the visible pieces bounds everything that will be drawn. When it is empty, the
  // call succeeds without touching a pixel.
  ForEachVisiblePiece(area, nullptr, [&](const RECT& piece) { UnionRect(needed, needed, piece); });
  if (IsRectEmpty(needed)) return true;

  const bool usesPattern = raster::RopUsesPattern(transfer.rop);
  // A brush that does not paint makes a pattern operation draw nothing, which still counts as
  // success.
  if (usesPattern && !state_.brush->paints()) return true;
  const COLORREF pattern = state_.brush->color();

  // Scaling is needed only with a source whose extent differs from the destination's or that is
  // mirrored. Operations without a source go unscaled.
  const bool scaled = transfer.source && (RectWidth(transfer.from) != RectWidth(area) ||
                                          RectHeight(transfer.from) != RectHeight(area) || transfer.mirrorX ||
                                          transfer.mirrorY);
  if (!scaled) return BlitUnscaled(area, transfer, pattern);

  raster::ScaleRequest request;
  request.from = transfer.from;
  request.to = {RectWidth(area), RectHeight(area)};
  request.mirrorX = transfer.mirrorX;
  request.mirrorY = transfer.mirrorY;
  // Only the visible part, taken relative to the destination's top left, is resampled. The scaled
  // picture's (0, 0) is therefore surface pixel (needed.left, needed.top).
  request.part = needed;
  OffsetRect(request.part, -area.left, -area.top);
  request.mode = transfer.mode;
  const HBITMAP picture = raster::Scale(*transfer.source, request);
  if (!picture) return false;
  const Surface& source = picture->surface();
  ForEachVisiblePiece(area, nullptr, [&](const RECT& piece) {
    // Where this piece lies within the scaled picture.
    const int sourceX = piece.left - needed.left;
    const int sourceY = piece.top - needed.top;
    if (transfer.transparent) {
      // A transparent colour replaces the raster operation: source pixels of that colour are left
      // out.
      raster::CopyKeyed(target, piece, source, sourceX, sourceY, *transfer.transparent);
    } else {
      raster::BlitRop(target, piece, &source, sourceX, sourceY, pattern, transfer.rop);
    }
  });
  return true;
}

bool DeviceContext::BlitUnscaled(const RECT& area, const Transfer& transfer, COLORREF pattern) {
  const Surface& target = Target();
  if (!transfer.source) {
    ForEachVisiblePiece(area, nullptr, [&](const RECT& piece) {
      // With no source, each visible piece goes to the raster operation without source pixels.
      raster::BlitRop(target, piece, nullptr, 0, 0, pattern, transfer.rop);
    });
    return true;
  }
  // Only the part whose source pixels exist is drawn.
  RECT available = transfer.source->bounds();
  // Source bounds moved into target pixels: with from.left 5 and area.left 20, source column 0
  // lands on 15, so a source 10 pixels wide covers 15 to 25.
  OffsetRect(available, area.left - transfer.from.left, area.top - transfer.from.top);
  RECT drawn;
  // No part of the destination has source pixels, so the call succeeds with nothing drawn.
  if (!IntersectRect(drawn, area, available)) return true;

  const Surface* source = transfer.source;
  int shiftX = transfer.from.left - area.left;  // source pixel = surface pixel + shift
  int shiftY = transfer.from.top - area.top;
  HBITMAP copy;
  // With shared memory, writing a row could overwrite source pixels not yet read. The needed
  // source pixels are copied first, and the shift is retargeted so the copy's (0, 0) matches
  // drawn's top left.
  if (Overlaps(*source, target)) {
    RECT from = drawn;
    OffsetRect(from, shiftX, shiftY);
    copy = CopyOf(*source, from);
    if (!copy) return false;
    source = &copy->surface();
    shiftX = -drawn.left;
    shiftY = -drawn.top;
  }
  ForEachVisiblePiece(drawn, nullptr, [&](const RECT& piece) {
    if (transfer.transparent) {
      raster::CopyKeyed(target, piece, *source, piece.left + shiftX, piece.top + shiftY, *transfer.transparent);
    } else {
      raster::BlitRop(target, piece, source, piece.left + shiftX, piece.top + shiftY, pattern, transfer.rop);
    }
  });
  return true;
}

bool DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext* source, int sourceX, int sourceY,
                           std::uint32_t rop) {
  const bool needsSource = raster::RopUsesSource(rop);
  if (needsSource && !source) return false;
  // Non-positive extents draw nothing but succeed. A missing source that the operation needs has
  // already failed above.
  if (width <= 0 || height <= 0) return true;
  Transfer transfer;
  transfer.rop = rop;
  if (needsSource) {
    transfer.source = &source->Target();
    // The source's own viewport and surface origins place the source rectangle in its surface
    // pixels.
    const POINT from = source->ToSurface(sourceX, sourceY);
    transfer.from = {from.x, from.y, from.x + width, from.y + height};
  }
  return Blit({x, y, x + width, y + height}, transfer);
}

bool DeviceContext::StretchBlt(int x, int y, int width, int height, const DeviceContext* source, int sourceX, int sourceY,
                               int sourceWidth, int sourceHeight, std::uint32_t rop) {
  const bool needsSource = raster::RopUsesSource(rop);
  if (needsSource && !source) return false;
  // A zero destination extent succeeds with nothing drawn. A zero source extent fails, as nothing
  // could be scaled from it.
  if (width == 0 || height == 0) return true;
  Transfer transfer;
  transfer.rop = rop;
  transfer.mode = state_.stretchMode;
  if (needsSource) {
    if (sourceWidth == 0 || sourceHeight == 0) return false;
    transfer.source = &source->Target();
    const POINT from = source->ToSurface(sourceX, sourceY);
    transfer.from = ExtentRect(from.x, from.y, sourceWidth, sourceHeight);
    // Example: width -4 with sourceWidth 8 mirrors on x; both negative do not.
    transfer.mirrorX = (width < 0) != (sourceWidth < 0);
    transfer.mirrorY = (height < 0) != (sourceHeight < 0);
  }
  return Blit(ExtentRect(x, y, width, height), transfer);
}

bool DeviceContext::TransparentImage(int x, int y, int width, int height, const DeviceContext* source, int sourceX,
                                     int sourceY, int sourceWidth, int sourceHeight, COLORREF transparent) {
  if (!source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
  Transfer transfer;
  transfer.source = &source->Target();
  const POINT from = source->ToSurface(sourceX, sourceY);
  transfer.from = {from.x, from.y, from.x + sourceWidth, from.y + sourceHeight};
  // The key keeps only its RGB bytes, matching how pixels are stored.
  transfer.transparent = transparent & 0x00FFFFFF;
  return Blit({x, y, x + width, y + height}, transfer);
}

bool DeviceContext::TransparentImage(int x, int y, int width, int height, const HBITMAP& source, int sourceX,
                                     int sourceY, int sourceWidth, int sourceHeight, COLORREF transparent) {
  if (!source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
  Transfer transfer;
  transfer.source = &source->surface();
  // Bitmap coordinates are used as given; no context origin applies.
  transfer.from = {sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight};
  transfer.transparent = transparent & 0x00FFFFFF;
  return Blit({x, y, x + width, y + height}, transfer);
}

bool DeviceContext::DrawIcon(int x, int y, const HICON& icon) { return DrawIconEx(x, y, icon, 0, 0, DI_NORMAL); }

bool DeviceContext::DrawIconEx(int x, int y, const HICON& icon, int width, int height, unsigned flags) {
  if (!icon || width < 0 || height < 0) return false;
  // A zero side takes the icon's own size; a destination of another size scales the whole icon.
  if (width == 0) width = icon->width();
  if (height == 0) height = icon->height();
  const RECT destination{x, y, x + width, y + height};
  Transfer transfer;
  transfer.from = {0, 0, icon->width(), icon->height()};
  // The mask is ANDed in first, then the colour image is XORed over it. The image alone is copied.
  // With neither flag, nothing is drawn and the call succeeds.
  if (flags & DI_MASK) {
    transfer.source = &icon->mask().surface();
    transfer.rop = SRCAND;
    if (!Blit(destination, transfer)) return false;
  }
  if (flags & DI_IMAGE) {
    transfer.source = &icon->color().surface();
    transfer.rop = (flags & DI_MASK) ? SRCINVERT : SRCCOPY;
    if (!Blit(destination, transfer)) return false;
  }
  return true;
}

}  // namespace platform
