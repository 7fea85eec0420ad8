#include "engine/MountProtocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/CardKey.h"
#include "platform/core/Clock.h"
#include "platform/core/Debug.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Sync.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::RegistryKey;
using platform::RootKey;

constexpr std::u16string_view kFriendlyName = u"Quarnel Secure Disk Driver";
constexpr std::u16string_view kBlockDriverClass = u"{A4E7EDDA-E575-4252-9D6B-4195D48BB865}";
constexpr std::uint32_t kDiskIoctlInitialized = 4;
constexpr std::uint32_t kSectorSize = 512;
// Registry strings read by the walks are bounded as the device's 512-byte buffers are.
constexpr std::uint32_t kValueBufferBytes = 512;

// The values that exist only while an activation or deactivation runs; the card key among them.
constexpr std::array<std::u16string_view, 11> kActivationValues = {
    u"Size", u"FilePath", u"Prefix", u"Dll", u"FriendlyName", u"Order",
    u"Ioctl", u"IClass", u"Profile", u"Password", u"Timeout"};

bool OpenOrCreate(platform::Registry& registry, std::u16string_view path, RegistryKey& key) {
  if (registry.CreateKey(RootKey::LocalMachine, path, key) != platform::ERROR_SUCCESS) {
    platform::DebugOutput(u"ERROR Opening the registry key\r\n");
    return false;
  }
  return true;
}

// A string as a 512-byte zeroed buffer would hold it: empty when the value is missing or longer.
std::u16string ReadBoundedString(const RegistryKey& key, std::u16string_view name) {
  std::array<char16_t, kValueBufferBytes / 2> buffer{};
  std::uint32_t size = kValueBufferBytes;
  if (key.QueryValue(name, nullptr, reinterpret_cast<std::byte*>(buffer.data()), &size) != platform::ERROR_SUCCESS) {
    return {};
  }
  std::size_t length = 0;
  while (length < buffer.size() && length * 2 < size && buffer[length] != 0) ++length;
  return std::u16string(buffer.data(), length);
}

// The names of the subkeys, in enumeration order. Enumeration goes by position, and a key that
// another program deletes meanwhile (an instance ending) moves the later ones down a place: a
// walk from the first would step over one of them. A walk from the last can only meet a key
// twice, and the list keeps it once.
std::vector<std::u16string> SubkeyNames(const RegistryKey& key) {
  std::uint32_t count = 0;
  if (key.QueryInfo(&count, nullptr) != platform::ERROR_SUCCESS) return {};
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t index = count; index-- > 0;) {
    if (key.EnumSubkey(index, name) != platform::ERROR_SUCCESS) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::reverse(names.begin(), names.end());
  return names;
}

std::uint32_t ReadDword(const RegistryKey& key, std::u16string_view name, std::uint32_t fallback) {
  std::array<std::byte, 4> bytes{};
  std::uint32_t size = 4;
  if (key.QueryValue(name, nullptr, bytes.data(), &size) != platform::ERROR_SUCCESS || size != 4) return fallback;
  return platform::Load32(bytes, 0);
}

}  // namespace

// One activation or deactivation in flight. Shared with its thread, so a worker that outlives
// the time limit finds its state still there; a late activation it then undoes, because nobody
// will ever mark or dismount the instance it made.
struct MountProtocol::Worker {
  platform::Event done{platform::Event::Reset::Manual};   // the result is in
  platform::Event ended{platform::Event::Reset::Manual};  // and any undo is over too
  std::mutex mutex;
  bool finished = false;   // guarded by mutex
  bool abandoned = false;  // guarded by mutex
  std::uint32_t handle = 0;  // guarded by mutex
};

struct MountProtocol::WorkerThread {
  std::shared_ptr<Worker> worker;
  std::thread thread;
};

MountProtocol::MountProtocol(const platform::Device& device, platform::Registry& registry,
                             std::shared_ptr<DeviceManager> deviceManager, std::u16string installationFolder)
    : registry_(registry),
      device_(device),
      deviceManager_(std::move(deviceManager)),
      installationFolder_(std::move(installationFolder)) {}

MountProtocol::~MountProtocol() {
  // A worker past its limit waits on a driver or a device host that may never answer; exit must
  // not wait with it. Those left behind hold their own share of all they touch.
  std::lock_guard lock(abandonedMutex_);
  const std::uint32_t start = platform::GetTickCount();
  for (WorkerThread& entry : abandoned_) {
    const std::uint32_t spent = platform::GetTickCount() - start;
    const std::uint32_t left = spent < kAbandonedWorkersExitWaitMs ? kAbandonedWorkersExitWaitMs - spent : 0;
    if (entry.worker->ended.Wait(left) == platform::WAIT_OBJECT_0) {
      entry.thread.join();
    } else {
      entry.thread.detach();
    }
  }
}

