// Dialog units: a template's places and sizes are in quarters of the dialog font's average
// character width and eighths of its height, so a dialog keeps its proportions with its font
// and on every screen. The font's point size counts 96 pixels per inch per scale unit.
#pragma once

#include <string_view>

#include "platform/ui/gdi/Font.h"
#include "platform/ui/gdi/Geometry.h"

namespace platform {

struct DialogBaseUnits {
  int x = 4;  // pixels per 4 horizontal dialog units
  int y = 8;  // pixels per 8 vertical dialog units
};

// The dialog font: the face at that many points on this screen.
HFONT CreateDialogFont(std::u16string_view face, int points);
// The base units of a font: its average width over the 52 Latin letters, rounded, and its
// cell height.
DialogBaseUnits BaseUnitsOf(const HFONT& font);
RECT DialogUnitsToPixels(const RECT& units, DialogBaseUnits base);

}  // namespace platform
