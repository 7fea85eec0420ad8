// A temporary install folder holding the stand-in dismount program as "dismount", made the
// install folder (VELNOR_BIN) while it lives.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace driver_test {

class StandInInstall {
 public:
  StandInInstall();
  ~StandInInstall();
  StandInInstall(const StandInInstall&) = delete;
  StandInInstall& operator=(const StandInInstall&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // The lines the stand-in wrote, one per start: "<argument count>:<first argument>".
  std::vector<std::string> Launches() const;
  // Waits until at least `count` starts are recorded; the launches seen by then.
  std::vector<std::string> WaitForLaunches(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  std::filesystem::path folder_;
  std::string previousBin_;
};

}  // namespace driver_test
