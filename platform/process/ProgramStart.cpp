/*
 * Routes program starts. A file explorer name opens its command line as a folder, and any other
 * name is resolved in the install folder and spawned by exact path with the command line as its
 * one argument. ShellExecuteEx accepts only an empty or "open" verb and hands the file and
 * parameters to StartProgram.
 */
#include "platform/process/ProgramStart.h"

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/files/Device.h"
#include "platform/process/FileExplorer.h"
#include "platform/process/ProgramLoader.h"
#include "platform/process/ProgramSpawn.h"

namespace platform {

bool StartProgram(std::u16string_view programDevicePath, std::u16string_view commandLine) {
  if (IsFileExplorer(programDevicePath)) return OpenFolderInFileManager(ThisDevice(), commandLine);
  const std::optional<std::filesystem::path> program = ResolveProgram(programDevicePath);
  if (!program) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return SpawnDetached(program->string(), Utf16ToUtf8(commandLine), SpawnSearch::Exact);
}

bool ShellExecuteEx(const ShellExecuteInfo& info) {
  if (!info.verb.empty() && !EqualsNoCase(info.verb, u"open")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return StartProgram(info.file, info.parameters);
}

}  // namespace platform
