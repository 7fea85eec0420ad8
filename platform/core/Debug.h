#pragma once

#include <string_view>

namespace platform {

// The kernel debug output: standard error, or the file named by VELNOR_LOG when set.
// Lines arrive whole even when several threads write at once.
void DebugOutput(std::u16string_view text);

}  // namespace platform
