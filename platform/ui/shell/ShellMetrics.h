// The shell's fixed geometry: the task bar at the top and the menu bar at the bottom are each
// 26 pixels per scale unit (CurrentScreenScale).
#pragma once

#include "platform/ui/gdi/Geometry.h"

namespace platform::shell {

int Scale();
int TaskBarHeight();
int MenuBarHeight();
// The screen between the task bar and the menu bar (or the bottom, without one).
RECT WorkArea(bool withMenuBar);

}  // namespace platform::shell
