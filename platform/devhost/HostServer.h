// The device host's service loop: one connection a thread, one JSON request and answer at a
// time (platform/devhost/HostProtocol.h). Calls are registered by name, so each service of the
// host (device manager, storage manager) adds its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ipc/Listener.h"

namespace platform {

class HostServer {
 public:
  using Handler = std::function<nlohmann::json(const nlohmann::json& request)>;
  // Connections are numbered from 1, never reused within a server, so a service can keep state
  // (such as handles) for one connection alone.
  using ConnectionId = std::uint64_t;
  using ConnectionHandler = std::function<nlohmann::json(const nlohmann::json& request, ConnectionId connection)>;
  using DisconnectHandler = std::function<void(ConnectionId connection)>;

  explicit HostServer(ipc::Listener listener);
  ~HostServer();
  HostServer(const HostServer&) = delete;
  HostServer& operator=(const HostServer&) = delete;

  // Register before Serve.
  void On(const std::string& call, Handler handler);
  void On(const std::string& call, ConnectionHandler handler);
  // Called on the connection's thread once its last request is answered.
  void OnDisconnect(DisconnectHandler handler);

  // Serves until Stop; then waits for the open connections' requests in progress.
  void Serve();
  // Safe from any thread and from a request handler.
  void Stop();

 private:
  // One connection and the thread that serves it. The connection is closed by that thread
  // (under connectionsMutex_) when it is done; the entry stays until the thread is joined.
  struct Served {
    std::thread thread;
    std::unique_ptr<ipc::Connection> connection;  // guarded by connectionsMutex_; null once done
  };

  void ServeConnection(const ipc::Connection& connection, ConnectionId id);
  nlohmann::json Dispatch(const nlohmann::json& request, ConnectionId connection) const;

  ipc::Listener listener_;
  std::map<std::string, ConnectionHandler> handlers_;  // fixed once Serve runs
  std::vector<DisconnectHandler> disconnectHandlers_;  // fixed once Serve runs
  ConnectionId lastConnection_ = 0;                     // used by Serve's thread only
  std::atomic<bool> stopping_{false};
  std::mutex connectionsMutex_;
  std::list<Served> connections_;  // guarded by connectionsMutex_; nodes stay put while listed
};

}  // namespace platform
