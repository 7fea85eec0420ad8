#include "platform/devhost/HostServer.h"

#include "platform/core/Win32Errors.h"
#include "platform/devhost/HostProtocol.h"
#include "platform/devhost/JsonMessages.h"

namespace platform {

namespace protocol = host_protocol;

HostServer::HostServer(ipc::Listener listener) : listener_(std::move(listener)) {}

HostServer::~HostServer() {
  Stop();
  // Joined without the lock, which each connection thread takes once more as it ends; the
  // list's nodes, and so the entries the threads hold, stay where they are.
  std::list<Served> remaining;
  {
    std::lock_guard lock(connectionsMutex_);
    remaining.splice(remaining.begin(), connections_);
  }
  for (Served& served : remaining) {
    if (served.thread.joinable()) served.thread.join();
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
    ipc::IpcResult<ipc::Connection> connection = listener_.Accept();
    if (!connection || stopping_) break;
    std::lock_guard lock(connectionsMutex_);
    // Finished connection threads are joined as new ones arrive, so they do not pile up.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->connection == nullptr) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    Served& entry = connections_.emplace_back();
    entry.connection = std::make_unique<ipc::Connection>(std::move(*connection));
    // The thread's pointer stays valid until the thread itself lets the connection go.
    entry.thread = std::thread([this, &entry, served = entry.connection.get(), id = ++lastConnection_] {
      ServeConnection(*served, id);
      for (const DisconnectHandler& handler : disconnectHandlers_) handler(id);
      std::lock_guard done(connectionsMutex_);
      entry.connection.reset();
    });
  }
  // Requests in progress are answered; nothing more is read.
  std::lock_guard lock(connectionsMutex_);
  for (const Served& served : connections_) {
    if (served.connection != nullptr) served.connection->Shutdown(ipc::Connection::Direction::Receiving);
  }
}

void HostServer::Stop() {
  stopping_ = true;
  listener_.Shutdown();
}

void HostServer::ServeConnection(const ipc::Connection& connection, ConnectionId id) {
  while (!stopping_) {
    std::optional<nlohmann::json> request = ReceiveJson(connection);
    if (!request) return;
    if (!SendJson(connection, Dispatch(*request, id))) return;
  }
}

nlohmann::json HostServer::Dispatch(const nlohmann::json& request, ConnectionId connection) const {
  if (!request.is_object() || !request.contains(protocol::kCallField) || !request[protocol::kCallField].is_string()) {
    return protocol::Failure(ERROR_INVALID_PARAMETER, "malformed request");
  }
  auto found = handlers_.find(request[protocol::kCallField].get<std::string>());
  if (found == handlers_.end()) return protocol::Failure(ERROR_INVALID_PARAMETER, "unknown call");
  try {
    return found->second(request, connection);
  } catch (const nlohmann::json::exception& error) {
    return protocol::Failure(ERROR_INVALID_PARAMETER, std::string("bad arguments: ") + error.what());
  }
}

}  // namespace platform
