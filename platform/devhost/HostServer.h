// The device host's service loop: one connection a thread, one JSON request and answer at a
// time. Calls are registered by name, so each service of the host (device manager, storage
// manager) adds its own.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devhost/LocalSocket.h"

namespace platform {

class HostServer {
 public:
  using Handler = std::function<nlohmann::json(const nlohmann::json& request)>;

  explicit HostServer(LocalSocket listener);
  ~HostServer();
  HostServer(const HostServer&) = delete;
  HostServer& operator=(const HostServer&) = delete;

  // Register before Serve.
  void On(const std::string& call, Handler handler);

  // Serves until Stop; then waits for the open connections' requests in progress.
  void Serve();
  // Safe from any thread and from a request handler.
  void Stop();

 private:
  void ServeConnection(LocalSocket connection);
  nlohmann::json Dispatch(const nlohmann::json& request) const;

  LocalSocket listener_;
  std::map<std::string, Handler> handlers_;  // fixed once Serve runs
  std::atomic<bool> stopping_{false};
  std::mutex connectionsMutex_;
  std::list<std::pair<std::thread, int>> connections_;  // guarded by connectionsMutex_
};

}  // namespace platform
