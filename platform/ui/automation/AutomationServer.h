// The automation channel of a running program: a Unix socket in the device's runtime folder
// (0600 in a 0700 folder, same user only) through which a test drives the program as a user
// would (tap, hold, drag, keys, text), waits until it is idle, reads its window tree and takes
// screenshots. One JSON request per frame (platform/ipc/Connection.h), one JSON answer per
// frame; see AutomationClient.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/window/MessageQueue.h"

namespace platform {

// What the server needs of the display it serves.
struct AutomationHost {
  std::shared_ptr<MessageQueue> uiQueue;  // the queue of the thread that owns the windows
  std::function<std::string()> displayName;
  std::function<std::uint64_t()> framesPresented;
  std::function<HBITMAP(std::uint32_t timeout)> displayedFrame;
};

// The longest request or answer either side accepts; a window tree with its texts stays far
// below it.
inline constexpr std::size_t kAutomationMessageLimit = 16 << 20;

// Opens the channel (once per program); it serves until the program ends.
void StartAutomation(AutomationHost host);

std::filesystem::path AutomationSocketOf(pid_t process);

}  // namespace platform
