/*
 * Starts the shell once per process: the button registry, the hook that runs unclaimed button
 * presses, then the task bar and input panel.
 */
#include "platform/ui/shell/Shell.h"

#include <mutex>

#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/window/Input.h"

namespace platform {

void StartShell() {
  static std::once_flag started;
  std::call_once(started, [] {
    shell::EnsureButtonRegistry();
    input::SetUnclaimedKeyHook(shell::RunUnclaimedButton);
    shell::CreateTaskBar();
    shell::CreateInputPanel();
  });
}

}  // namespace platform
