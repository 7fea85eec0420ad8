/*
 * Recognizes the device file explorer by program name and opens a device folder in the host's file
 * manager: the device path is resolved to a host folder, checked to be a directory, and then
 * passed as the one argument of a detached spawn searched in PATH.
 */
#include "platform/process/FileExplorer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/ProgramSpawn.h"

namespace platform {

bool IsFileExplorer(std::u16string_view programDevicePath) {
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
  // name; "\\Windows\\fexplore.EXE" gives "fexplore.EXE", and the next line strips it to
  // "fexplore".
  std::u16string_view name = programDevicePath.substr(programDevicePath.find_last_of(u"\\/") + 1);
  if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), u".exe")) name.remove_suffix(4);
  return EqualsNoCase(name, kFileExplorerProgram);
}

bool OpenFolderInFileManager(const Device& device, std::u16string_view folderDevicePath) {
  const std::optional<std::filesystem::path> folder = device.Resolve(folderDevicePath);
  if (!folder) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(*folder, error)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const char* configured = std::getenv("VELNOR_FILE_MANAGER");
  const std::string manager = configured != nullptr && *configured != '\0' ? configured : "xdg-open";
  return SpawnDetached(manager, folder->string(), SpawnSearch::Path);
}

}  // namespace platform
