// Starting programs: the CreateProcessW and ShellExecuteEx roles. A program is started with
// its command line as one argument; no shell is ever involved, and the starter never waits
// for the program (it is reaped in the background, so no zombies remain).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// CreateProcessW: starts the install-folder program named by `programDevicePath` (see
// ResolveProgram) with `commandLine` as its one argument, or none when it is empty. False
// when the name does not resolve or the host cannot start it; the last error says why.
bool StartProgram(std::u16string_view programDevicePath, std::u16string_view commandLine);

inline constexpr std::uint32_t SEE_MASK_FLAG_NO_UI = 0x400;

// SHELLEXECUTEINFO, with the fields that the product fills in.
struct ShellExecuteInfo {
  std::uint32_t mask = 0;
  std::u16string verb;
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;
  int show = 0;
};

// ShellExecuteEx: the verb "open" (or none) on a program starts it with the parameters as its
// command line. Nothing here ever shows an error dialog, whatever the mask says.
bool ShellExecuteEx(const ShellExecuteInfo& info);

}  // namespace platform