void MountProtocol::JoinEndedWorkers() {
  std::lock_guard lock(abandonedMutex_);
  abandoned_.remove_if([](WorkerThread& entry) {
    if (entry.worker->ended.Wait(0) != platform::WAIT_OBJECT_0) return false;
    entry.thread.join();
    return true;
  });
}

bool MountProtocol::LockDriverKey(std::optional<platform::DeviceLock>& lock) const {
  lock = platform::DeviceLock::Acquire(device_, kDriverKeyLockName, timeLimitMs_);
  if (!lock) platform::DebugOutput(u"ERROR Waiting for the driver key\r\n");
  return lock.has_value();
}

bool MountProtocol::WriteStoreProfile(std::u16string_view mountFolder) {
  RegistryKey profile;
  if (!OpenOrCreate(registry_, kStoreProfileKey, profile)) return false;
  profile.SetString(u"Name", kFriendlyName);
  profile.SetString(u"Folder", mountFolder);
  profile.SetDword(u"AutoMount", 1);
  profile.SetDword(u"AutoPart", 1);
  profile.SetDword(u"AutoFormat", 1);
  profile.SetDword(u"MountFlags", 0);
  return true;
}

// Values 5 to 11 of the driver key, in their order: what the device manager needs to load the
// driver. A dismount writes them again for the deactivation.
void MountProtocol::WriteDriverKeyRegistration(const RegistryKey& driverKey) {
  driverKey.SetString(u"Prefix", u"DSK");
  driverKey.SetString(u"Dll", installationFolder_ + u"cryptdisk.Dll");
  driverKey.SetString(u"FriendlyName", kFriendlyName);
  driverKey.SetDword(u"Order", 1);
  driverKey.SetDword(u"Ioctl", kDiskIoctlInitialized);
  driverKey.SetString(u"IClass", kBlockDriverClass);
  driverKey.SetString(u"Profile", u"QuarnelSD");
}

void MountProtocol::DeleteActivationValues(const RegistryKey& driverKey) {
  for (std::u16string_view name : kActivationValues) driverKey.DeleteValue(name);
}

std::uint32_t MountProtocol::RunWorker(std::function<std::uint32_t()> call, std::uint32_t handleWhileRunning,
                                       std::function<void(std::uint32_t)> undoLateResult) {
  JoinEndedWorkers();
  // Allocated before the worker starts, so that keeping it among the abandoned cannot fail.
  std::list<WorkerThread> entry;
  std::shared_ptr<Worker> worker;
  try {
    worker = std::make_shared<Worker>();
    worker->handle = handleWhileRunning;
    entry.push_back(WorkerThread{worker, {}});
    entry.front().thread = std::thread([worker, call = std::move(call), undo = std::move(undoLateResult)] {
      const std::uint32_t result = call();
      bool late = false;
      {
        std::lock_guard lock(worker->mutex);
        worker->finished = true;
        worker->handle = result;
        late = worker->abandoned;
      }
      worker->done.Set();
      if (late && undo) undo(result);
      worker->ended.Set();
    });
  } catch (const std::system_error&) {
    platform::DebugOutput(u"ERROR Creating the worker thread\r\n");
    return 0;
  } catch (const std::bad_alloc&) {
    platform::DebugOutput(u"ERROR Creating the worker thread\r\n");
    return 0;
  }
  worker->done.Wait(timeLimitMs_);
  std::uint32_t handle = 0;
  bool finished = false;
  {
    std::lock_guard lock(worker->mutex);
    finished = worker->finished;
    if (!finished) worker->abandoned = true;
    handle = worker->handle;
  }
  if (finished) {
    entry.front().thread.join();
  } else {
    std::lock_guard lock(abandonedMutex_);
    abandoned_.splice(abandoned_.end(), entry);
  }
  return finished ? handle : 0;
}

