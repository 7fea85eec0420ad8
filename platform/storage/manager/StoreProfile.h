// A store profile: HKEY_LOCAL_MACHINE\System\StorageManager\Profiles\<name>, which says whether
// the storage manager mounts a disk, partitions and formats a blank one, and under which folder.
#pragma once

#include <string>

#include "platform/registry/Registry.h"

namespace platform::storage {

inline constexpr char16_t kDefaultProfile[] = u"QuarnelSD";

struct StoreProfile {
  std::u16string name;
  std::u16string folder;  // "Folder": used when the driver names no folder itself
  bool autoMount = true;
  bool autoPart = false;
  bool autoFormat = false;

  // Missing values keep the defaults above; a missing key is a profile of defaults.
  static StoreProfile Read(Registry& registry, std::u16string_view name);
};

}  // namespace platform::storage
