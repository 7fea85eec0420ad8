#include "tests/support/TempDevice.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {

std::filesystem::path TempDevice::MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velnor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

TempDevice::TempDevice() : folder_(MakeFolder()), device_(folder_) {}

TempDevice::~TempDevice() {
  std::error_code ignored;
  // The runtime folder is per device; leave no tmpfs state behind either.
  try {
    std::filesystem::remove_all(device_.runtimeFolder(), ignored);
  } catch (...) {
  }
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace testing_support
