// The device's file explorer ("fexplore" with a folder) is the host's file manager opened on
// the folder's host path. `VELNOR_FILE_MANAGER` names the host program to use (searched in
// PATH); without it, xdg-open. The folder is passed as one argument; no shell is involved.
#pragma once

#include <string_view>

#include "platform/files/Device.h"

namespace platform {

inline constexpr std::u16string_view kFileExplorerProgram = u"fexplore";

// True when `programDevicePath` names the device's file explorer (any folder, any case,
// ".exe" or not).
bool IsFileExplorer(std::u16string_view programDevicePath);

// False, with the last error set, for a path that leaves the device's root, is not a folder,
// or when the host program cannot be started.
bool OpenFolderInFileManager(const Device& device, std::u16string_view folderDevicePath);

}  // namespace platform
