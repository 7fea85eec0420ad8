// The messages the test peer program understands.
#pragma once

#include "platform/ui/window/Messages.h"

namespace peer {

inline constexpr platform::UINT kAdd = platform::WM_USER + 1;
inline constexpr platform::UINT kSlow = platform::WM_USER + 2;
inline constexpr platform::UINT kEcho = platform::WM_USER + 3;
inline constexpr platform::UINT kEchoed = platform::WM_USER + 4;
inline constexpr platform::UINT kAskBack = platform::WM_USER + 5;

}  // namespace peer
