// A stream-interface driver library as the device manager loads it: the library that a driver
// key's "Dll" names, with the entry points found by its "Prefix" (DSK_Init, DSK_IOControl, ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

using StreamInitFunction = std::uintptr_t (*)(const char16_t* activeKeyPath, const void* busContext);
using StreamDeinitFunction = int (*)(std::uintptr_t context);
using StreamIOControlFunction = int (*)(std::uintptr_t context, std::uint32_t code, void* in, std::uint32_t inSize,
                                        void* out, std::uint32_t outSize, std::uint32_t* bytesReturned);

class StreamDriver {
 public:
  // Loads the library and resolves <prefix>_Init, _Deinit and _IOControl; nothing when the
  // library cannot be loaded or lacks one of them (the reason goes to the debug output).
  static std::unique_ptr<StreamDriver> Load(const std::filesystem::path& library, const std::string& prefix);
  ~StreamDriver();
  StreamDriver(const StreamDriver&) = delete;
  StreamDriver& operator=(const StreamDriver&) = delete;

  const std::filesystem::path& library() const { return library_; }
  const std::string& prefix() const { return prefix_; }

  StreamInitFunction Init = nullptr;
  StreamDeinitFunction Deinit = nullptr;
  StreamIOControlFunction IOControl = nullptr;

 private:
  StreamDriver(void* module, std::filesystem::path library, std::string prefix)
      : module_(module), library_(std::move(library)), prefix_(std::move(prefix)) {}
  void* module_;
  std::filesystem::path library_;
  std::string prefix_;
};

}  // namespace platform
