// Stands in for the device host in engine tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "engine/DeviceManager.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"

namespace engine::testing_doubles {

using platform::RegistryKey;
using platform::RootKey;

// Stands in for the device host: makes an active key as the device manager does, and records
// what the driver would have read from the driver key during the activation.
class FakeDeviceManager : public engine::DeviceManager {
 public:
  explicit FakeDeviceManager(platform::Registry& registry) : registry_(registry) {}

  std::uint32_t ActivateDevice(std::u16string_view driverKeyPath) override {
    if (delayMs > 0) platform::Sleep(delayMs);
    RegistryKey driverKey;
    EXPECT_EQ(registry_.OpenKey(RootKey::LocalMachine, driverKeyPath, driverKey), platform::ERROR_SUCCESS);
    std::u16string password;
    passwordSeen = driverKey.QueryString(u"Password", password) == platform::ERROR_SUCCESS ? password : u"";
    valuesSeen.clear();
    std::u16string name;
    for (std::uint32_t i = 0; driverKey.EnumValue(i, name, nullptr, nullptr) == platform::ERROR_SUCCESS; ++i) {
      valuesSeen.push_back(name);
    }
    if (failActivation) return 0;
    const std::uint32_t handle = nextHandle++;
    RegistryKey active;
    registry_.CreateKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), active);
    active.SetDword(u"Hnd", handle);
    active.SetString(u"Key", driverKeyPath);
    active.SetString(u"Name", platform::Format(u"DSK%u:", handle));
    live[handle] = true;
    ++activations;
    return handle;
  }

  bool DeactivateDevice(std::uint32_t handle) override {
    ++deactivations;
    const auto mode = deactivationOf.find(handle);
    if (mode != deactivationOf.end() && mode->second == Deactivation::Fails) return false;
    if (mode != deactivationOf.end() && mode->second == Deactivation::Hangs) platform::Sleep(hangMs);
    if (!live.erase(handle)) return false;
    registry_.DeleteKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle));
    return true;
  }

  // How a deactivation of a handle goes; it succeeds when the handle is not listed. One that
  // hangs ends the instance only after hangMs, as a driver stuck in a request would.
  enum class Deactivation { Fails, Hangs };

  platform::Registry& registry_;
  std::uint32_t nextHandle = 11;
  std::uint32_t delayMs = 0;
  bool failActivation = false;
  std::u16string passwordSeen;
  std::vector<std::u16string> valuesSeen;  // the driver key's values, in order, during activation
  std::map<std::uint32_t, bool> live;
  std::map<std::uint32_t, Deactivation> deactivationOf;
  std::uint32_t hangMs = 1000;
  std::atomic<int> activations{0};
  std::atomic<int> deactivations{0};
};

}  // namespace engine::testing_doubles
