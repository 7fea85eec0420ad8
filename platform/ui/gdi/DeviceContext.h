// Device contexts: where drawing happens. A context draws into a 24-bit surface through its
// state (selected pen, brush, font and bitmap, colours, viewport origin, clip region), with the
// device's drawing calls as methods.
//
// Two kinds:
// - a memory context (CreateCompatibleDC) draws into the bitmap selected into it;
// - a surface context (CreateForSurface) draws into pixel memory owned by someone else, such
//   as a window's backing store, from an origin and within a visible region that its creator
//   fixes; the window system builds its window contexts this way.
//
// Coordinates: logical point + viewport origin = context ("device") point; context point +
// surface origin = surface pixel. Clip regions are in context coordinates, as on the device.
//
// A context belongs to one thread at a time. Objects selected into it are held by it, so
// dropping the last other handle to a selected object is safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/gdi/Font.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/gdi/RasterOps.h"
#include "platform/ui/gdi/Region.h"
#include "platform/ui/gdi/Resampler.h"
#include "platform/ui/gdi/TextLayout.h"

namespace platform {

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment: one horizontal and one vertical choice.
inline constexpr unsigned TA_LEFT = 0;
inline constexpr unsigned TA_RIGHT = 2;
inline constexpr unsigned TA_CENTER = 6;
inline constexpr unsigned TA_TOP = 0;
inline constexpr unsigned TA_BOTTOM = 8;
inline constexpr unsigned TA_BASELINE = 24;

// ExtTextOut options.
inline constexpr unsigned ETO_OPAQUE = 0x0002;
inline constexpr unsigned ETO_CLIPPED = 0x0004;

class DeviceContext {
 public:
  // Starts with a 1 x 1 bitmap of its own selected, as on the device.
  static std::unique_ptr<DeviceContext> CreateMemory();
  // `surface` must outlive the context. `origin`: where the context's (0, 0) lies on the
  // surface. `visible`: the pixels the context may touch, in context coordinates.
  static std::unique_ptr<DeviceContext> CreateForSurface(const Surface& surface, POINT origin, const Region& visible);

  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;
  ~DeviceContext();

  bool IsMemory() const { return kind_ == Kind::Memory; }

  // Objects. Each answers the object it replaces, or nothing when the new one is missing (and
  // for a bitmap, when this is not a memory context); nothing changes then.
  HBITMAP SelectObject(const HBITMAP& bitmap);
  HPEN SelectObject(const HPEN& pen);
  HBRUSH SelectObject(const HBRUSH& brush);
  HFONT SelectObject(const HFONT& font);
  const HBITMAP& GetCurrentBitmap() const { return state_.bitmap; }
  const HPEN& GetCurrentPen() const { return state_.pen; }
  const HBRUSH& GetCurrentBrush() const { return state_.brush; }
  const HFONT& GetCurrentFont() const { return state_.font; }

