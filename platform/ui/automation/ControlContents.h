// What automation reads inside the controls: a list view's columns and rows, a tree view's
// items as a person sees them, a drop-down list's entries and selection, the entries of its open
// popup, an edit's text (for a password edit only its length) and an up-down's position.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Adds the control's contents to its node of the window tree; nothing for other windows. Call
// from a thread other than the control's: the contents are asked with messages.
void AddControlContents(HWND window, nlohmann::json& node);

}  // namespace platform
