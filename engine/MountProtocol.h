// The registry handshake through which the card engine mounts and dismounts cards: the store
// profile, the driver key and its values, activation from a worker with a time limit, the
// marking of the driver's active key, and the queries that find mounted cards again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DeviceManager.h"
#include "platform/registry/Registry.h"

namespace engine {

inline constexpr std::u16string_view kStoreProfileKey = u"System\\StorageManager\\Profiles\\QuarnelSD";
inline constexpr std::u16string_view kDriverKey = u"Drivers\\Builtin\\QuarnelSD";
inline constexpr std::u16string_view kActiveKeys = u"Drivers\\Active";
inline constexpr std::u16string_view kProductId = u"QUARNEL";
inline constexpr std::uint32_t kActivationTimeLimitMs = 60000;

struct MountInfo {
  std::uint32_t size = 0;
  std::uint32_t passwordRequired = 0;
  std::uint32_t timeout = 0;
};

struct MountedCard {
  std::u16string file;
  std::u16string folder;
};

class MountProtocol {
 public:
  // installationFolder is the device folder of the running program, with its final backslash
  // (\Program Files\Velnor\); the "Dll" and "Dismount" values are formed from it.
  MountProtocol(platform::Registry& registry, DeviceManager& deviceManager, std::u16string installationFolder);
  ~MountProtocol();
  MountProtocol(const MountProtocol&) = delete;
  MountProtocol& operator=(const MountProtocol&) = delete;

  // The device handle of the new instance; 0 on failure. The card key is in the registry only
  // while the activation runs: it is deleted again in every outcome.
  std::uint32_t MountCard(std::u16string_view cardFilePath, std::u16string_view mountFolder,
                          std::u16string_view cardKey, std::uint32_t size, std::uint32_t timeout);
  void DismountCard(std::uint32_t handle);

  std::uint32_t FindHandleByFolder(std::u16string_view folder) const;
  // Leaves the outputs untouched when no active key has this folder.
  void GetMountInfoByFolder(std::u16string_view folder, MountInfo& info) const;
  // The number of instances marked as this product's cards; the first handles.size() of
  // them, in enumeration order, go into handles.
  std::uint32_t ListMountedHandles(std::span<std::uint32_t> handles) const;
  // Leaves the output untouched when no active key has this handle.
  void GetMountByHandle(std::uint32_t handle, MountedCard& card) const;

  // The time limit for one activation or deactivation; tests shorten it.
  void SetTimeLimit(std::uint32_t milliseconds) { timeLimitMs_ = milliseconds; }

 private:
  struct Worker;

  // Runs one device-manager call on a worker and waits for it at most the time limit. The
  // handle it answers, or 0 when the limit passed first; a late result is then handed to
  // undoLateResult on the worker's thread.
  std::uint32_t RunWorker(std::function<std::uint32_t()> call, std::uint32_t handleWhileRunning,
                          std::function<void(std::uint32_t)> undoLateResult);
  bool WriteStoreProfile(std::u16string_view mountFolder);
  void WriteDriverKeyRegistration(const platform::RegistryKey& driverKey);
  static void DeleteActivationValues(const platform::RegistryKey& driverKey);
  void MarkActiveKey(std::uint32_t handle, std::u16string_view cardFilePath, std::u16string_view mountFolder,
                     std::u16string_view cardKey, std::uint32_t size, std::uint32_t timeout);
  // Calls fn(subkey) for each active key that opens, in enumeration order, until fn answers true.
  template <typename Visit>
  void WalkActiveKeys(Visit visit) const;

  platform::Registry& registry_;
  DeviceManager& deviceManager_;
  const std::u16string installationFolder_;
  std::uint32_t timeLimitMs_ = kActivationTimeLimitMs;
  // Workers past their time limit; joined at destruction so none outlives the device manager.
  std::mutex abandonedMutex_;
  std::vector<std::thread> abandonedThreads_;  // guarded by abandonedMutex_
};

}  // namespace engine