  // The whole state, objects and clip region included. SaveDC answers the new level;
  // RestoreDC takes a level or -n for the n-th last save, and drops the saves above it.
  int SaveDC();
  bool RestoreDC(int level);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return state_.backgroundColor; }
  // TRANSPARENT or OPAQUE; 0 (and no change) for anything else.
  int SetBkMode(int mode);
  int GetBkMode() const { return state_.backgroundMode; }
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const { return state_.textAlign; }
  // COLORONCOLOR or HALFTONE; 0 (and no change) for anything else.
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return state_.stretchMode; }

  bool SetViewportOrgEx(int x, int y, POINT* previous);
  bool OffsetViewportOrgEx(int dx, int dy, POINT* previous);
  bool GetViewportOrgEx(POINT* origin) const;

  // Clipping. Each answers the kind of the region now clipping (NULLREGION, SIMPLEREGION,
  // COMPLEXREGION). SelectClipRgn takes context coordinates and copies the region; null
  // removes the clip region. The rectangle calls take logical coordinates.
  int SelectClipRgn(const Region* region);
  int IntersectClipRect(int left, int top, int right, int bottom);
  int ExcludeClipRect(int left, int top, int right, int bottom);
  // The bounds of what can be drawn, in logical coordinates.
  int GetClipBox(RECT* box) const;
  bool PtVisible(int x, int y) const;

  // Pixels and shapes.
  COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside the clip
  COLORREF SetPixel(int x, int y, COLORREF color);
  bool FillRect(const RECT& rect, const HBRUSH& brush);
  void FillSolidRect(const RECT& rect, COLORREF color);
  bool FrameRect(const RECT& rect, const HBRUSH& brush);
  bool InvertRect(const RECT& rect);
  // A dotted frame drawn by inversion: drawing it twice restores what was there.
  bool DrawFocusRect(const RECT& rect);
  // Outline with the pen, inside with the brush. A pen wider than one pixel is centred on the
  // edge (PS_INSIDEFRAME keeps it inside); without a pen the inside loses its right and bottom
  // row, as on the device.
  bool Rectangle(int left, int top, int right, int bottom);
  bool MoveToEx(int x, int y, POINT* previous);
  // Draws from the current position up to, not including, the end point, which becomes the
  // current position.
  bool LineTo(int x, int y);
  bool Polyline(std::span<const POINT> points);
  // An operation that uses no source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS.
  bool PatBlt(int x, int y, int width, int height, std::uint32_t rop);

  // Blits. The source's own viewport origin applies to the source coordinates; source pixels
  // outside its surface are not drawn (BitBlt) or repeat its edge (stretching). The source may
  // be null for an operation that uses none.
  bool BitBlt(int x, int y, int width, int height, const DeviceContext* source, int sourceX, int sourceY,
              std::uint32_t rop);
  // Opposite signs of a destination and source extent mirror the picture on that axis. A
  // negative extent counts back from the given pixel, which it includes.
  bool StretchBlt(int x, int y, int width, int height, const DeviceContext* source, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, std::uint32_t rop);
  // A stretched copy that leaves out the source pixels of the transparent colour.
  bool TransparentImage(int x, int y, int width, int height, const DeviceContext* source, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, COLORREF transparent);
  bool TransparentImage(int x, int y, int width, int height, const HBITMAP& source, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, COLORREF transparent);
  bool DrawIcon(int x, int y, const HICON& icon);
  // width or height 0: the icon's own size.
  bool DrawIconEx(int x, int y, const HICON& icon, int width, int height, unsigned flags);

  // Text, in the selected font and text colour; with the OPAQUE mode each line's cell is first
  // filled with the background colour.
  bool TextOut(int x, int y, std::u16string_view text);
  bool ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::u16string_view text);
  // Answers the height of the text; with DT_VCENTER or DT_BOTTOM the distance from the
  // rectangle's top to the bottom of the text. With DT_CALCRECT nothing is drawn and the
  // rectangle's right and bottom edges are set to bound the text.
  int DrawText(std::u16string_view text, RECT* rect, std::uint32_t format);
  bool GetTextExtentPoint32(std::u16string_view text, SIZE* size) const;
  bool GetTextMetrics(TEXTMETRIC* metrics) const;

 private:
  enum class Kind { Memory, Surface };

  struct State {
    HBITMAP bitmap;  // memory contexts only
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
    unsigned textAlign = TA_LEFT | TA_TOP;
    int stretchMode = COLORONCOLOR;
    POINT viewportOrigin;
    POINT currentPosition;
    std::optional<Region> clip;  // context coordinates; none: no clip region
  };

  // How a blit takes its pixels: `from` is in source surface pixels.
  struct Transfer {
    const Surface* source = nullptr;
    RECT from;
    bool mirrorX = false;
    bool mirrorY = false;
    int mode = COLORONCOLOR;
    std::uint32_t rop = SRCCOPY;
    std::optional<COLORREF> transparent;
  };

  DeviceContext(Kind kind, const Surface& surface, POINT origin, const Region& visible);

  const Surface& Target() const;
  // Logical to surface pixels.
  POINT ToSurface(int x, int y) const;
  RECT ToSurface(const RECT& logical) const;
  // The context's own area in context coordinates.
  RECT ContextBounds() const;
  // What may be drawn, in surface pixels.
  const Region& Clip() const;
  void ClipChanged() { clip_.reset(); }
  int ClipKind() const { return Clip().Kind(); }

  // Fills what is visible of a surface rectangle, within `limit` (surface pixels) when given.
  void FillVisible(const RECT& area, COLORREF color, const RECT* limit = nullptr);
  // Runs `action` on each visible piece of a surface rectangle.
  template <class Action>
  void ForEachVisiblePiece(const RECT& area, const RECT* limit, Action action) const {
    for (const RECT& clip : Clip().rects()) {
      RECT piece;
      if (!IntersectRect(piece, clip, area)) continue;
      if (limit && !IntersectRect(piece, piece, *limit)) continue;
      action(piece);
    }
  }
  bool Blit(const RECT& destination, const Transfer& transfer);
  bool BlitUnscaled(const RECT& area, const Transfer& transfer, COLORREF pattern);
  void StampLine(POINT from, POINT to);
  void DrawLine(const TextLine& line, Font& font, POINT cellTopLeft, const RECT* limit);

  Kind kind_;
  Surface surface_;       // surface contexts only
  POINT surfaceOrigin_;   // surface contexts only
  Region visible_;        // surface contexts only; context coordinates
  State state_;
  std::vector<State> saved_;
  mutable std::optional<Region> clip_;  // derived from the state; rebuilt on demand
};

// A context passed to drawing code; its owner deletes it.
using HDC = DeviceContext*;

// A memory context; the reference context plays no part, every surface here being 24-bit.
std::unique_ptr<DeviceContext> CreateCompatibleDC(const DeviceContext* dc);
// Deletes a context now rather than at the end of its owner's scope.
inline bool DeleteDC(std::unique_ptr<DeviceContext>& dc) {
  const bool held = dc != nullptr;
  dc.reset();
  return held;
}

}  // namespace platform
