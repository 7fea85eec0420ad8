// Calls between the shell's files.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/window/WindowTypes.h"

namespace platform::shell {

// Full-screen dialogs follow the screen: SHInitDialog records them, and the task bar places
// them again after a rotation.
void RememberFullScreenDialog(HWND dialog, DWORD flags);
void PlaceFullScreenDialogs();

HWND CreateTaskBar();
HWND CreateInputPanel();
void PlaceInputPanel(HWND panel);

// The hardware-button registry and what an unclaimed press does.
void EnsureButtonRegistry();
bool RunUnclaimedButton(UINT virtualKey, bool released);

// A button's command line split as the platform starts it: the program (quoted or up to the
// first blank) and the rest as its one argument.
struct CommandLine {
  std::u16string program;
  std::u16string argument;
};
CommandLine SplitCommandLine(std::u16string_view commandLine);

}  // namespace platform::shell
