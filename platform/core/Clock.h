#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the device's tick count.
std::uint32_t GetTickCount();

void Sleep(std::uint32_t milliseconds);

}  // namespace platform
