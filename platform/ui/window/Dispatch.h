// Internal plumbing shared by the window system's files: calling a window's procedure, sending
// into another thread's queue, and the hooks that run when a message loop is about to wait.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/window/MessageQueue.h"

namespace platform {

// Calls the window's current procedure on the calling thread; 0 for a window that is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Handles every message sent to the calling thread from elsewhere; true when there was one.
bool HandleSentMessages(MessageQueue& queue);

// Sends into another thread's queue and waits, handling messages sent to the caller meanwhile.
// Nothing when the deadline passed first.
std::optional<LRESULT> SendToQueue(const std::shared_ptr<MessageQueue>& target, HWND window, UINT message,
                                   WPARAM wParam, LPARAM lParam,
                                   std::optional<MessageQueue::Clock::time_point> deadline);

// Runs on a thread's message loop right before it waits. It may do work (present a frame, read
// the host's events) and answers how soon it wants to run again, if at all. One hook per process
// (the display backend's); it decides itself which thread it serves.
using IdleHook = std::function<std::optional<MessageQueue::Clock::time_point>()>;
void SetIdleHook(IdleHook hook);
std::optional<MessageQueue::Clock::time_point> RunIdleHook();

// Called by GetMessageW/PeekMessageW when a stylus press leaves the queue: activates its
// top-level window as a click would.
void ActivateOnStylusPress(HWND window);

// A window of this thread that needs WM_PAINT, if any (parents before children).
HWND FindWindowToPaint(HWND filter);

}  // namespace platform
