/*
 * Pure geometry and menu rules for the main window: rectangles in screen-scale units for three
 * layout classes, column widths as fractions of the list's width, and which Tools-menu items the
 * selected card allows.
 */
#include "shell/MainLayout.h"

#include "skin/ScreenDetection.h"

using platform::RECT;

MainLayout ComputeMainLayout(int screenScale, int layoutClass, int barHeight, int titleWidth, int iconWidth) {
  const int s = screenScale;
  // Half a scale unit, which is 0 at scale 1; for example the default class at s = 2 gives a list
  // of {3, b + 6, 477, 534}.
  const int h = s / 2;
  const int b = barHeight;
  MainLayout layout;
  switch (layoutClass) {
    case kLayoutLandscape:
      layout.header = {0, 0, 320 * s, b};
      layout.title = {35 * s, 4 * s, 35 * s + titleWidth, b - 6 * s};
      layout.icon = {layout.header.right - 25 * s, 3 * s, layout.header.right - 25 * s + iconWidth, b - 2 * s};
      layout.list = {s + 2 * h, b + 3 * s + h, 320 * s - 2 * h - s, 187 * s};
      break;
    case kLayoutSquare:
      layout.header = {0, 0, 240 * s, b};
      layout.title = {25 * s, 4 * s, 25 * s + titleWidth, b - 6 * s};
      layout.icon = {layout.header.right - 25 * s, 2 * s, layout.header.right - 25 * s + iconWidth, b - 2 * s};
      layout.list = {s + h, b + 3 * s, 240 * s - 2 * h - s, 187 * s};
      break;
    default:
      layout.header = {0, 0, 240 * s, b};
      layout.title = {25 * s, 4 * s, 25 * s + titleWidth, b - 6 * s};
      layout.icon = {layout.header.right - 25 * s, 2 * s, layout.header.right - 25 * s + iconWidth, b - 2 * s};
      layout.list = {s + h, b + 3 * s, 239 * s - h, 267 * s};
      break;
  }
  return layout;
}

ColumnWidths CreationColumnWidths(const RECT& list, int screenScale) {
  const int width = list.right - list.left;
  // Half the width for the name and a quarter each for size and used, with the used column one
  // scale unit narrower; integer division drops any remainder.
  return {width / 2, width / 4, width / 4 - screenScale};
}

ColumnWidths PlacementColumnWidths(const RECT& list, int screenScale) {
  const int width = list.right - list.left;
  return {width / 2, width / 4, width / 4 - 2 * screenScale};
}

ToolsMenuState ToolsMenuStateFor(bool tableEmpty, std::u16string_view selectedName, int rowValue,
                                 bool passwordRequired) {
  // Nothing is enabled when the table is empty, no row is selected, or a filler row is selected.
  if (tableEmpty || selectedName.empty() || selectedName == u"blank") return {};
  // Any value but 1, including -1 for no row, counts as not mounted: Mount is enabled and Dismount
  // grayed.
  const bool mounted = rowValue == 1;
  return {.cardOperations = true, .changePassword = passwordRequired, .mount = !mounted, .dismount = mounted};
}
