// The registry handshake through which the card engine mounts and dismounts cards: the store
// profile, the driver key and its values, activation from a worker with a time limit, the
// marking of the driver's active key, and the queries that find mounted cards again.
//
// Processes: the store profile and the driver key are one per device, and the card manager,
// velnorctl and the dismount program all use them. A mount holds the device's driver-key lock
// from the first value it writes to the last it deletes, and a dismount likewise, so no program
// reads another's card values or deletes them from under it. The wait for the lock is bounded by
// the time limit, and the lock is held across nothing longer than one worker's time limit.
//
// Threads: MountCard and DismountCard may run on several threads at once; they serialise on the
// lock. SetTimeLimit belongs before first use. Each activation or deactivation runs on a worker
// that owns a share of the device manager, so a worker that outlives its limit, or the protocol
// itself, still reaches it to undo a late result. Destruction waits a short while for such
// workers and leaves the rest to end on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <string_view>

#include "engine/DeviceManager.h"
#include "platform/files/Device.h"
#include "platform/files/DeviceLock.h"
#include "platform/registry/Registry.h"

namespace engine {

inline constexpr std::u16string_view kStoreProfileKey = u"System\\StorageManager\\Profiles\\QuarnelSD";
inline constexpr std::u16string_view kDriverKey = u"Drivers\\Builtin\\QuarnelSD";
inline constexpr std::u16string_view kActiveKeys = u"Drivers\\Active";
inline constexpr std::u16string_view kProductId = u"QUARNEL";
inline constexpr std::uint32_t kActivationTimeLimitMs = 60000;
// How long destruction waits, in all, for workers still running past their time limit.
inline constexpr std::uint32_t kAbandonedWorkersExitWaitMs = 3000;
// The device lock (platform::DeviceLock) that guards the store profile and the driver key.
inline constexpr std::string_view kDriverKeyLockName = "QuarnelSD-driver-key";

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
  // (\Program Files\Velnor\); the "Dll" and "Dismount" values are formed from it. The registry
  // and the device are the same device's, and outlive the protocol.
  MountProtocol(const platform::Device& device, platform::Registry& registry,
                std::shared_ptr<DeviceManager> deviceManager, std::u16string installationFolder);
  // Waits up to kAbandonedWorkersExitWaitMs in all for workers past their time limit; the rest
  // end on their own, on state they share.
  ~MountProtocol();
  MountProtocol(const MountProtocol&) = delete;
  MountProtocol& operator=(const MountProtocol&) = delete;

  // The device handle of the new instance; 0 on failure. The card key is in the registry only
  // while the activation runs: it is deleted again in every outcome. A mount that does not get
  // the driver-key lock within the time limit writes nothing and answers 0; one whose worker
  // cannot start deletes its values again and answers 0.
  std::uint32_t MountCard(std::u16string_view cardFilePath, std::u16string_view mountFolder,
                          std::u16string_view cardKey, std::uint32_t size, std::uint32_t timeout);
  // Does nothing when the driver-key lock is not had within the time limit.
  void DismountCard(std::uint32_t handle);

  std::uint32_t FindHandleByFolder(std::u16string_view folder) const;
  // Leaves the outputs untouched when no active key has this folder.
  void GetMountInfoByFolder(std::u16string_view folder, MountInfo& info) const;
  // The number of instances marked as this product's cards; the first handles.size() of
  // them, in enumeration order, go into handles.
  std::uint32_t ListMountedHandles(std::span<std::uint32_t> handles) const;
  // Leaves the output untouched when no active key has this handle.
  void GetMountByHandle(std::uint32_t handle, MountedCard& card) const;

  // The time limit for one activation or deactivation, and for the wait for the driver-key
  // lock; tests shorten it.
  void SetTimeLimit(std::uint32_t milliseconds) { timeLimitMs_ = milliseconds; }

 private:
  struct Worker;
  struct WorkerThread;

  // Runs one device-manager call on a worker and waits for it at most the time limit. The
  // handle it answers, or 0 when the limit passed first or the worker could not start; a late
  // result is then handed to undoLateResult on the worker's thread. Neither function may
  // reach this object: the worker may outlive it.
  std::uint32_t RunWorker(std::function<std::uint32_t()> call, std::uint32_t handleWhileRunning,
                          std::function<void(std::uint32_t)> undoLateResult);
  // Joins the abandoned workers that have ended since.
  void JoinEndedWorkers();
  // The driver-key lock, or nothing when it was not had in time.
  bool LockDriverKey(std::optional<platform::DeviceLock>& lock) const;
  bool WriteStoreProfile(std::u16string_view mountFolder);
  void WriteDriverKeyRegistration(const platform::RegistryKey& driverKey);
  static void DeleteActivationValues(const platform::RegistryKey& driverKey);
  void MarkActiveKey(std::uint32_t handle, std::u16string_view cardFilePath, std::u16string_view mountFolder,
                     std::u16string_view cardKey, std::uint32_t size, std::uint32_t timeout);
  // Calls fn(subkey) for each active key that opens, in enumeration order, until fn answers true.
  // A key that lives throughout the walk is visited even while other programs' instances end.
  template <typename Visit>
  void WalkActiveKeys(Visit visit) const;

  // Fixed after construction.
  platform::Registry& registry_;
  const platform::Device& device_;
  const std::shared_ptr<DeviceManager> deviceManager_;
  const std::u16string installationFolder_;

  std::uint32_t timeLimitMs_ = kActivationTimeLimitMs;
  // Workers past their time limit, joined once they end, or at destruction while the wait lasts.
  std::mutex abandonedMutex_;
  std::list<WorkerThread> abandoned_;  // guarded by abandonedMutex_
};

}  // namespace engine
