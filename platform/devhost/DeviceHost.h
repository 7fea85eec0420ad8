// The device host: the services of one device that programs reach over its socket.
#pragma once

#include <memory>

#include "platform/devhost/DeviceManager.h"
#include "platform/devhost/HostServer.h"
#include "platform/devhost/StorageCalls.h"
#include "platform/files/Device.h"
#include "platform/storage/manager/StorageManager.h"

namespace platform {

class DeviceHost {
 public:
  // Uses the process-wide registry: the drivers it loads reach the same one. The caller holds
  // the host lock.
  explicit DeviceHost(const Device& device);
  ~DeviceHost();
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  // Serves until Stop, then ends every driver instance. (What a dead host left is cleared at
  // construction, before the socket listens.)
  void Run();
  void Stop();

 private:
  void RegisterCalls();

  const Device& device_;
  storage::StorageManager storageManager_;  // outlives the device manager that feeds it
  DeviceManager deviceManager_;
  StorageCalls storageCalls_{storageManager_};  // outlives the server, whose connections use it
  std::unique_ptr<HostServer> server_;
};

}  // namespace platform
