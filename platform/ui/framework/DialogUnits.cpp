/*
 * Turns dialog units into pixels. The font is sized for the screen's scale, its base units are
 * measured in a memory device context, and rectangles are scaled by those units.
 */
#include "platform/ui/framework/DialogUnits.h"

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/window/Screen.h"

namespace platform {

HFONT CreateDialogFont(std::u16string_view face, int points) {
  const int scale = CurrentScreenScale();
  LOGFONT request;
  request.lfHeight = -(points * 96 * scale / 72);
  request.lfFaceName = std::u16string(face);
  return CreateFontIndirect(request);
}

DialogBaseUnits BaseUnitsOf(const HFONT& font) {
  if (!font) return {};
  auto dc = CreateCompatibleDC(nullptr);
  dc->SelectObject(font);
  SIZE letters;
  TEXTMETRIC metrics;
  if (!dc->GetTextExtentPoint32(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &letters) ||
      !dc->GetTextMetrics(&metrics)) {
    return {};
  }
  // letters.cx/26 is twice the average width, so adding 1 and halving rounds it: a 364-pixel run
  // gives 14, then 7.
  return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

RECT DialogUnitsToPixels(const RECT& units, DialogBaseUnits base) {
  return {units.left * base.x / 4, units.top * base.y / 8, units.right * base.x / 4, units.bottom * base.y / 8};
}

}  // namespace platform
