// What automation reads of the popup menus that are open: each popup window's items with their
// text, states and screen rectangles, so a test can find an item and tap it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform::menus {

struct OpenMenuItem {
  std::u16string text;
  UINT id = 0;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  bool popup = false;
  bool highlighted = false;
  RECT rect;  // screen coordinates
};

// The items of an open popup menu window; nothing for any other window. Any thread.
std::optional<std::vector<OpenMenuItem>> DescribeOpenMenu(HWND window);

// Called by the tracker when a popup window shows (or changes) and when it closes.
void PublishOpenMenu(HWND window, std::vector<OpenMenuItem> items);
void WithdrawOpenMenu(HWND window);

}  // namespace platform::menus
