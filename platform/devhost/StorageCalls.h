// The device host's store calls: what other programs ask of the storage manager (find and open
// stores and partitions, mount and dismount partitions, read and write their sectors). Each
// connection has its own handles; a handle of another connection, a closed one or a made-up
// number is refused with ERROR_INVALID_HANDLE, and a connection's handles end with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/devhost/HostServer.h"
#include "platform/storage/manager/StorageManager.h"

namespace platform {

class StorageCalls {
 public:
  explicit StorageCalls(storage::StorageManager& manager) : manager_(manager) {}
  StorageCalls(const StorageCalls&) = delete;
  StorageCalls& operator=(const StorageCalls&) = delete;

  // The server must end (join its connections) before this object does.
  void Register(HostServer& server);

 private:
  using ConnectionId = HostServer::ConnectionId;
  using Handle = std::uint32_t;

  struct StoreSearch {
    std::vector<std::shared_ptr<storage::Store>> stores;
    std::size_t next = 0;
  };
  struct OpenStore {
    std::shared_ptr<storage::Store> store;
  };
  struct PartitionSearch {
    std::vector<storage::PartitionDescription> partitions;
    std::size_t next = 0;
  };
  struct OpenPartition {
    std::shared_ptr<storage::Store> store;
    std::u16string name;
  };
  using Object = std::variant<StoreSearch, OpenStore, PartitionSearch, OpenPartition>;

  nlohmann::json FindFirstStore(ConnectionId connection);
  nlohmann::json FindNextStore(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json OpenStoreCall(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json GetStoreInfo(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json FindFirstPartition(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json FindNextPartition(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json OpenPartitionCall(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json GetPartitionInfo(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json GetDiskInfo(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json ReadSectors(const nlohmann::json& request, ConnectionId connection);
  nlohmann::json WriteSectors(const nlohmann::json& request, ConnectionId connection);
  // Ends a handle of one of the kinds given.
  template <typename... Kinds>
  nlohmann::json Close(const nlohmann::json& request, ConnectionId connection);

  Handle Add(ConnectionId connection, Object object);
  // A copy of the object behind the request's "handle" when it is this connection's and of
  // this kind; nothing otherwise.
  template <typename Kind>
  std::optional<Kind> Find(const nlohmann::json& request, ConnectionId connection, const char* field = "handle");
  void Forget(ConnectionId connection);

  storage::StorageManager& manager_;
  std::mutex mutex_;
  std::map<ConnectionId, std::map<Handle, Object>> handles_;  // guarded by mutex_
  Handle lastHandle_ = 0;                                     // guarded by mutex_; host-wide
};

}  // namespace platform
