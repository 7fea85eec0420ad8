// A device in a fresh temporary folder, removed when the test ends, pass or fail.
#pragma once

#include <filesystem>

#include "platform/files/Device.h"

namespace testing_support {

class TempDevice {
 public:
  TempDevice();
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  platform::Device& device() { return device_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path root() const { return device_.root(); }

 private:
  static std::filesystem::path MakeFolder();
  std::filesystem::path folder_;
  platform::Device device_;
};

}  // namespace testing_support
