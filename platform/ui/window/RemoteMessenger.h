// This program's side of messages between programs: its entry in the device's window directory,
// its listener that delivers other programs' messages into its windows' queues, and the wait
// for a reply that keeps answering messages sent to this thread.
#pragma once

#include <chrono>

#include "platform/ui/messages/RemoteMessages.h"

namespace platform::remote {

// Writes this program's top-level windows, as the window table holds them now, to the directory.
void PublishTopLevels();

// Starts this program's listener (once); called when its first top-level window appears.
void EnsureListening();

// The ReplyWait of a thread that may own windows.
bool WaitAnsweringSentMessages(int descriptor, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::remote
