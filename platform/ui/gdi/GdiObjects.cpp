/*
 * Creates pens and brushes as shared immutable objects and hands out the stock ones. The stock
 * arrays are function-local statics, built on the first call and then returned as the same shared
 * handles every time.
 */
#include "platform/ui/gdi/GdiObjects.h"

#include <array>

namespace platform {

HPEN CreatePen(int style, int width, COLORREF color) {
  // Any other style is refused with a null handle rather than mapped to a supported one.
  if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) return nullptr;
  return std::make_shared<const Pen>(style, width, color);
}

HBRUSH CreateSolidBrush(COLORREF color) { return std::make_shared<const Brush>(BS_SOLID, color); }

HPEN GetStockPen(int object) {
  static const std::array<HPEN, 3> pens{
      std::make_shared<const Pen>(PS_SOLID, 1, RGB(255, 255, 255)),
      std::make_shared<const Pen>(PS_SOLID, 1, RGB(0, 0, 0)),
      std::make_shared<const Pen>(PS_NULL, 1, RGB(0, 0, 0)),
  };
  // Stock pen numbers 6 to 8 map to indices 0 to 2; for example BLACK_PEN (7) gives pens[1].
  if (object < WHITE_PEN || object > NULL_PEN) return nullptr;
  return pens[static_cast<std::size_t>(object - WHITE_PEN)];
}

HBRUSH GetStockBrush(int object) {
  static const std::array<HBRUSH, 6> brushes{
      std::make_shared<const Brush>(BS_SOLID, RGB(255, 255, 255)),
      std::make_shared<const Brush>(BS_SOLID, RGB(192, 192, 192)),
      std::make_shared<const Brush>(BS_SOLID, RGB(128, 128, 128)),
      std::make_shared<const Brush>(BS_SOLID, RGB(64, 64, 64)),
      std::make_shared<const Brush>(BS_SOLID, RGB(0, 0, 0)),
      std::make_shared<const Brush>(BS_NULL, RGB(0, 0, 0)),
  };
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
  // Brush numbers 0 to 5 are used directly as indices, in the same order as the array.
  return brushes[static_cast<std::size_t>(object)];
}

}  // namespace platform
