// Construction, selected objects, saved states, coordinates and clipping.
#include "platform/ui/gdi/DeviceContext.h"

#include <utility>

namespace platform {

DeviceContext::DeviceContext(Kind kind, const Surface& surface, POINT origin, const Region& visible)
    : kind_(kind), surface_(surface), surfaceOrigin_(origin), visible_(visible) {
  // A new context starts with the stock black pen, white brush and system font, so drawing code
  // finds an object of each kind selected.
  state_.pen = GetStockPen(BLACK_PEN);
  state_.brush = GetStockBrush(WHITE_BRUSH);
  state_.font = GetStockFont(SYSTEM_FONT);
}

DeviceContext::~DeviceContext() = default;

std::unique_ptr<DeviceContext> DeviceContext::CreateMemory() {
  // The bitmap is made before the context, so a short memory yields no context at all. Target()
  // relies on a memory context having its selected bitmap.
  HBITMAP initial = Bitmap::Create(1, 1);
  if (!initial) return nullptr;
  std::unique_ptr<DeviceContext> dc(new DeviceContext(Kind::Memory, Surface(), POINT{}, Region()));
  dc->state_.bitmap = std::move(initial);
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateForSurface(const Surface& surface, POINT origin,
                                                               const Region& visible) {
  return std::unique_ptr<DeviceContext>(new DeviceContext(Kind::Surface, surface, origin, visible));
}

std::unique_ptr<DeviceContext> CreateCompatibleDC(const DeviceContext*) { return DeviceContext::CreateMemory(); }

HBITMAP DeviceContext::SelectObject(const HBITMAP& bitmap) {
  if (!bitmap || kind_ != Kind::Memory) return nullptr;
  // The bitmap decides the target surface and its bounds, so the cached clip must be rebuilt.
  HBITMAP previous = std::exchange(state_.bitmap, bitmap);
  ClipChanged();
  return previous;
}

HPEN DeviceContext::SelectObject(const HPEN& pen) {
  if (!pen) return nullptr;
  return std::exchange(state_.pen, pen);
}

HBRUSH DeviceContext::SelectObject(const HBRUSH& brush) {
  if (!brush) return nullptr;
  return std::exchange(state_.brush, brush);
}

HFONT DeviceContext::SelectObject(const HFONT& font) {
  if (!font) return nullptr;
  return std::exchange(state_.font, font);
}

int DeviceContext::SaveDC() {
  // Levels are 1-based: the first save answers 1.
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level) {
  const int count = static_cast<int>(saved_.size());
  // Negative levels count from the top: with 3 saves, -1 gives 3 and -3 gives 1. Level 3 restores
  // saved_[2] and leaves 2 saves.
  const int target = level < 0 ? count + 1 + level : level;
  if (level == 0 || target < 1 || target > count) return false;
  state_ = std::move(saved_[static_cast<std::size_t>(target - 1)]);
  saved_.resize(static_cast<std::size_t>(target - 1));
  ClipChanged();
  return true;
}

COLORREF DeviceContext::SetTextColor(COLORREF color) { return std::exchange(state_.textColor, color); }

COLORREF DeviceContext::SetBkColor(COLORREF color) { return std::exchange(state_.backgroundColor, color); }

int DeviceContext::SetBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(state_.backgroundMode, mode);
}

unsigned DeviceContext::SetTextAlign(unsigned align) { return std::exchange(state_.textAlign, align); }

int DeviceContext::SetStretchBltMode(int mode) {
  if (mode != COLORONCOLOR && mode != HALFTONE) return 0;
  return std::exchange(state_.stretchMode, mode);
}

bool DeviceContext::SetViewportOrgEx(int x, int y, POINT* previous) {
  if (previous) *previous = state_.viewportOrigin;
  state_.viewportOrigin = {x, y};
  return true;
}

bool DeviceContext::OffsetViewportOrgEx(int dx, int dy, POINT* previous) {
  // `previous` receives the origin as it was before the offset.
  return SetViewportOrgEx(state_.viewportOrigin.x + dx, state_.viewportOrigin.y + dy, previous);
}

bool DeviceContext::GetViewportOrgEx(POINT* origin) const {
  if (!origin) return false;
  *origin = state_.viewportOrigin;
  return true;
}

const Surface& DeviceContext::Target() const {
  return kind_ == Kind::Memory ? state_.bitmap->surface() : surface_;
}

POINT DeviceContext::ToSurface(int x, int y) const {
  return {x + state_.viewportOrigin.x + surfaceOrigin_.x, y + state_.viewportOrigin.y + surfaceOrigin_.y};
}

RECT DeviceContext::ToSurface(const RECT& logical) const {
  RECT rect = logical;
  // Logical to surface pixels: add the viewport origin, then the surface origin. A memory context
  // is built with a zero surface origin.
  OffsetRect(rect, state_.viewportOrigin.x + surfaceOrigin_.x, state_.viewportOrigin.y + surfaceOrigin_.y);
  return rect;
}

RECT DeviceContext::ContextBounds() const {
  return kind_ == Kind::Memory ? state_.bitmap->surface().bounds() : visible_.Bounds();
}

const Region& DeviceContext::Clip() const {
  // The clip is cached in a mutable member. State changes that alter the target or the clip region
  // call ClipChanged to drop it.
  if (clip_) return *clip_;
  // Starts from the whole target, then narrows it to the visible region and the selected clip.
  // Both are moved from context coordinates into surface pixels.
  Region clip(Target().bounds());
  if (kind_ == Kind::Surface) {
    Region visible = visible_;
    visible.Offset(surfaceOrigin_.x, surfaceOrigin_.y);
    clip.Intersect(visible);
  }
  if (state_.clip) {
    Region selected = *state_.clip;
    selected.Offset(surfaceOrigin_.x, surfaceOrigin_.y);
    clip.Intersect(selected);
  }
  clip_ = std::move(clip);
  return *clip_;
}

int DeviceContext::SelectClipRgn(const Region* region) {
  if (region) {
    // The region is copied, so the caller may change or drop its own afterwards.
    state_.clip = *region;
  } else {
    state_.clip.reset();
  }
  ClipChanged();
  return ClipKind();
}

int DeviceContext::IntersectClipRect(int left, int top, int right, int bottom) {
  RECT rect = NormalizedRect(left, top, right, bottom);
  // Logical to context coordinates, which the clip region uses. The surface origin is added only
  // when Clip() is built.
  OffsetRect(rect, state_.viewportOrigin.x, state_.viewportOrigin.y);
  // With no clip region, the context's whole area is the starting point, so a first intersection
  // yields just the rectangle within it.
  if (!state_.clip) state_.clip = Region(ContextBounds());
  state_.clip->Intersect(rect);
  ClipChanged();
  return ClipKind();
}

int DeviceContext::ExcludeClipRect(int left, int top, int right, int bottom) {
  RECT rect = NormalizedRect(left, top, right, bottom);
  OffsetRect(rect, state_.viewportOrigin.x, state_.viewportOrigin.y);
  // Subtracting from the whole area leaves everything except the rectangle.
  if (!state_.clip) state_.clip = Region(ContextBounds());
  state_.clip->Subtract(rect);
  ClipChanged();
  return ClipKind();
}

int DeviceContext::GetClipBox(RECT* box) const {
  if (box) {
    *box = Clip().Bounds();
    if (!IsRectEmpty(*box)) {
      // Surface pixels back to logical by removing both origins; an empty box is left unmoved.
      OffsetRect(*box, -(state_.viewportOrigin.x + surfaceOrigin_.x), -(state_.viewportOrigin.y + surfaceOrigin_.y));
    }
  }
  return ClipKind();
}

bool DeviceContext::PtVisible(int x, int y) const { return Clip().Contains(ToSurface(x, y)); }

COLORREF DeviceContext::GetPixel(int x, int y) const {
  const POINT point = ToSurface(x, y);
  // A point outside the clip is neither read nor written, which also keeps it inside the target's
  // memory, since the clip starts from the target's bounds.
  if (!Clip().Contains(point)) return CLR_INVALID;
  return Target().GetPixel(point.x, point.y);
}

COLORREF DeviceContext::SetPixel(int x, int y, COLORREF color) {
  const POINT point = ToSurface(x, y);
  if (!Clip().Contains(point)) return CLR_INVALID;
  // Only the RGB bytes are stored and answered; the top byte of the colour is dropped.
  Target().SetPixel(point.x, point.y, color & 0x00FFFFFF);
  return color & 0x00FFFFFF;
}

}  // namespace platform
