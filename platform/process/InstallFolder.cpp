#include "platform/process/InstallFolder.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/core/Clock.h"

namespace platform {

std::filesystem::path InstallFolder() {
  if (const char* overridden = std::getenv("VELNOR_BIN"); overridden != nullptr && *overridden != '\0') {
    return overridden;
  }
  // Any function of the core library names the file it was loaded from.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&GetTickCount), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ignored;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ignored);
    if (!library.empty()) return library.parent_path();
  }
  return {};
}

}  // namespace platform
