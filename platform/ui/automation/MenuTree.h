// Open popup menus in the automation window tree: a menu window's node gets a "menu" list of
// its items (text, id, enabled, checked, separator, popup, highlighted, rect in screen
// coordinates), so a test can find an item and tap its rectangle.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Adds "menu" to the node when the window is an open popup menu; leaves other nodes alone.
void AddOpenMenu(HWND window, nlohmann::json& node);

}  // namespace platform
