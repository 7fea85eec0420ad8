// How the dismount program tells a running card manager that cards went offline. Each card is
// named in the notice file and the main window is sent WM_USER + 3011, on which it reads and
// deletes the file; when a notice is not taken in time, WM_USER + 3012 asks the window to check
// every card against the mounts instead.
#pragma once

#include <string>
#include <vector>

#include "platform/files/Device.h"
#include "platform/ui/window/WindowTypes.h"

namespace dismount {

inline constexpr char16_t kMainWindowTitle[] = u"Velnor";
// How long the main window may take over one notice before the rest goes by WM_USER + 3012.
inline constexpr platform::UINT kNoticeTimeoutMs = 2000;

// Tells the main window, when one runs, that the cards mounted at `folders` were dismounted.
// Without a main window nothing is written: a notice nobody reads would only go stale.
void TellMainWindow(const platform::Device& device, const std::vector<std::u16string>& folders);

}  // namespace dismount
