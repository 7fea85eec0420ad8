/*
 * Reads one store profile from the registry: it starts from the struct's defaults and overwrites
 * only the values it finds.
 */
#include "platform/storage/manager/StoreProfile.h"

#include "platform/core/Win32Errors.h"

namespace platform::storage {

StoreProfile StoreProfile::Read(Registry& registry, std::u16string_view name) {
  StoreProfile profile;
  profile.name = name;
  RegistryKey key;
  if (registry.OpenKey(RootKey::LocalMachine, u"System\\StorageManager\\Profiles\\" + std::u16string(name), key) !=
      ERROR_SUCCESS) {
    // A missing key still returns the name with every default.
    return profile;
  }
  (void)key.QueryString(u"Folder", profile.folder);
  // Any nonzero DWORD counts as true; a missing value leaves the default.
  const auto flag = [&key](std::u16string_view value, bool& out) {
    std::uint32_t number = 0;
    if (key.QueryDword(value, number) == ERROR_SUCCESS) out = number != 0;
  };
  flag(u"AutoMount", profile.autoMount);
  flag(u"AutoPart", profile.autoPart);
  flag(u"AutoFormat", profile.autoFormat);
  return profile;
}

}  // namespace platform::storage
