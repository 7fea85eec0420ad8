// A device manager for tests of several mounts at once: each activation records the card values
// that the driver and the storage manager would have read, with a pause between the two reads as
// a driver's start has, so that a program changing the values meanwhile shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/DeviceManager.h"
#include "engine/MountProtocol.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"

namespace engine::testing_doubles {

// What one activation found. Missing values stay empty.
struct SeenCardValues {
  std::optional<std::u16string> filePath;
  std::optional<std::uint32_t> size;
  std::optional<std::u16string> password;
  std::optional<std::uint32_t> timeout;
  std::optional<std::u16string> folder;         // the driver key's
  std::optional<std::u16string> profileFolder;  // the store profile's, where the card appears
  bool operator==(const SeenCardValues&) const = default;
};

// Used by one protocol, whose workers call it one at a time; read the records once they are done.
class RecordingDeviceManager : public engine::DeviceManager {
 public:
  // Handles are firstHandle, firstHandle + 1, ...: give each manager of a test its own range.
  RecordingDeviceManager(platform::Registry& registry, std::uint32_t firstHandle, std::uint32_t pauseMs)
      : registry_(registry), nextHandle_(firstHandle), pauseMs_(pauseMs) {}

  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) override {
    SeenCardValues seen;
    platform::RegistryKey driverKey;
    registry_.OpenKey(platform::RootKey::LocalMachine, driverKeyPath, driverKey);
    // The driver's start reads these first ...
    seen.filePath = String(driverKey, u"FilePath");
    seen.size = Number(driverKey, u"Size");
    seen.password = String(driverKey, u"Password");
    platform::Sleep(pauseMs_);
    // ... then its device key's, and the storage manager the profile as it attaches the disk.
    seen.timeout = Number(driverKey, u"Timeout");
    seen.folder = String(driverKey, u"Folder");
    platform::RegistryKey profile;
    registry_.OpenKey(platform::RootKey::LocalMachine, engine::kStoreProfileKey, profile);
    seen.profileFolder = String(profile, u"Folder");
    activations.push_back(seen);

    const std::uint32_t handle = nextHandle_++;
    platform::RegistryKey active;
    registry_.CreateKey(platform::RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), active);
    active.SetDword(u"Hnd", handle);
    active.SetString(u"Key", driverKeyPath);
    active.SetString(u"Name", platform::Format(u"DSK%u:", handle));
    return handle;
  }

  bool DeactivateDevice(std::uint32_t handle) override {
    platform::Sleep(pauseMs_);
    deactivations.push_back(handle);
    return registry_.DeleteKey(platform::RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle)) ==
           platform::ERROR_SUCCESS;
  }

  std::vector<SeenCardValues> activations;
  std::vector<std::uint32_t> deactivations;

 private:
  static std::optional<std::u16string> String(const platform::RegistryKey& key, std::u16string_view name) {
    std::u16string text;
    if (key.QueryString(name, text) != platform::ERROR_SUCCESS) return std::nullopt;
    return text;
  }
  static std::optional<std::uint32_t> Number(const platform::RegistryKey& key, std::u16string_view name) {
    std::uint32_t number = 0;
    if (key.QueryDword(name, number) != platform::ERROR_SUCCESS) return std::nullopt;
    return number;
  }

  platform::Registry& registry_;
  std::uint32_t nextHandle_;
  const std::uint32_t pauseMs_;
};

}  // namespace engine::testing_doubles
