// The install folder: the host folder that holds the programs, libraries and data of the
// product. The device sees it as "\Program Files\Velnor".
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

inline constexpr std::u16string_view kInstallFolderDevicePath = u"\\Program Files\\Velnor";

// VELNOR_BIN when set, else the folder that holds the platform's core library.
std::filesystem::path InstallFolder();

}  // namespace platform
