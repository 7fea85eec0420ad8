// The program's windows as automation reads them: for each top-level window (topmost first)
// its class, text, screen rectangle, visible, enabled, checked, selected and focus flags, and
// its children in the same form.
#pragma once

#include <nlohmann/json.hpp>

namespace platform {

// Call from a thread other than the windows' own: control states are asked with messages.
nlohmann::json DescribeWindows();

}  // namespace platform
