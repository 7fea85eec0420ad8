// The hardware application buttons: the registry that names what each starts, and the start
// of that command when a press reaches no hot key. The command line runs through the
// platform's program start: the program must be one of the install folder, and it gets the
// rest of the line as its one argument; no shell ever sees it.
#include <cstdio>

#include "platform/core/Debug.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/ProgramStart.h"
#include "platform/registry/Registry.h"
#include "platform/ui/shell/ShellInternals.h"
#include "platform/ui/window/Messages.h"

namespace platform::shell {

namespace {

constexpr std::u16string_view kKeysPath = u"\\SOFTWARE\\Microsoft\\Shell\\Keys";
constexpr int kButtonCount = 4;

// Button N's subkey: "40C1" for the first application button.
std::u16string SubkeyOf(UINT virtualKey) {
  char name[8];
  std::snprintf(name, sizeof name, "40%02X", virtualKey & 0xFF);
  return std::u16string(name, name + 4);
}

bool IsApplicationButton(UINT virtualKey) { return virtualKey >= VK_APP1 && virtualKey < VK_APP1 + kButtonCount; }

std::u16string ButtonCommand(UINT virtualKey) {
  try {
    RegistryKey key;
    if (ThisRegistry().OpenKey(RootKey::LocalMachine, std::u16string(kKeysPath) + u"\\" + SubkeyOf(virtualKey), key) !=
        ERROR_SUCCESS) {
      return {};
    }
    std::u16string command;
    if (key.QueryString(u"Default", command) != ERROR_SUCCESS) return {};
    return command;
  } catch (const RegistryError&) {
    return {};
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

CommandLine SplitCommandLine(std::u16string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  CommandLine split;
  std::size_t end = 0;
  if (!line.empty() && line.front() == u'"') {
    const std::size_t closing = line.find(u'"', 1);
    split.program = line.substr(1, closing == std::u16string_view::npos ? std::u16string_view::npos : closing - 1);
    end = closing == std::u16string_view::npos ? line.size() : closing + 1;
  } else {
    end = std::min(line.size(), line.find_first_of(u" \t"));
    split.program = line.substr(0, end);
  }
  std::u16string_view rest = line.substr(end);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  split.argument = rest;
  return split;
}

void EnsureButtonRegistry() {
  try {
    Registry& registry = ThisRegistry();
    RegistryKey keys;
    if (registry.OpenKey(RootKey::LocalMachine, kKeysPath, keys) == ERROR_SUCCESS) return;
    if (registry.CreateKey(RootKey::LocalMachine, kKeysPath, keys) != ERROR_SUCCESS) return;
    for (int number = 1; number <= kButtonCount; ++number) {
      RegistryKey button;
      if (keys.CreateSubkey(SubkeyOf(VK_APP1 + static_cast<UINT>(number) - 1), button) != ERROR_SUCCESS) continue;
      const std::u16string digit(1, static_cast<char16_t>(u'0' + number));
      button.SetString(u"Name", u"Button " + digit);
      button.SetString(u"Icon", u"\\Windows\\AppButton" + digit + u".exe,0");
      button.SetString(u"Default", u"");
      button.SetString(u"ResetCmd", u"");
    }
  } catch (const RegistryError&) {
    DebugOutput(u"shell: the button registry cannot be opened\r\n");
  }
}

bool RunUnclaimedButton(UINT virtualKey, bool released) {
  if (!IsApplicationButton(virtualKey)) return false;
  const std::u16string command = ButtonCommand(virtualKey);
  if (command.empty()) return false;
  if (released) return true;
  const CommandLine split = SplitCommandLine(command);
  if (!StartProgram(split.program, split.argument)) DebugOutput(u"shell: a button's program could not be started\r\n");
  return true;
}

}  // namespace platform::shell
