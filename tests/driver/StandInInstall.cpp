#include "tests/driver/StandInInstall.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace driver_test {

StandInInstall::StandInInstall() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velnor-bin-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the buffer in place, which is why the folder name is taken from
  // pattern afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::filesystem::copy_file(DISMOUNT_STAND_IN, folder_ / "dismount");
  if (const char* bin = std::getenv("VELNOR_BIN")) previousBin_ = bin;
  ::setenv("VELNOR_BIN", folder_.c_str(), 1);
}

StandInInstall::~StandInInstall() {
  if (previousBin_.empty()) {
    ::unsetenv("VELNOR_BIN");
  } else {
    ::setenv("VELNOR_BIN", previousBin_.c_str(), 1);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> StandInInstall::Launches() const {
  std::vector<std::string> lines;
  std::ifstream file(folder_ / "launches.txt");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> StandInInstall::WaitForLaunches(std::size_t count,
                                                         std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> lines = Launches();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = Launches();
  }
  return lines;
}

}  // namespace driver_test
