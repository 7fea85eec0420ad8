// Internal calls between the window system's files: activation, invalidation, hot keys.
#pragma once

#include <atomic>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Makes a top-level window the active one, sending WM_ACTIVATE to the old and the new.
void ActivateWindow(HWND window, WORD state);
// Activates the most suitable other top-level window when `leaving` stops being active.
void ActivateAnother(HWND leaving);
// Hides a window about to be destroyed, moving activation, focus and capture away from it.
void HideForDestruction(HWND window);

// Adds the rectangle (client coordinates; null for all) to the window's invalid part, and, for a
// parent without WS_CLIPCHILDREN, to the children it covers.
void InvalidateWindow(HWND window, const RECT* rect, bool erase);
// Invalidates the part of the parent that a child covers (or covered), in parent coordinates.
void InvalidateParentArea(HWND parent, const RECT& area);

void ForgetHotKeys(HWND window);

// DefWindowProcW's WM_ERASEBKGND: fills the client area with the class brush; false without one.
bool EraseWithClassBrush(HWND window, DeviceContext* dc);

// Set whenever something on the screen may have changed; the display backend clears it when it
// shows a new frame.
std::atomic<bool>& ScreenDirty();

}  // namespace platform
