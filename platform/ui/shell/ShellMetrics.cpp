#include "platform/ui/shell/ShellMetrics.h"

#include <algorithm>

#include "platform/ui/window/Screen.h"

namespace platform::shell {

int Scale() { return std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) >= 480 ? 2 : 1; }

int TaskBarHeight() { return 26 * Scale(); }

int MenuBarHeight() { return 26 * Scale(); }

RECT WorkArea(bool withMenuBar) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  return {0, TaskBarHeight(), width, height - (withMenuBar ? MenuBarHeight() : 0)};
}

}  // namespace platform::shell
