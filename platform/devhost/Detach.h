// How the device host becomes a daemon: its own session, and no hold on the starter's
// terminal or pipes (a starter that reads its own output to the end would otherwise wait for
// the host). Its output is its log.
#pragma once

namespace platform {

// Starts a session of its own and points standard input, output and error at /dev/null. A
// starter may have closed any of the three; each is /dev/null afterwards all the same, so no
// file the process opens later takes one of their numbers.
void DetachFromStarter();

}  // namespace platform
