/*
 * Builds the installation folder path from the device's install folder plus a backslash.
 */
#include "engine/HostDeviceManager.h"

#include "platform/process/InstallFolder.h"

namespace engine {

std::u16string InstallationFolder() { return std::u16string(platform::kInstallFolderDevicePath) + u"\\"; }

}  // namespace engine
