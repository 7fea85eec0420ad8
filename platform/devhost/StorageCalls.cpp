/*
 * Serves the device host's storage calls by turning each JSON request into a storage manager call,
 * and that call's result into a JSON answer. Register binds each call name to a member. Every
 * member works through per-connection handle tables: Add files a search or open object under a
 * fresh number, Find copies it back out by kind, Close erases it, and Forget drops a connection's
 * whole table when it disconnects. A search keeps a snapshot of stores or partitions taken at its
 * first call, plus the index of the next one to return. Table access goes through mutex_, and the
 * storage calls run on copied shared pointers.
 */
#include "platform/devhost/StorageCalls.h"

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/Base64.h"
#include "platform/devhost/JsonArguments.h"
#include "platform/devhost/HostProtocol.h"

namespace platform {

namespace protocol = host_protocol;

namespace {

using protocol::Failure;
using protocol::Success;

// The answer to a call whose outcome is a device error code.
nlohmann::json AnswerFor(std::uint32_t error) { return error == ERROR_SUCCESS ? Success() : Failure(error); }

// Text fields go from UTF-16 to UTF-8, and counts pass through as plain numbers.
nlohmann::json StoreJson(const storage::StoreDescription& store) {
  return {{"device", Utf16ToUtf8(store.deviceName)},    {"name", Utf16ToUtf8(store.storeName)},
          {"profile", Utf16ToUtf8(store.profile)},      {"sectors", store.sectorCount},
          {"bytesPerSector", store.bytesPerSector},     {"partitions", store.partitionCount},
          {"mounted", store.mountedCount}};
}

// Same shape as StoreJson. "mounted" here is the partition's own flag, where a store carries a
// count.
nlohmann::json PartitionJson(const storage::PartitionDescription& partition) {
  return {{"name", Utf16ToUtf8(partition.name)},
          {"volume", Utf16ToUtf8(partition.volumeName)},
          {"fileSystem", Utf16ToUtf8(partition.fileSystem)},
          {"sectors", partition.sectorCount},
          {"type", partition.partitionType},
          {"mounted", partition.mounted}};
}

// The partition's description as the store has it now; none once it is gone.
std::optional<storage::PartitionDescription> Describe(const storage::Store& store, std::u16string_view name) {
  // Searches the store's current list on each call, so a partition removed since its handle was
  // made yields nothing. Names compare without regard to case, and the first match wins.
  for (const storage::PartitionDescription& partition : store.Partitions()) {
    if (EqualsNoCase(partition.name, name)) return partition;
  }
  return std::nullopt;
}

}  // namespace

void StorageCalls::Register(HostServer& server) {
  using Request = const nlohmann::json&;
  server.On(protocol::kFindFirstStore, [this](Request, ConnectionId c) { return FindFirstStore(c); });
  server.On(protocol::kFindNextStore, [this](Request r, ConnectionId c) { return FindNextStore(r, c); });
  // Close<StoreSearch> refuses a handle of any other kind, so an open store or a partition search
  // cannot be ended through FindCloseStore.
  server.On(protocol::kFindCloseStore, [this](Request r, ConnectionId c) { return Close<StoreSearch>(r, c); });
  server.On(protocol::kOpenStore, [this](Request r, ConnectionId c) { return OpenStoreCall(r, c); });
  server.On(protocol::kGetStoreInfo, [this](Request r, ConnectionId c) { return GetStoreInfo(r, c); });
  server.On(protocol::kFindFirstPartition, [this](Request r, ConnectionId c) { return FindFirstPartition(r, c); });
  server.On(protocol::kFindNextPartition, [this](Request r, ConnectionId c) { return FindNextPartition(r, c); });
  server.On(protocol::kFindClosePartition,
            [this](Request r, ConnectionId c) { return Close<PartitionSearch>(r, c); });
  server.On(protocol::kOpenPartition, [this](Request r, ConnectionId c) { return OpenPartitionCall(r, c); });
  server.On(protocol::kMountPartition, [this](Request r, ConnectionId c) {
    // Find returns a copy, so its shared pointer keeps the store alive through the mount even if
    // another thread closes the handle meanwhile.
    const std::optional<OpenPartition> partition = Find<OpenPartition>(r, c);
    return partition ? AnswerFor(partition->store->MountPartition(partition->name)) : Failure(ERROR_INVALID_HANDLE);
  });
  server.On(protocol::kDismountPartition, [this](Request r, ConnectionId c) {
    const std::optional<OpenPartition> partition = Find<OpenPartition>(r, c);
    return partition ? AnswerFor(partition->store->DismountPartition(partition->name)) : Failure(ERROR_INVALID_HANDLE);
  });
  server.On(protocol::kGetPartitionInfo, [this](Request r, ConnectionId c) { return GetPartitionInfo(r, c); });
  // Accepts either an open store or an open partition; search handles still need their own close
  // calls.
  server.On(protocol::kCloseStoreHandle,
            [this](Request r, ConnectionId c) { return Close<OpenStore, OpenPartition>(r, c); });
  server.On(protocol::kGetDiskInfo, [this](Request r, ConnectionId c) { return GetDiskInfo(r, c); });
  server.On(protocol::kReadSectors, [this](Request r, ConnectionId c) { return ReadSectors(r, c); });
  server.On(protocol::kWriteSectors, [this](Request r, ConnectionId c) { return WriteSectors(r, c); });
  // Erasing the connection's table releases all of its searches and its references to stores in
  // one step.
  server.OnDisconnect([this](ConnectionId c) { Forget(c); });
}

StorageCalls::Handle StorageCalls::Add(ConnectionId connection, Object object) {
  std::lock_guard lock(mutex_);
  // 0 and all bits set are the device's "no handle"; neither is ever given out.
  do {
    // Handle is a 32-bit unsigned number, so the counter wraps. From 0xFFFFFFFE it goes to
    // 0xFFFFFFFF (skipped), wraps to 0 (skipped), then gives out 1. The counter is shared by all
    // connections.
    ++lastHandle_;
  } while (lastHandle_ == 0 || lastHandle_ == 0xFFFFFFFFu);
  // operator[] creates the connection's table when it adds that connection's first handle.
  handles_[connection].emplace(lastHandle_, std::move(object));
  return lastHandle_;
}

template <typename Kind>
std::optional<Kind> StorageCalls::Find(const nlohmann::json& request, ConnectionId connection, const char* field) {
  const std::optional<Handle> handle = ExactNumber<Handle>(request, field);
  // When the field yields no number, the lookup ends before taking the lock.
  if (!handle) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto table = handles_.find(connection);
  if (table == handles_.end()) return std::nullopt;
  const auto found = table->second.find(*handle);
  if (found == table->second.end()) return std::nullopt;
  // get_if checks the kind, so a handle of another kind on the same connection is refused just as
  // an unknown number is.
  const Kind* object = std::get_if<Kind>(&found->second);
  if (object == nullptr) return std::nullopt;
  // Returning a copy lets callers keep using the object after the lock is released.
  return *object;
}

template <typename... Kinds>
nlohmann::json StorageCalls::Close(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<Handle> handle = ExactNumber<Handle>(request, "handle");
  if (!handle) return Failure(ERROR_INVALID_HANDLE);
  std::lock_guard lock(mutex_);
  const auto table = handles_.find(connection);
  if (table == handles_.end()) return Failure(ERROR_INVALID_HANDLE);
  const auto found = table->second.find(*handle);
  // The fold is true when the entry holds any of the listed kinds. With Close<OpenStore,
  // OpenPartition>, an open store or an open partition passes and a search does not.
  if (found == table->second.end() || !(std::holds_alternative<Kinds>(found->second) || ...)) {
    return Failure(ERROR_INVALID_HANDLE);
  }
  // Erasing destroys the object; for an open store or partition, that drops this handle's shared
  // reference to the store.
  table->second.erase(found);
  return Success();
}

void StorageCalls::Forget(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  handles_.erase(connection);
}

nlohmann::json StorageCalls::FindFirstStore(ConnectionId connection) {
  // The store list is copied now, and next starts at 1 because the first store goes back in this
  // same answer. Stores added or removed later do not change this search.
  StoreSearch search{manager_.Stores(), 1};
  // With no stores, no handle is made, so the client has nothing to close.
  if (search.stores.empty()) return Failure(ERROR_NO_MORE_ITEMS);
  // Described before Add moves the search away, after which search.stores can no longer be read.
  const nlohmann::json first = StoreJson(search.stores.front()->Describe());
  return Success({{"handle", Add(connection, std::move(search))}, {"store", first}});
}

nlohmann::json StorageCalls::FindNextStore(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<Handle> handle = ExactNumber<Handle>(request, "handle");
  if (!handle) return Failure(ERROR_INVALID_HANDLE);
  std::shared_ptr<storage::Store> next;
  {
    std::lock_guard lock(mutex_);
    const auto table = handles_.find(connection);
    if (table == handles_.end()) return Failure(ERROR_INVALID_HANDLE);
    const auto found = table->second.find(*handle);
    StoreSearch* search = found == table->second.end() ? nullptr : std::get_if<StoreSearch>(&found->second);
    if (search == nullptr) return Failure(ERROR_INVALID_HANDLE);
    if (search->next >= search->stores.size()) return Failure(ERROR_NO_MORE_ITEMS);
    // Only the pointer is taken under the lock, and the index advances first, so Describe runs
    // without holding mutex_. Example: with three stores, FindFirstStore answers stores[0] and
    // sets next to 1. The next two calls answer stores[1] and stores[2], and the fourth gets
    // ERROR_NO_MORE_ITEMS.
    next = search->stores[search->next++];
  }
  return Success({{"store", StoreJson(next->Describe())}});
}

nlohmann::json StorageCalls::OpenStoreCall(const nlohmann::json& request, ConnectionId connection) {
  // at() and get() throw when "device" is missing or not a string.
  std::shared_ptr<storage::Store> store = manager_.FindStore(Utf8ToUtf16(request.at("device").get<std::string>()));
  if (!store) return Failure(ERROR_FILE_NOT_FOUND);
  return Success({{"handle", Add(connection, OpenStore{std::move(store)})}});
}

nlohmann::json StorageCalls::GetStoreInfo(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenStore> store = Find<OpenStore>(request, connection);
  // A store the manager has closed since the handle was made is refused, but the handle stays in
  // the table until it is closed.
  if (!store || store->store->IsClosed()) return Failure(ERROR_INVALID_HANDLE);
  return Success({{"store", StoreJson(store->store->Describe())}});
}

nlohmann::json StorageCalls::FindFirstPartition(const nlohmann::json& request, ConnectionId connection) {
  // The store handle is read from the "store" field, not from "handle".
  const std::optional<OpenStore> store = Find<OpenStore>(request, connection, "store");
  if (!store) return Failure(ERROR_INVALID_HANDLE);
  // Partitions are copied as descriptions, so later mounts or dismounts do not show in this
  // search.
  PartitionSearch search{store->store->Partitions(), 1};
  if (search.partitions.empty()) return Failure(ERROR_NO_MORE_ITEMS);
  const nlohmann::json first = PartitionJson(search.partitions.front());
  return Success({{"handle", Add(connection, std::move(search))}, {"partition", first}});
}

nlohmann::json StorageCalls::FindNextPartition(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<Handle> handle = ExactNumber<Handle>(request, "handle");
  if (!handle) return Failure(ERROR_INVALID_HANDLE);
  std::lock_guard lock(mutex_);
  const auto table = handles_.find(connection);
  if (table == handles_.end()) return Failure(ERROR_INVALID_HANDLE);
  const auto found = table->second.find(*handle);
  PartitionSearch* search = found == table->second.end() ? nullptr : std::get_if<PartitionSearch>(&found->second);
  if (search == nullptr) return Failure(ERROR_INVALID_HANDLE);
  if (search->next >= search->partitions.size()) return Failure(ERROR_NO_MORE_ITEMS);
  // The description is already a copy held in the search, so the answer is built while the lock is
  // still held.
  return Success({{"partition", PartitionJson(search->partitions[search->next++])}});
}

nlohmann::json StorageCalls::OpenPartitionCall(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenStore> store = Find<OpenStore>(request, connection, "store");
  if (!store) return Failure(ERROR_INVALID_HANDLE);
  const std::optional<storage::PartitionDescription> partition =
      Describe(*store->store, Utf8ToUtf16(request.at("name").get<std::string>()));
  if (!partition) return Failure(ERROR_FILE_NOT_FOUND);
  // The handle keeps the name as the store spells it, not as the request did. Each later call
  // looks the partition up again by that name.
  return Success({{"handle", Add(connection, OpenPartition{store->store, partition->name})}});
}

nlohmann::json StorageCalls::GetPartitionInfo(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenPartition> partition = Find<OpenPartition>(request, connection);
  if (!partition) return Failure(ERROR_INVALID_HANDLE);
  const std::optional<storage::PartitionDescription> description = Describe(*partition->store, partition->name);
  if (!description) return Failure(ERROR_INVALID_HANDLE);  // its store has gone
  return Success({{"partition", PartitionJson(*description)}});
}

nlohmann::json StorageCalls::GetDiskInfo(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenPartition> partition = Find<OpenPartition>(request, connection);
  if (!partition) return Failure(ERROR_INVALID_HANDLE);
  // Refused the same way as in GetPartitionInfo once the partition is no longer listed.
  const std::optional<storage::PartitionDescription> description = Describe(*partition->store, partition->name);
  if (!description) return Failure(ERROR_INVALID_HANDLE);
  // The sector count is the partition's own; the sector size comes from its store.
  return Success({{"sectors", description->sectorCount},
                  {"bytesPerSector", partition->store->Describe().bytesPerSector}});
}

nlohmann::json StorageCalls::ReadSectors(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenPartition> partition = Find<OpenPartition>(request, connection);
  if (!partition) return Failure(ERROR_INVALID_HANDLE);
  const std::optional<std::uint64_t> bytes = ExactNumber<std::uint64_t>(request, "bytes");
  const std::optional<std::uint64_t> start = ExactNumber<std::uint64_t>(request, "start");
  const std::optional<std::uint32_t> count = ExactNumber<std::uint32_t>(request, "count");
  // bytes sizes the reply buffer and is capped at kMaxTransferBytes before anything is allocated.
  // Example: a client reading 8 sectors of 512 bytes sends count 8 and bytes 4096.
  if (!bytes || !start || !count || *bytes > protocol::kMaxTransferBytes) return Failure(ERROR_INVALID_PARAMETER);
  // The vector starts zero-filled; the store writes into it by reference.
  std::vector<std::byte> data(static_cast<std::size_t>(*bytes));
  const std::uint32_t error = partition->store->ReadSectors(partition->name, *start, *count, data);
  // On failure the answer carries only the store's error code and no data.
  if (error != ERROR_SUCCESS) return Failure(error);
  return Success({{"data", EncodeBase64(data)}});
}

nlohmann::json StorageCalls::WriteSectors(const nlohmann::json& request, ConnectionId connection) {
  const std::optional<OpenPartition> partition = Find<OpenPartition>(request, connection);
  if (!partition) return Failure(ERROR_INVALID_HANDLE);
  // Here the buffer comes from the request's base64 text. Text that DecodeBase64 cannot decode
  // gives nothing, which is answered with ERROR_INVALID_PARAMETER.
  const std::optional<std::vector<std::byte>> data = DecodeBase64(request.at("data").get<std::string>());
  const std::optional<std::uint64_t> start = ExactNumber<std::uint64_t>(request, "start");
  const std::optional<std::uint32_t> count = ExactNumber<std::uint32_t>(request, "count");
  if (!data || data->size() > protocol::kMaxTransferBytes || !start || !count) return Failure(ERROR_INVALID_PARAMETER);
  return AnswerFor(partition->store->WriteSectors(partition->name, *start, *count, *data));
}

}  // namespace platform
