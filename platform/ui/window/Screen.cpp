/*
 * Holds the process-wide screen size in two atomics seeded from the environment. ParseScreenSize
 * matches "WxH" text against the six device screens, the layout scale comes from the shorter side,
 * and rotation swaps the sides.
 */
#include "platform/ui/window/Screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

constexpr std::array<ScreenSize, 6> kDeviceScreens{
    {{240, 320}, {480, 640}, {320, 240}, {640, 480}, {240, 240}, {480, 480}}};

std::atomic<int> gWidth{ConfiguredScreenSize().width};
std::atomic<int> gHeight{ConfiguredScreenSize().height};

}  // namespace

std::optional<ScreenSize> ParseScreenSize(std::string_view text) {
  for (const ScreenSize& size : kDeviceScreens) {
    // An exact text match: "480x640" is found, but "480X640" or " 480x640" is not.
    if (text == std::to_string(size.width) + "x" + std::to_string(size.height)) return size;
  }
  return std::nullopt;
}

ScreenSize ConfiguredScreenSize() {
  const char* configured = std::getenv("VELNOR_SCREEN");
  // An unset or unrecognized value yields ScreenSize{}, which is 240x320.
  if (configured == nullptr) return {};
  return ParseScreenSize(configured).value_or(ScreenSize{});
}

ScreenSize GetScreenSize() { return {gWidth.load(), gHeight.load()}; }

// 320x240 has a shorter side of 240, giving scale 1; 640x480 has 480, giving 2.
int ScreenScaleOf(ScreenSize size) { return std::min(size.width, size.height) >= 480 ? 2 : 1; }

int CurrentScreenScale() { return ScreenScaleOf(GetScreenSize()); }

void SetScreenSize(ScreenSize size) {
  gWidth = size.width;
  gHeight = size.height;
}

void RotateScreen() {
  const ScreenSize size = GetScreenSize();
  SetScreenSize({size.height, size.width});
  ScreenDirty() = true;
  std::vector<HWND> topLevels;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    // Copied under the lock and sent to after it is released, since each handler may reach the
    // table. For example, 240x320 becomes 320x240.
    topLevels = table.topLevels();
  }
  for (HWND window : topLevels) SendMessageW(window, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return gWidth.load();
    case SM_CYSCREEN:
      return gHeight.load();
    // Any other index answers 0.
    default:
      return 0;
  }
}

}  // namespace platform
