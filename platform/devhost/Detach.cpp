#include "platform/devhost/Detach.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/UniqueFd.h"

namespace platform {

void DetachFromStarter() {
  ::setsid();
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null.get(), standard);
  // Opened as one of the three itself (the starter had closed it): it stays open, as that one.
  if (null.get() <= STDERR_FILENO) (void)null.release();
}

}  // namespace platform
