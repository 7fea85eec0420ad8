// A region: a set of pixels kept as disjoint rectangles. Clipping uses it (a window's visible
// part, less its children) and so will invalidation. A value type, where the device has HRGN.
#pragma once

#include <vector>

#include "platform/ui/gdi/Geometry.h"

namespace platform {

// Region kinds, as the device's region and clipping calls answer them.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// CombineRgn modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& rect);

  bool IsEmpty() const { return rects_.empty(); }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  RECT Bounds() const;
  bool Contains(POINT point) const;
  // Disjoint, non-empty, in no particular order.
  const std::vector<RECT>& rects() const { return rects_; }

  void Intersect(const RECT& rect);
  void Intersect(const Region& other);
  void Union(const RECT& rect);
  void Union(const Region& other);
  void Subtract(const RECT& rect);
  void Subtract(const Region& other);
  void Offset(int dx, int dy);

  // Same pixels, however they are cut into rectangles.
  friend bool operator==(const Region& a, const Region& b);

 private:
  std::vector<RECT> rects_;
};

Region CreateRectRgn(int left, int top, int right, int bottom);
// destination = a (mode) b; answers the kind of the result.
int CombineRgn(Region& destination, const Region& a, const Region& b, int mode);
int OffsetRgn(Region& region, int dx, int dy);
bool PtInRegion(const Region& region, int x, int y);
int GetRgnBox(const Region& region, RECT* box);

}  // namespace platform
