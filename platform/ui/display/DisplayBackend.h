// Where the virtual screen is shown: a backend reads the host's events into the window system
// and shows the composed screen. Backends are used only from the display thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/gdi/Bitmap.h"

namespace platform {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  virtual std::string name() const = 0;
  // Turns the host's pending events into stylus and key input.
  virtual void PumpEvents() = 0;
  // Shows the screen (top-down rows of the screen's current size).
  virtual void Present(const Surface& screen) = 0;
  // The picture on show, as the host has it; nothing when there is none yet.
  virtual HBITMAP ReadBack() = 0;
  // How soon PumpEvents wants to run again; nothing when only messages need waking for.
  virtual std::optional<std::chrono::milliseconds> pollInterval() const = 0;
};

// No host window at all; the picture is what was last presented.
std::unique_ptr<DisplayBackend> CreateHeadlessDisplay();
// An SDL2 window showing the screen zoomed for a desktop; nothing when no display can be opened.
std::unique_ptr<DisplayBackend> CreateSdlDisplay();

}  // namespace platform
