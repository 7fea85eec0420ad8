// The program's display: the backend that shows its virtual screen, chosen by VELNOR_DISPLAY
// ("headless" or "sdl"; without it, SDL where the host has a display, else headless). The
// automation channel (same user only) is opened as well: always on the headless display, on
// SDL with VELNOR_AUTOMATION=1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/gdi/Bitmap.h"

namespace platform {

// Starts the display on the calling thread, which must be the thread of the program's windows:
// from then on its message loop shows each new frame and reads the host's input. Later calls
// do nothing.
void StartDisplay();

// "headless" or "sdl"; empty before StartDisplay.
std::string DisplayName();
// Frames shown so far.
std::uint64_t FramesPresented();
// The picture the backend shows, read back from it (for SDL, from its renderer) after one more
// frame; nothing when the display thread does not answer within the time-out (ms).
HBITMAP DisplayedFrame(std::uint32_t timeout);

}  // namespace platform
