// The device's directory of top-level windows, so any program can find another's windows by
// class and title. Each program with top-level windows keeps one small file in the runtime
// folder's "ui" folder (0700), named after its process id, replaced whole on every change. An
// entry whose process is gone (or whose id now names a later process) is stale and is removed
// by whoever finds it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window/WindowTypes.h"

namespace platform::directory {

struct Entry {
  HWND window;
  std::u16string className;
  std::u16string title;
  bool visible = false;
  HWND owner;  // null for a window nobody owns
};

// The folder of the files and of the programs' sockets; created on first use. Throws
// std::runtime_error when the device has no private runtime folder; the calls below then act
// as if no other program were there.
std::filesystem::path Folder();
std::filesystem::path SocketOf(pid_t process);

// Writes this program's top-level windows as they stand now.
void Publish(const std::vector<Entry>& windows);

// Live programs of the device other than this one, with their top-level windows.
struct Program {
  pid_t process = 0;
  std::vector<Entry> windows;
};
std::vector<Program> OtherPrograms();
// The same with this program, when it has published windows.
std::vector<Program> EveryProgram();

// The first top-level window of another program with this class and title, compared without
// regard to case; a null one matches any.
std::optional<Entry> FindInOtherPrograms(const char16_t* className, const char16_t* title);

// The entry of one window of another program.
std::optional<Entry> Lookup(HWND window);

// Takes this program out of the directory (at exit).
void Withdraw();

}  // namespace platform::directory
