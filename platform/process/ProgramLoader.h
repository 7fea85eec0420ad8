// The platform loader: finds the host file behind a device program name. The device names
// programs and libraries of the install folder as "\Program Files\Velnor\dismount.exe" or
// "cryptdisk.Dll"; here they are "dismount" and "cryptdisk.so" in the install folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Resolves a bare file name or a path in "\Program Files\Velnor" to a regular file of the
// install folder, without regard to case, with ".exe" dropped and ".dll" read as ".so".
// Nothing for any other folder, for names with odd characters, for links and for missing
// files: no program outside the install folder can be started through a device name.
std::optional<std::filesystem::path> ResolveProgram(std::u16string_view devicePath);

}  // namespace platform
