// The virtual screen's size, process-wide. The display backend sets it at start and on rotation;
// window code reads it through GetSystemMetrics.
#pragma once

#include <optional>

#include "platform/ui/gdi/Bitmap.h"
#include <string_view>

namespace platform {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

struct ScreenSize {
  int width = 240;
  int height = 320;
  friend constexpr bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// One of the device's screens, written "WxH": 240x320, 480x640, 320x240, 640x480, 240x240,
// 480x480. Nothing for anything else.
std::optional<ScreenSize> ParseScreenSize(std::string_view text);

// VELNOR_SCREEN when it names a device screen, else 240x320.
ScreenSize ConfiguredScreenSize();

ScreenSize GetScreenSize();
void SetScreenSize(ScreenSize size);

int GetSystemMetrics(int index);

// Pixels per layout unit of the platform's controls, menus, dialogs and bars: 2 on a screen
// whose shorter side has 480 pixels or more, else 1.
int ScreenScaleOf(ScreenSize size);
int CurrentScreenScale();

// Turns the screen a quarter (width and height swap) and tells this program's top-level
// windows with WM_SETTINGCHANGE, wParam 0x3002, as the device does after a rotation.
void RotateScreen();

// The screen as it looks now: the visible top-level windows' backing stores over a black
// desktop, bottom window first. Nothing when memory is short.
HBITMAP ComposeScreen();

}  // namespace platform
