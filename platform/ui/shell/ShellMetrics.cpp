/*
 * Derives the shell's geometry from the current screen scale: both bars are 26 pixels per unit,
 * and the work area lies between them.
 */
#include "platform/ui/shell/ShellMetrics.h"

#include "platform/ui/window/Screen.h"

namespace platform::shell {

int Scale() { return CurrentScreenScale(); }

int TaskBarHeight() { return 26 * Scale(); }

int MenuBarHeight() { return 26 * Scale(); }

RECT WorkArea(bool withMenuBar) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  return {0, TaskBarHeight(), width, height - (withMenuBar ? MenuBarHeight() : 0)};
}

}  // namespace platform::shell
