#include "driver/Driver.h"

#include <new>

#include "driver/CardLayout.h"
#include "driver/DriverRegistry.h"
#include "platform/core/Debug.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/core/Wipe.h"
#include "platform/files/MappedFile.h"
#include "platform/ui/messages/Broadcast.h"
#include "platform/ui/window/Messages.h"

namespace cryptdisk {
namespace {

constexpr std::uint32_t kDefaultSectorSize = 512;

// Started by the library's load, ended (thread joined) by its unload.
Driver gDriver;

}  // namespace

std::string KeyStringOf(std::u16string_view password) {
  std::string key = platform::WideToAnsi(password.substr(0, kCastMaxKeyBytes));
  if (key.size() > kCastMaxKeyBytes) key.resize(kCastMaxKeyBytes);
  return key;
}

// Everything is read and checked before the card file is touched; the context joins the list
// only once it is complete, so no other thread ever sees a half-made one.
std::uintptr_t Driver::StartInstance(const char16_t* activeKeyPath) {
  DiskSettings settings;
  if (activeKeyPath != nullptr) {
    settings.activeKeyPath = activeKeyPath;
    settings.folder = ReadDeviceString(settings.activeKeyPath, u"Folder").value_or(u"");
  }

  platform::RegistryKey driverKey;
  if (OpenDriverKey(driverKey) != platform::ERROR_SUCCESS) {
    platform::DebugOutput(u"ERROR Opening the registry key\r\n");
    return 0;
  }
  const std::optional<std::uint32_t> size = ReadNumber(driverKey, u"Size");
  const std::optional<std::u16string> filePath = ReadString(driverKey, u"FilePath");
  std::optional<std::u16string> password = ReadString(driverKey, u"Password");
  const platform::WipeOnExit wipePassword(password);
  if (!size || !filePath || !password) return 0;
  // Only the cipher keeps the key, as its schedule; this copy goes in every outcome.
  std::string keyString = KeyStringOf(*password);
  const platform::WipeOnExit wipeKeyString(keyString);
  settings.dismountProgram = ReadString(driverKey, u"Dismount");
  driverKey.Close();

  // A sector size of 0 would make every sector computation divide by zero.
  settings.sectorSize = ReadDeviceNumber(settings.activeKeyPath, u"SectorSize").value_or(kDefaultSectorSize);
  if (settings.sectorSize == 0) return 0;
  settings.idleTimeout = static_cast<std::int32_t>(ReadDeviceNumber(settings.activeKeyPath, u"Timeout").value_or(0));
  settings.dataSize = *size;

  std::optional<platform::MappedFile> file =
      platform::MappedFile::Open(platform::ThisDevice(), *filePath, kCardDataOffset, *size);
  if (!file) return 0;

  const std::uintptr_t handle = disks_.NewHandle();
  std::shared_ptr<DiskContext> context;
  try {
    context =
        std::make_shared<DiskContext>(handle, std::move(settings), EncipheredView(std::move(*file), keyString));
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
    platform::DebugOutput(platform::Format(u"RAMDISK: LocalAlloc(PDISK) failed %d\r\n", platform::GetLastError()));
    return 0;
  }
  disks_.Add(std::move(context));
  return handle;
}

void Driver::EndInstance(std::uintptr_t handle) {
  std::shared_ptr<DiskContext> context = disks_.Remove(handle);
  if (!context) return;
  context->Close();
  context.reset();
  platform::ThisBroadcast().SendNotifyToAllWindows(platform::WM_DEVICECHANGE, 0, 0);
}

Driver& TheDriver() { return gDriver; }

}  // namespace cryptdisk
