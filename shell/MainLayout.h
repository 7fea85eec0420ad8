// Where the main window puts its header, title, icon and card list for the screen's scale and
// layout class, and how wide the list's columns are.
#pragma once

#include <string_view>

#include "platform/ui/gdi/Geometry.h"

struct MainLayout {
  platform::RECT header;
  platform::RECT title;
  platform::RECT icon;
  platform::RECT list;
};

// `barHeight`, `titleWidth` and `iconWidth` are 0 for images that are missing.
MainLayout ComputeMainLayout(int screenScale, int layoutClass, int barHeight, int titleWidth, int iconWidth);

struct ColumnWidths {
  int card = 0;
  int size = 0;
  int used = 0;
};

// When the list is created, and when it is placed again later (the used column is one scale
// unit narrower then).
ColumnWidths CreationColumnWidths(const platform::RECT& list, int screenScale);
ColumnWidths PlacementColumnWidths(const platform::RECT& list, int screenScale);

// Which Tools-menu items are enabled, from the selected card's state.
struct ToolsMenuState {
  bool cardOperations = false;
  bool changePassword = false;
  bool mount = false;
  bool dismount = false;
};

// `rowValue` is the selected row's value (1: mounted, -1: no row); `passwordRequired` the
// card record's flag.
ToolsMenuState ToolsMenuStateFor(bool tableEmpty, std::u16string_view selectedName, int rowValue,
                                 bool passwordRequired);
