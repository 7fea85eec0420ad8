// Messages between programs of the same device. Each program with top-level windows listens on
// its own Unix socket in the device's runtime folder (0700), one request per connection; only
// processes of the same user are served. Only integer parameters travel: messages whose
// parameters the system defines as pointers are refused, as on the device.
#pragma once

#include <optional>

#include "platform/ui/window/WindowTypes.h"

namespace platform::remote {

enum class Delivery : std::uint32_t {
  Send = 1,    // wait for the procedure's result
  Notify = 2,  // send without waiting
  Post = 3,    // into the receiver's posted queue
};

// Whether the message's parameters are pointers that mean nothing in another address space.
bool CarriesPointer(UINT message, WPARAM wParam, LPARAM lParam);

// To one window of another program. Send answers the result, or nothing on refusal, a dead
// receiver or the time-out (the last error tells which). Post and Notify answer 1 on delivery.
std::optional<LRESULT> Deliver(HWND window, Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT timeout);

// To the top-level windows of every other program of the device.
void Broadcast(Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout);

// Starts this program's listener (once); called when its first top-level window appears.
void EnsureListening();

}  // namespace platform::remote
