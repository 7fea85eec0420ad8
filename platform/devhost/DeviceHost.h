// The device host: the services of one device that programs reach over its socket.
#pragma once

#include <memory>

#include "platform/devhost/DeviceManager.h"
#include "platform/devhost/HostServer.h"
#include "platform/files/Device.h"

namespace platform {

class DeviceHost {
 public:
  // Uses the process-wide registry: the drivers it loads reach the same one.
  explicit DeviceHost(const Device& device);
  ~DeviceHost();
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  // Clears what a dead host left, serves until Stop, then ends every driver instance.
  void Run();
  void Stop();

 private:
  void RegisterCalls();

  const Device& device_;
  DeviceManager deviceManager_;
  std::unique_ptr<HostServer> server_;
};

}  // namespace platform
