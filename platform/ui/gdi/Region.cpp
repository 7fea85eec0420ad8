/*
 * Keeps a region as a list of disjoint, non-empty rectangles and edits that list in place. Union
 * cuts each new rectangle against every existing piece with AppendDifference and adds only what is
 * left. Subtract cuts every piece against the hole. Intersect keeps the pairwise overlaps, which
 * stay disjoint because both inputs are. Pieces are never merged, so Kind answers COMPLEXREGION
 * for any two pieces even when together they form one rectangle.
 */
#include "platform/ui/gdi/Region.h"

namespace platform {
namespace {

// Appends what of `piece` lies outside `hole`: at most four rectangles.
void AppendDifference(std::vector<RECT>& out, const RECT& piece, const RECT& hole) {
  RECT common;
  if (!IntersectRect(common, piece, hole)) {
    out.push_back(piece);
    return;
  }
  // The top and bottom bands take the piece's full width and the side bands only the overlap's
  // rows, so no two parts overlap. For piece (0,0,10,10) and hole (3,3,6,6) the parts are
  // (0,0,10,3), (0,6,10,10), (0,3,3,6) and (6,3,10,6): 30 + 40 + 9 + 12 = 91 pixels, which is 100
  // less the hole's 9.
  if (piece.top < common.top) out.push_back({piece.left, piece.top, piece.right, common.top});
  if (common.bottom < piece.bottom) out.push_back({piece.left, common.bottom, piece.right, piece.bottom});
  if (piece.left < common.left) out.push_back({piece.left, common.top, common.left, common.bottom});
  if (common.right < piece.right) out.push_back({common.right, common.top, piece.right, common.bottom});
}

// This is a pixel count only because the pieces are disjoint; each product is taken in long long
// so that a wide, tall piece cannot overflow int.
long long Area(const std::vector<RECT>& rects) {
  long long area = 0;
  for (const RECT& rect : rects) area += static_cast<long long>(RectWidth(rect)) * RectHeight(rect);
  return area;
}

}  // namespace

Region::Region(const RECT& rect) {
  if (!IsRectEmpty(rect)) rects_.push_back(rect);
}

int Region::Kind() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT Region::Bounds() const {
  RECT bounds{};
  // An empty region answers the all-zero rectangle, since the loop never runs.
  for (const RECT& rect : rects_) UnionRect(bounds, bounds, rect);
  return bounds;
}

bool Region::Contains(POINT point) const {
  for (const RECT& rect : rects_) {
    if (PtInRect(rect, point)) return true;
  }
  return false;
}

void Region::Intersect(const RECT& rect) {
  std::vector<RECT> kept;
  for (const RECT& piece : rects_) {
    RECT common;
    if (IntersectRect(common, piece, rect)) kept.push_back(common);
  }
  rects_ = std::move(kept);
}

// Makes one IntersectRect call per pair of pieces, so the result holds at most the product of the
// two counts.
void Region::Intersect(const Region& other) {
  std::vector<RECT> kept;
  for (const RECT& piece : rects_) {
    for (const RECT& rect : other.rects_) {
      RECT common;
      if (IntersectRect(common, piece, rect)) kept.push_back(common);
    }
  }
  rects_ = std::move(kept);
}

void Region::Union(const RECT& rect) {
  if (IsRectEmpty(rect)) return;
  // Add only the parts of the new rectangle that are not covered yet, so pieces stay disjoint.
  std::vector<RECT> fresh{rect};
  for (const RECT& existing : rects_) {
    std::vector<RECT> remaining;
    for (const RECT& piece : fresh) AppendDifference(remaining, piece, existing);
    fresh = std::move(remaining);
    // The new rectangle is already fully covered, so there is nothing to add.
    if (fresh.empty()) return;
  }
  rects_.insert(rects_.end(), fresh.begin(), fresh.end());
}

void Region::Union(const Region& other) {
  for (const RECT& rect : other.rects_) Union(rect);
}

void Region::Subtract(const RECT& rect) {
  std::vector<RECT> remaining;
  for (const RECT& piece : rects_) AppendDifference(remaining, piece, rect);
  rects_ = std::move(remaining);
}

void Region::Subtract(const Region& other) {
  for (const RECT& rect : other.rects_) Subtract(rect);
}

void Region::Offset(int dx, int dy) {
  for (RECT& rect : rects_) OffsetRect(rect, dx, dy);
}

bool operator==(const Region& a, const Region& b) {
  // Equal areas, plus nothing of a lying outside b, means a lies inside b and fills it, so both
  // hold the same pixels.
  if (Area(a.rects_) != Area(b.rects_)) return false;
  Region outside = a;
  outside.Subtract(b);
  return outside.IsEmpty();
}

Region CreateRectRgn(int left, int top, int right, int bottom) {
  return Region(NormalizedRect(left, top, right, bottom));
}

int CombineRgn(Region& destination, const Region& a, const Region& b, int mode) {
  // Works on a copy and assigns only at the end, so destination may be the same object as a or b;
  // an unknown mode leaves destination untouched.
  Region result = a;
  switch (mode) {
    case RGN_AND:
      result.Intersect(b);
      break;
    case RGN_OR:
      result.Union(b);
      break;
    case RGN_DIFF:
      result.Subtract(b);
      break;
    case RGN_XOR: {
      // XOR is (a less b) plus (b less a); onlyB is cut from the untouched a.
      Region onlyB = b;
      onlyB.Subtract(a);
      result.Subtract(b);
      result.Union(onlyB);
      break;
    }
    case RGN_COPY:
      break;
    default:
      return RGN_ERROR;
  }
  destination = std::move(result);
  return destination.Kind();
}

int OffsetRgn(Region& region, int dx, int dy) {
  region.Offset(dx, dy);
  return region.Kind();
}

bool PtInRegion(const Region& region, int x, int y) { return region.Contains({x, y}); }

int GetRgnBox(const Region& region, RECT* box) {
  // box may be null when only the kind is wanted.
  if (box) *box = region.Bounds();
  return region.Kind();
}

}  // namespace platform
