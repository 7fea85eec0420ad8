// Pens and brushes: small immutable drawing attributes, shared by handle. The stock objects are
// process-wide and never change.
#pragma once

#include <memory>

#include "platform/ui/gdi/Color.h"

namespace platform {

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HOLLOW = BS_NULL;

// Stock object numbers.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;

class Pen {
 public:
  Pen(int style, int width, COLORREF color) : style_(style), width_(width < 1 ? 1 : width), color_(color) {}
  int style() const { return style_; }
  // At least 1: a width of 0 draws one pixel wide, as on the device.
  int width() const { return width_; }
  COLORREF color() const { return color_; }
  bool draws() const { return style_ != PS_NULL; }

 private:
  int style_;
  int width_;
  COLORREF color_;
};

class Brush {
 public:
  Brush(int style, COLORREF color) : style_(style), color_(color) {}
  int style() const { return style_; }
  COLORREF color() const { return color_; }
  bool paints() const { return style_ != BS_NULL; }

 private:
  int style_;
  COLORREF color_;
};

using HPEN = std::shared_ptr<const Pen>;
using HBRUSH = std::shared_ptr<const Brush>;

// Nothing for a style other than PS_SOLID, PS_NULL and PS_INSIDEFRAME.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Nothing for a number that is not a stock pen or brush.
HPEN GetStockPen(int object);
HBRUSH GetStockBrush(int object);

}  // namespace platform
