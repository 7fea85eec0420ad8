// Key names as tests and uictl write them: Return, Escape, Back, Tab, Space, Delete, Left,
// Right, Up, Down, Shift, F1..F4 (the application buttons), a letter or a digit.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/window/WindowTypes.h"

namespace platform {

std::optional<UINT> VirtualKeyFromName(std::string_view name);

}  // namespace platform
