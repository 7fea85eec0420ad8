#include "platform/devhost/HostServer.h"

#include <sys/socket.h>

namespace platform {

HostServer::HostServer(LocalSocket listener) : listener_(std::move(listener)) {}

HostServer::~HostServer() {
  Stop();
  // Joined without the lock, which each connection thread takes once more as it ends; the
  // list's nodes, and so the entries the threads hold, stay where they are.
  std::list<std::pair<std::thread, int>> remaining;
  {
    std::lock_guard lock(connectionsMutex_);
    remaining.splice(remaining.begin(), connections_);
  }
  for (auto& [thread, fd] : remaining) {
    if (thread.joinable()) thread.join();
  }
}

void HostServer::On(const std::string& call, Handler handler) {
  handlers_[call] = [handler = std::move(handler)](const nlohmann::json& request, ConnectionId) {
    return handler(request);
  };
}

void HostServer::On(const std::string& call, ConnectionHandler handler) { handlers_[call] = std::move(handler); }

void HostServer::OnDisconnect(DisconnectHandler handler) { disconnectHandlers_.push_back(std::move(handler)); }

void HostServer::Serve() {
  while (!stopping_) {
    std::optional<LocalSocket> connection = listener_.Accept();
    if (!connection || stopping_) break;
    std::lock_guard lock(connectionsMutex_);
    // Finished connection threads are joined as new ones arrive, so they do not pile up.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->second < 0) {
        it->first.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    connections_.emplace_back();
    auto& entry = connections_.back();
    entry.second = connection->descriptor();
    entry.first = std::thread([this, &entry, socket = std::move(*connection), id = ++lastConnection_]() mutable {
      ServeConnection(std::move(socket), id);
      for (const DisconnectHandler& handler : disconnectHandlers_) handler(id);
      std::lock_guard done(connectionsMutex_);
      entry.second = -1;
    });
  }
  std::lock_guard lock(connectionsMutex_);
  for (auto& [thread, fd] : connections_) {
    if (fd >= 0) ::shutdown(fd, SHUT_RD);
  }
}

void HostServer::Stop() {
  stopping_ = true;
  listener_.Shutdown();
}

void HostServer::ServeConnection(LocalSocket connection, ConnectionId id) {
  while (!stopping_) {
    std::optional<nlohmann::json> request = connection.Receive();
    if (!request) return;
    if (!connection.Send(Dispatch(*request, id))) return;
  }
}

nlohmann::json HostServer::Dispatch(const nlohmann::json& request, ConnectionId connection) const {
  if (!request.is_object() || !request.contains("call") || !request["call"].is_string()) {
    return {{"error", "malformed request"}};
  }
  auto found = handlers_.find(request["call"].get<std::string>());
  if (found == handlers_.end()) return {{"error", "unknown call"}};
  try {
    return found->second(request, connection);
  } catch (const nlohmann::json::exception& error) {
    return {{"error", std::string("bad arguments: ") + error.what()}};
  }
}

}  // namespace platform
