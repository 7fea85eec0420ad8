// The way into the window system for the stylus and the keys: the display backends and the
// automation channel call these from any thread. Messages go to the thread that owns the target
// window: the stylus to the window that captured it or the one under it, keys to the focus (or
// the active window), hot keys to the window that registered them.
#pragma once

#include <string_view>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform::input {

// Screen coordinates.
void StylusDown(POINT point);
void StylusMove(POINT point);
void StylusUp(POINT point);

void KeyDown(UINT virtualKey);
void KeyUp(UINT virtualKey);
// Text as the input panel types it: one WM_CHAR per character.
void Type(std::u16string_view text);

// Called for a key press or release that no hot key captured, before it goes to the focus;
// answering true consumes it. The shell runs a hardware button's command this way. One hook
// per process; null removes it.
using UnclaimedKeyHook = bool (*)(UINT virtualKey, bool released);
void SetUnclaimedKeyHook(UnclaimedKeyHook hook);

// The device's double-tap limits.
inline constexpr UINT kDoubleTapTime = 500;
inline constexpr int kDoubleTapDistance = 4;

}  // namespace platform::input
