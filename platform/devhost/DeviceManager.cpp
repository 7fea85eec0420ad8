/*
 * Runs the driver instances inside the host, all under one mutex, with each library loaded once
 * and cached by its path. ActivateDevice reads the driver key and loads or reuses the library. It
 * then picks a free device name, writes the instance's active key, calls the driver's Init, and
 * deletes the key's one-activation values. Finally it may send the key's ioctl and hands the disk
 * to the consumer, recording the instance only after every step succeeds. DeactivateDevice undoes
 * this in the reverse order: it detaches from the consumer, calls Deinit, then deletes the active
 * key.
 */
#include "platform/devhost/DeviceManager.h"

#include <array>

#include "platform/core/Debug.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/ProgramLoader.h"

namespace platform {
namespace {

constexpr std::u16string_view kActiveKeys = u"Drivers\\Active";
constexpr std::u16string_view kBuiltinKeys = u"Drivers\\Builtin";

// What a driver key carries for one activation only: the card's key and where its file is.
// Left behind (a caller killed while the activation ran), they would let any later activation
// mount the card without its password, so they never outlive the driver's start.
constexpr std::u16string_view kOneActivationValues[] = {u"Password", u"Size", u"FilePath"};

void DeleteOneActivationValues(const RegistryKey& driverKey) {
  // Failures are ignored: a value may already be absent.
  for (std::u16string_view value : kOneActivationValues) (void)driverKey.DeleteValue(value);
}

// A prefix is three letters or digits, as the device requires; nothing else reaches dlsym.
bool IsValidPrefix(std::u16string_view prefix) {
  // For example, "DSK" passes, while "DS" and "DS_" fail.
  if (prefix.size() != 3) return false;
  for (char16_t c : prefix) {
    const bool letterOrDigit = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    if (!letterOrDigit) return false;
  }
  return true;
}

}  // namespace

DeviceManager::DeviceManager(Registry& registry, DiskConsumer* consumer) : registry_(registry), consumer_(consumer) {}

DeviceManager::~DeviceManager() { DeactivateAll(); }

void DeviceManager::ClearStaleActiveKeys() {
  std::lock_guard lock(mutex_);
  // Deleting and recreating leaves Drivers\Active present but empty.
  registry_.DeleteKey(RootKey::LocalMachine, kActiveKeys);
  RegistryKey active;
  registry_.CreateKey(RootKey::LocalMachine, kActiveKeys, active);
  RegistryKey builtin;
  if (registry_.OpenKey(RootKey::LocalMachine, kBuiltinKeys, builtin) != ERROR_SUCCESS) return;
  std::u16string name;
  // Enumeration stops at the first index that does not answer ERROR_SUCCESS.
  for (std::uint32_t index = 0; builtin.EnumSubkey(index, name) == ERROR_SUCCESS; ++index) {
    RegistryKey driverKey;
    if (registry_.OpenKey(RootKey::LocalMachine, std::u16string(kBuiltinKeys) + u"\\" + name, driverKey) ==
        ERROR_SUCCESS) {
      DeleteOneActivationValues(driverKey);
    }
  }
}

StreamDriver* DeviceManager::LoadDriver(const std::filesystem::path& library, const std::string& prefix) {
  auto found = drivers_.find(library);
  // A library already loaded under another prefix is refused rather than loaded a second time.
  if (found != drivers_.end()) return found->second->prefix() == prefix ? found->second.get() : nullptr;
  std::unique_ptr<StreamDriver> driver = StreamDriver::Load(library, prefix);
  if (!driver) return nullptr;
  return drivers_.emplace(library, std::move(driver)).first->second.get();
}

std::u16string DeviceManager::FreeDeviceName(std::u16string_view prefix) const {
  // The first free number counts from 1. With DSK1: running and DSK2: reserved by the consumer,
  // the result is DSK3:. The loop ends only when it finds a free name.
  for (std::uint32_t index = 1;; ++index) {
    const std::u16string name = Format(u"%s%u:", prefix, index);
    bool taken = false;
    for (const auto& [handle, running] : instances_) taken = taken || running.disk.deviceName == name;
    taken = taken || (consumer_ != nullptr && consumer_->ReservesDeviceName(name));
    if (!taken) return name;
  }
}

std::uint32_t DeviceManager::ActivateDevice(std::u16string_view driverKeyPath) {
  std::lock_guard lock(mutex_);
  RegistryKey driverKey;
  if (registry_.OpenKey(RootKey::LocalMachine, driverKeyPath, driverKey) != ERROR_SUCCESS) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::u16string dll;
  std::u16string prefix;
  if (driverKey.QueryString(u"Dll", dll) != ERROR_SUCCESS || driverKey.QueryString(u"Prefix", prefix) != ERROR_SUCCESS ||
      !IsValidPrefix(prefix)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::uint32_t initializedIoctl = 0;
  // Ioctl is optional; without it, no ioctl is sent after Init.
  const bool sendsIoctl = driverKey.QueryDword(u"Ioctl", initializedIoctl) == ERROR_SUCCESS;
  // One activation's value, gone once the driver has started: kept for the storage manager.
  std::u16string filePath;
  (void)driverKey.QueryString(u"FilePath", filePath);
  driverKey.Close();

  const std::optional<std::filesystem::path> library = ResolveProgram(dll);
  if (!library) {
    DebugOutput(u"devhost: no driver library for " + dll + u"\r\n");
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  StreamDriver* driver = LoadDriver(*library, Utf16ToUtf8(prefix));
  if (driver == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }

  DriverInstance instance;
  // Handles rise from 1 and are not reused during this run, so 0 always means failure.
  instance.handle = nextHandle_++;
  // Handle 7 gives Drivers\Active\07; handle 123 gives Drivers\Active\123.
  instance.activeKeyPath = Format(u"%s\\%02u", kActiveKeys, instance.handle);
  instance.driverKeyPath = std::u16string(driverKeyPath);
  instance.deviceName = FreeDeviceName(prefix);
  instance.filePath = std::move(filePath);
  instance.ioControl = driver->IOControl;
  {
    RegistryKey active;
    if (registry_.CreateKey(RootKey::LocalMachine, instance.activeKeyPath, active) != ERROR_SUCCESS) return 0;
    active.SetDword(u"Hnd", instance.handle);
    active.SetString(u"Key", driverKeyPath);
    active.SetString(u"Name", instance.deviceName);
  }

  // Init receives the instance's active key path.
  instance.context = driver->Init(instance.activeKeyPath.c_str(), nullptr);
  if (registry_.OpenKey(RootKey::LocalMachine, driverKeyPath, driverKey) == ERROR_SUCCESS) {
    // The values are deleted whether or not Init succeeded, before its result is checked.
    DeleteOneActivationValues(driverKey);
    driverKey.Close();
  }
  if (instance.context == 0) {
    registry_.DeleteKey(RootKey::LocalMachine, instance.activeKeyPath);
    return 0;
  }
  // The ioctl carries four zero bytes as its input.
  if (sendsIoctl) {
    std::array<std::byte, 4> nothing{};
    instance.IOControl(initializedIoctl, nothing.data(), static_cast<std::uint32_t>(nothing.size()), nullptr, 0, nullptr);
  }
  // When the consumer refuses the disk, the driver is ended and the active key removed, and the
  // instance is never recorded.
  if (consumer_ != nullptr && !consumer_->AttachDisk(instance)) {
    driver->Deinit(instance.context);
    registry_.DeleteKey(RootKey::LocalMachine, instance.activeKeyPath);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::uint32_t handle = instance.handle;
  instances_.emplace(handle, RunningInstance{std::move(instance), driver});
  return handle;
}

bool DeviceManager::DeactivateDevice(std::uint32_t handle) {
  std::lock_guard lock(mutex_);
  auto found = instances_.find(handle);
  if (found == instances_.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The entry is copied out before it is erased, so the consumer and Deinit can still use it.
  // Erasing first means a second call with the same handle fails with ERROR_INVALID_HANDLE.
  const RunningInstance running = found->second;
  instances_.erase(found);
  if (consumer_ != nullptr) consumer_->DetachDisk(running.disk);
  running.driver->Deinit(running.disk.context);
  registry_.DeleteKey(RootKey::LocalMachine, running.disk.activeKeyPath);
  return true;
}

void DeviceManager::DeactivateAll() {
  for (;;) {
    std::uint32_t newest = 0;
    {
      std::lock_guard lock(mutex_);
      if (instances_.empty()) return;
      // The map is ordered by handle, so its last key is the newest instance. The lock is released
      // before DeactivateDevice, which takes the same non-recursive mutex.
      newest = instances_.rbegin()->first;
    }
    DeactivateDevice(newest);
  }
}

std::vector<DriverInstance> DeviceManager::Instances() const {
  std::lock_guard lock(mutex_);
  std::vector<DriverInstance> result;
  // Callers receive copies, taken under the lock.
  for (const auto& [handle, running] : instances_) result.push_back(running.disk);
  return result;
}

}  // namespace platform
