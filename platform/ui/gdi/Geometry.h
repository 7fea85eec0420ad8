// Points, sizes and rectangles with the device's conventions: a RECT includes its left and top
// edges and excludes its right and bottom edges, so its width is right - left.
#pragma once

#include <algorithm>

namespace platform {

struct POINT {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  int cx = 0;
  int cy = 0;
  friend constexpr bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

constexpr int RectWidth(const RECT& rect) { return rect.right - rect.left; }
constexpr int RectHeight(const RECT& rect) { return rect.bottom - rect.top; }

constexpr void SetRect(RECT& rect, int left, int top, int right, int bottom) { rect = {left, top, right, bottom}; }
constexpr void SetRectEmpty(RECT& rect) { rect = {}; }
constexpr bool IsRectEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }
constexpr bool PtInRect(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}
constexpr bool EqualRect(const RECT& a, const RECT& b) { return a == b; }

constexpr void OffsetRect(RECT& rect, int dx, int dy) {
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
}
constexpr void InflateRect(RECT& rect, int dx, int dy) {
  rect.left -= dx;
  rect.right += dx;
  rect.top -= dy;
  rect.bottom += dy;
}

// The common part; an empty result is all zeros and answers false, as on the device.
constexpr bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
  RECT common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(common)) {
    out = {};
    return false;
  }
  out = common;
  return true;
}

// The smallest rectangle holding both; an empty input does not count.
constexpr bool UnionRect(RECT& out, const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) {
    out = IsRectEmpty(b) ? RECT{} : b;
  } else if (IsRectEmpty(b)) {
    out = a;
  } else {
    out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }
  return !IsRectEmpty(out);
}

// A rectangle whose edges may come in either order, put right.
constexpr RECT NormalizedRect(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

}  // namespace platform
