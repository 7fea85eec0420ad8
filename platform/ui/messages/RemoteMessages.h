// Messages to the windows of other programs of the same device. Each program with top-level
// windows listens on its own Unix socket in the device's runtime folder (0700), one request per
// connection; only processes of the same user are talked to. Only integer parameters travel:
// messages whose parameters the system defines as pointers are refused, as on the device.
// Needs no window of its own, so programs without a window system (the driver, the dismount
// program) reach the card manager's window through it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/ui/messages/MessageWire.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform::remote {

// Waits until the descriptor has the reply or the deadline passes; true when it is readable.
// A program with windows answers messages sent to it meanwhile, so two programs sending to
// each other do not stall; one without windows just waits.
using ReplyWait = std::function<bool(int descriptor, std::chrono::steady_clock::time_point deadline)>;
bool WaitForReply(int descriptor, std::chrono::steady_clock::time_point deadline);

// Whether the message's parameters are pointers that mean nothing in another address space.
bool CarriesPointer(UINT message, WPARAM wParam, LPARAM lParam);

// To one window of another program. Send answers the result, or nothing on refusal, a dead
// receiver or the time-out (the last error tells which: ERROR_TIMEOUT for the time-out).
// Post and Notify answer 1 on delivery.
std::optional<LRESULT> Deliver(HWND window, Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout,
                               const ReplyWait& wait = WaitForReply);

enum class Reach {
  OtherPrograms,
  // This program's windows too, through its own socket; only for Post and Notify, which do not
  // wait for the receiving thread.
  EveryProgram,
};

// To the top-level windows of the programs of the device.
void Broadcast(Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout,
               Reach reach = Reach::OtherPrograms, const ReplyWait& wait = WaitForReply);

}  // namespace platform::remote