std::uint32_t MountProtocol::MountCard(std::u16string_view cardFilePath, std::u16string_view mountFolder,
                                       std::u16string_view cardKey, std::uint32_t size, std::uint32_t timeout) {
  std::optional<platform::DeviceLock> driverKeyLock;
  if (!LockDriverKey(driverKeyLock)) return 0;
  if (!WriteStoreProfile(mountFolder)) return 0;
  RegistryKey driverKey;
  if (!OpenOrCreate(registry_, kDriverKey, driverKey)) return 0;

  driverKey.SetDword(u"Size", size);
  driverKey.SetString(u"Dismount", installationFolder_ + u"dismount.exe");
  driverKey.SetString(u"Folder", mountFolder);
  driverKey.SetString(u"FilePath", cardFilePath);
  WriteDriverKeyRegistration(driverKey);
  driverKey.SetString(u"Password", cardKey);
  driverKey.SetDword(u"Timeout", timeout);
  driverKey.SetDword(u"SectorSize", kSectorSize);

  const std::uint32_t handle = RunWorker(
      [deviceManager = deviceManager_] { return deviceManager->ActivateDevice(kDriverKey); }, 0,
      [deviceManager = deviceManager_](std::uint32_t lateHandle) {
        if (lateHandle != 0) deviceManager->DeactivateDevice(lateHandle);
      });

  DeleteActivationValues(driverKey);
  driverKey.Close();
  driverKeyLock.reset();
  if (handle == 0) return 0;

  MarkActiveKey(handle, cardFilePath, mountFolder, cardKey, size, timeout);
  return handle;
}

void MountProtocol::MarkActiveKey(std::uint32_t handle, std::u16string_view cardFilePath,
                                  std::u16string_view mountFolder, std::u16string_view cardKey,
                                  std::uint32_t size, std::uint32_t timeout) {
  RegistryKey active;
  if (!OpenOrCreate(registry_, kActiveKeys, active)) return;
  for (const std::u16string& name : SubkeyNames(active)) {
    RegistryKey instance;
    if (active.OpenSubkey(name, instance) != platform::ERROR_SUCCESS) continue;
    if (ReadDword(instance, u"Hnd", 0) != handle) continue;
    instance.SetString(u"File", cardFilePath);
    instance.SetString(u"Folder", mountFolder);
    instance.SetString(u"ID", kProductId);
    instance.SetDword(u"Timeout", timeout);
    instance.SetDword(u"PasswordRequired", cardKey == kNoPasswordKey ? 0u : 1u);
    instance.SetDword(u"FileSize", size);
    return;
  }
}

void MountProtocol::DismountCard(std::uint32_t handle) {
  std::optional<platform::DeviceLock> driverKeyLock;
  if (!LockDriverKey(driverKeyLock)) return;
  RegistryKey driverKey;
  if (!OpenOrCreate(registry_, kDriverKey, driverKey)) return;
  WriteDriverKeyRegistration(driverKey);
  RunWorker(
      [deviceManager = deviceManager_, handle] {
        deviceManager->DeactivateDevice(handle);
        return 0u;
      },
      handle, nullptr);
  DeleteActivationValues(driverKey);
}

template <typename Visit>
void MountProtocol::WalkActiveKeys(Visit visit) const {
  deviceManager_->EnsureRunning();
  RegistryKey active;
  if (registry_.OpenKey(RootKey::LocalMachine, kActiveKeys, active) != platform::ERROR_SUCCESS) return;
  for (const std::u16string& name : SubkeyNames(active)) {
    RegistryKey instance;
    if (active.OpenSubkey(name, instance) != platform::ERROR_SUCCESS) continue;
    if (visit(instance)) return;
  }
}

std::uint32_t MountProtocol::FindHandleByFolder(std::u16string_view folder) const {
  std::uint32_t found = 0;
  WalkActiveKeys([&](const RegistryKey& instance) {
    if (ReadBoundedString(instance, u"Folder") != folder) return false;
    found = ReadDword(instance, u"Hnd", 0);
    return found != 0;
  });
  return found;
}

void MountProtocol::GetMountInfoByFolder(std::u16string_view folder, MountInfo& info) const {
  WalkActiveKeys([&](const RegistryKey& instance) {
    if (ReadBoundedString(instance, u"Folder") != folder) return false;
    info.size = ReadDword(instance, u"FileSize", info.size);
    info.passwordRequired = ReadDword(instance, u"PasswordRequired", info.passwordRequired);
    info.timeout = ReadDword(instance, u"TimeOut", info.timeout);
    return info.timeout != 0;
  });
}

std::uint32_t MountProtocol::ListMountedHandles(std::span<std::uint32_t> handles) const {
  std::uint32_t count = 0;
  WalkActiveKeys([&](const RegistryKey& instance) {
    if (ReadBoundedString(instance, u"ID") != kProductId) return false;
    if (count < handles.size()) handles[count] = ReadDword(instance, u"Hnd", 0);
    ++count;
    return false;
  });
  return count;
}

void MountProtocol::GetMountByHandle(std::uint32_t handle, MountedCard& card) const {
  WalkActiveKeys([&](const RegistryKey& instance) {
    if (ReadDword(instance, u"Hnd", 0) != handle) return false;
    card.file = ReadBoundedString(instance, u"File");
    card.folder = ReadBoundedString(instance, u"Folder");
    return true;
  });
}

}  // namespace engine
