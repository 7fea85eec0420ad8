// The device host's store calls under hostile requests: wrong types, missing fields, huge,
// negative and fractional numbers, made-up and foreign handles, base64 garbage and damaged
// JSON text, served by a real host server and storage manager over storage card images that
// are never mounted. Every well-formed request gets an answer, no answer claims success for a
// request that did not name exactly a live handle of its own connection, and the host keeps
// serving.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/Base64.h"
#include "platform/devhost/HostServer.h"
#include "platform/devhost/StorageCalls.h"
#include "platform/devhost/HostProtocol.h"
#include "platform/devhost/JsonMessages.h"
#include "platform/ipc/Listener.h"
#include "platform/registry/Registry.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/Formatter.h"
#include "platform/storage/manager/StorageManager.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/MemoryDisk.h"
#include "tests/support/TempDevice.h"

namespace {

using fuzz_test::Bytes;
using fuzz_test::Frame;
using nlohmann::json;
using platform::ipc::Connection;
namespace protocol = platform::host_protocol;

constexpr std::uint32_t kSector = 512;
constexpr std::uint64_t kImageSectors = 8192;

// A device with two storage card images, partitioned and formatted, whose stores the storage
// manager makes without mounting them (their profile says so), served on a socket of its own.
class StoreHost {
 public:
  StoreHost() : registry_(temp_.device()), manager_(registry_, temp_.device()) {
    platform::RegistryKey profile;
    if (registry_.CreateKey(platform::RootKey::LocalMachine, u"System\\StorageManager\\Profiles\\SDMemory", profile) !=
            platform::ERROR_SUCCESS ||
        profile.SetDword(u"AutoMount", 0) != platform::ERROR_SUCCESS) {
      throw std::runtime_error("cannot write the store profile");
    }
    WriteImage(temp_.device().stores() / "card.img");
    WriteImage(temp_.device().stores() / "second.img");
    manager_.MountStoreImages();
    auto listener = platform::ipc::Listener::Listen(socketPath());
    if (!listener) throw std::runtime_error("cannot listen");
    server_ = std::make_unique<platform::HostServer>(std::move(*listener));
    calls_.Register(*server_);
    serving_ = std::thread([this] { server_->Serve(); });
  }
  ~StoreHost() {
    server_->Stop();
    serving_.join();
  }
  StoreHost(const StoreHost&) = delete;
  StoreHost& operator=(const StoreHost&) = delete;

  Connection Connect() const {
    auto socket = Connection::Connect(socketPath());
    if (!socket) throw std::runtime_error("cannot connect");
    return std::move(*socket);
  }
  const platform::storage::StorageManager& manager() const { return manager_; }
  bool AnyMounted() const {
    for (const auto& store : manager_.Stores()) {
      for (const auto& partition : store->Partitions()) {
        if (partition.mounted) return true;
      }
    }
    return false;
  }

 private:
  std::filesystem::path socketPath() const { return temp_.folder() / "host.sock"; }

  static void WriteImage(const std::filesystem::path& path) {
    auto disk = std::make_shared<platform::storage::MemoryDisk>(kImageSectors);
    auto location = platform::storage::PartitionWholeDisk(*disk);
    if (!location) throw std::runtime_error("cannot partition");
    auto partition = platform::storage::PartitionView::Create(disk, location->firstSector, location->sectorCount);
    if (!partition) throw std::runtime_error("cannot make the partition");
    platform::storage::fat::FormatOptions options;
    options.hiddenSectors = static_cast<std::uint32_t>(location->firstSector);
    if (!platform::storage::fat::FormatVolume(**partition, options).ok()) throw std::runtime_error("cannot format");
    const Bytes bytes = disk->Snapshot();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  testing_support::TempDevice temp_;
  platform::Registry registry_;
  platform::storage::StorageManager manager_;
  platform::StorageCalls calls_{manager_};          // outlives the server, whose connections use it
  std::unique_ptr<platform::HostServer> server_;
  std::thread serving_;
};

enum class Kind { StoreSearch, Store, PartitionSearch, Partition };

// What each call needs: the field naming its handle, and the kinds that field may name.
struct CallShape {
  const char* call;
  const char* handleField;  // none for the calls that make the first handle
  std::vector<Kind> kinds;
};

const std::vector<CallShape>& Calls() {
  static const std::vector<CallShape> calls = {
      {protocol::kFindFirstStore, nullptr, {}},
      {protocol::kFindNextStore, "handle", {Kind::StoreSearch}},
      {protocol::kFindCloseStore, "handle", {Kind::StoreSearch}},
      {protocol::kOpenStore, nullptr, {}},
      {protocol::kGetStoreInfo, "handle", {Kind::Store}},
      {protocol::kFindFirstPartition, "store", {Kind::Store}},
      {protocol::kFindNextPartition, "handle", {Kind::PartitionSearch}},
      {protocol::kFindClosePartition, "handle", {Kind::PartitionSearch}},
      {protocol::kOpenPartition, "store", {Kind::Store}},
      {protocol::kDismountPartition, "handle", {Kind::Partition}},
      {protocol::kGetPartitionInfo, "handle", {Kind::Partition}},
      {protocol::kCloseStoreHandle, "handle", {Kind::Store, Kind::Partition}},
      {protocol::kGetDiskInfo, "handle", {Kind::Partition}},
      {protocol::kReadSectors, "handle", {Kind::Partition}},
      {protocol::kWriteSectors, "handle", {Kind::Partition}},
  };
  return calls;
}

// One client connection and the handles the host gave it that are still open.
struct Client {
  Connection socket;
  std::map<std::uint64_t, Kind> live;
};

// The exact unsigned integer a field holds, if it holds one.
std::optional<std::uint64_t> ExactUnsigned(const json& request, const char* field) {
  if (!request.is_object() || !request.contains(field)) return std::nullopt;
  const json& value = request[field];
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

class RequestMaker {
 public:
  explicit RequestMaker(std::uint64_t seed) : mutator_(seed) {}

  fuzz_test::Mutator& mutator() { return mutator_; }

  // A number field: mostly a live handle or a plausible number, else every kind of wrong.
  json Number(const std::map<std::uint64_t, Kind>& live, const std::map<std::uint64_t, Kind>& foreign,
              std::uint64_t plausible) {
    const std::uint64_t handle = PickHandle(live, plausible);
    switch (mutator_.Below(24)) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: return handle;
      case 8: return PickHandle(foreign, plausible);
      case 9: return handle + (1ull << 32);                     // wraps onto the handle in 32 bits
      case 10: return -static_cast<std::int64_t>(handle & 0xFFFFFFFFu) - 1;
      case 11: return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(mutator_.Below(2));
      case 12: return static_cast<double>(handle) + 0.5;
      case 13: return static_cast<double>(handle);
      case 14: return mutator_.Below(2) == 0 ? 1e300 : -1e300;
      case 15: return 18446744073709551616.0;                   // 2^64
      case 16: return mutator_.Below(2) == 0;
      case 17: return nullptr;
      case 18: return std::to_string(handle);
      case 19: return json::array({handle});
      case 20: return json::object({{"handle", handle}});
      case 21: return mutator_.Boundary(8);
      case 22: return static_cast<std::uint64_t>(0xFFFFFFFFu) - mutator_.Below(2);
      default: return mutator_.Below(4);
    }
  }

  json Text(std::string_view plausible) {
    switch (mutator_.Below(10)) {
      case 0: case 1: case 2: case 3: return plausible;
      case 4: return platform::Utf16ToUtf8(platform::FoldCase(platform::Utf8ToUtf16(plausible)));
      case 5: return "";
      case 6: return std::string(1000, 'D');
      case 7: return platform::Utf16ToUtf8(u"DSK\U0001F4BE:\uFFFF\u00e9");
      case 8: return mutator_.Below(100);
      default: return nullptr;
    }
  }

  json Data(std::uint64_t count) {
    const std::size_t sectors = count <= 600 ? static_cast<std::size_t>(count) : 1;
    switch (mutator_.Below(8)) {
      case 0: case 1: case 2: return platform::EncodeBase64(Bytes(sectors * kSector, static_cast<std::byte>(mutator_.Any())));
      case 3: {  // base64 damaged
        const Bytes text = fuzz_test::ToBytes(platform::EncodeBase64(Bytes(sectors * kSector, std::byte{0xA5})));
        return fuzz_test::ToText(mutator_.Mutate(text, {}, 4 * kSector));
      }
      case 4:
        // Past the transfer limit, now and then: its text is large.
        if (mutator_.Below(8) == 0) return platform::EncodeBase64(Bytes(protocol::kMaxTransferBytes + kSector));
        return platform::EncodeBase64(Bytes(mutator_.Below(3 * kSector)));
      case 5: return platform::EncodeBase64(Bytes(mutator_.Below(3 * kSector)));
      case 6: return "";
      default: return mutator_.Below(2) == 0 ? json(nullptr) : json(12345);
    }
  }

  json Make(const Client& client, const Client& other) {
    json request = json::object();
    switch (mutator_.Below(40)) {
      case 0: return json::array({"FindFirstStore"});
      case 1: return "FindFirstStore";
      case 2: return nullptr;
      case 3: request[protocol::kCallField] = 7; return request;
      case 4: request[protocol::kCallField] = "NoSuchCall"; return request;
      case 5: request[protocol::kCallField] = "findfirststore"; return request;
      case 6: return request;
      default: break;
    }
    const CallShape& shape = Calls()[mutator_.Below(Calls().size())];
    request[protocol::kCallField] = shape.call;
    const auto maybe = [this](json& r, const char* field, json value) {
      if (mutator_.Below(12) != 0) r[field] = std::move(value);
    };
    // Half the time the handle is one of this connection's of a kind the call takes, so the
    // calls get far enough to look at their other arguments.
    std::vector<std::uint64_t> fitting;
    for (const auto& [handle, kind] : client.live) {
      if (std::find(shape.kinds.begin(), shape.kinds.end(), kind) != shape.kinds.end()) fitting.push_back(handle);
    }
    for (const char* field : {"handle", "store"}) {
      const bool named = shape.handleField != nullptr && std::string_view(field) == shape.handleField;
      if (named && !fitting.empty() && mutator_.Below(2) == 0) {
        request[field] = fitting[mutator_.Below(fitting.size())];
      } else {
        maybe(request, field, Number(client.live, other.live, 1));
      }
    }
    maybe(request, "device", Text("DSK1:"));
    maybe(request, "name", Text("Part00"));
    const std::uint64_t count = mutator_.Below(8) == 0 ? mutator_.Boundary(4) : 1 + mutator_.Below(8);
    const std::uint64_t start = mutator_.Below(2) == 0 ? mutator_.Below(kImageSectors) : mutator_.Boundary(8);
    if (mutator_.Below(3) == 0) {
      // A transfer a client would send, now and then, so the store is reached.
      request["start"] = start % kImageSectors;
      request["count"] = count % 8 + 1;
      request["bytes"] = (count % 8 + 1) * kSector;
      request["data"] = platform::EncodeBase64(Bytes((count % 8 + 1) * kSector, static_cast<std::byte>(fill_++)));
      return request;
    }
    maybe(request, "start", Number({}, {}, start));
    maybe(request, "count", Number({}, {}, count));
    maybe(request, "bytes", Number({}, {}, mutator_.Below(8) == 0 ? mutator_.Boundary(8) : count * kSector));
    maybe(request, "data", Data(count));
    return request;
  }

 private:
  std::uint64_t PickHandle(const std::map<std::uint64_t, Kind>& handles, std::uint64_t otherwise) {
    if (handles.empty()) return otherwise;
    auto it = handles.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(mutator_.Below(handles.size())));
    return it->first;
  }

  fuzz_test::Mutator mutator_;
  std::uint8_t fill_ = 0;  // the byte of the next well-formed write
};

const CallShape* ShapeOf(const json& request) {
  if (!request.is_object() || !request.contains(protocol::kCallField) || !request[protocol::kCallField].is_string()) return nullptr;
  const std::string name = request[protocol::kCallField].get<std::string>();
  for (const CallShape& shape : Calls()) {
    if (name == shape.call) return &shape;
  }
  return nullptr;
}

// Checks one answer against the request and the connection's handles, and keeps the handles
// up to date.
void CheckAnswer(const json& request, const json& answer, Client& client, std::uint64_t partitionSectors, int round) {
  SCOPED_TRACE("round " + std::to_string(round) + ": " +
               request.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 300) + " -> " +
               answer.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 300));
  // Every answer has the one shape, and the client reads it as it was meant.
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(answer.contains("ok") && answer["ok"].is_boolean());
  const protocol::HostResult<json> read = protocol::ReadAnswer(answer);
  ASSERT_EQ(read.ok(), answer["ok"].get<bool>());
  if (!answer["ok"].get<bool>()) {
    ASSERT_TRUE(answer.contains("error") && answer["error"].is_string());
    EXPECT_FALSE(answer["error"].get<std::string>().empty());
    ASSERT_TRUE(answer.contains("lastError") && answer["lastError"].is_number_unsigned());
    EXPECT_NE(answer["lastError"].get<std::uint32_t>(), platform::ERROR_SUCCESS);
    EXPECT_EQ(read.error().text, answer["error"].get<std::string>());
    EXPECT_EQ(read.error().lastError, answer["lastError"].get<std::uint32_t>());
    return;
  }
  EXPECT_FALSE(answer.contains("error")) << "a success that carries an error";
  const CallShape* shape = ShapeOf(request);
  ASSERT_NE(shape, nullptr) << "a call the host does not know succeeded";
  // Success: the request named exactly a live handle of this connection, of a kind the call
  // takes, and its other numbers exactly.
  if (shape->handleField != nullptr) {
    const std::optional<std::uint64_t> handle = ExactUnsigned(request, shape->handleField);
    ASSERT_TRUE(handle) << "success for a handle that is no exact number";
    const auto found = client.live.find(*handle);
    ASSERT_NE(found, client.live.end()) << "success for a handle this connection does not hold";
    EXPECT_NE(std::find(shape->kinds.begin(), shape->kinds.end(), found->second), shape->kinds.end())
        << "success for a handle of another kind";
  }
  const std::string call = shape->call;
  const auto added = [&](Kind kind) {
    ASSERT_TRUE(answer.contains("handle") && answer["handle"].is_number_unsigned());
    const auto handle = answer["handle"].get<std::uint64_t>();
    EXPECT_NE(handle, 0u);
    EXPECT_NE(handle, 0xFFFFFFFFu);
    EXPECT_TRUE(client.live.emplace(handle, kind).second) << "a handle given out twice";
  };
  if (call == protocol::kFindFirstStore) added(Kind::StoreSearch);
  if (call == protocol::kOpenStore) added(Kind::Store);
  if (call == protocol::kFindFirstPartition) added(Kind::PartitionSearch);
  if (call == protocol::kOpenPartition) added(Kind::Partition);
  if (call == protocol::kFindCloseStore || call == protocol::kFindClosePartition || call == protocol::kCloseStoreHandle) {
    client.live.erase(*ExactUnsigned(request, shape->handleField));
  }
  if (call == protocol::kReadSectors || call == protocol::kWriteSectors) {
    const std::optional<std::uint64_t> start = ExactUnsigned(request, "start");
    const std::optional<std::uint64_t> count = ExactUnsigned(request, "count");
    ASSERT_TRUE(start && count) << "a transfer that succeeded without exact numbers";
    EXPECT_GE(*count, 1u);
    EXPECT_LE(*start + *count, partitionSectors);
    if (call == protocol::kReadSectors) {
      EXPECT_EQ(ExactUnsigned(request, "bytes"), *count * kSector);
      ASSERT_TRUE(answer.contains("data") && answer["data"].is_string());
      const std::optional<Bytes> data = platform::DecodeBase64(answer["data"].get<std::string>());
      ASSERT_TRUE(data);
      EXPECT_EQ(data->size(), *count * kSector);
    } else {
      const std::optional<Bytes> data = platform::DecodeBase64(request["data"].get<std::string>());
      ASSERT_TRUE(data);
      EXPECT_EQ(data->size(), *count * kSector);
    }
  }
}

void SendRaw(const Connection& socket, const Bytes& frame) {
  std::size_t at = 0;
  while (at < frame.size()) {
    const ssize_t sent = ::send(socket.descriptor(), frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return;
    at += static_cast<std::size_t>(sent);
  }
}

TEST(StoreCallsFuzz, HostileRequestsGetErrorsAndNeverAnotherConnectionsHandles) {
  StoreHost host;
  ASSERT_EQ(host.manager().Stores().size(), 2u);
  const auto partitions = host.manager().Stores().front()->Partitions();
  ASSERT_EQ(partitions.size(), 1u);
  const std::uint64_t partitionSectors = partitions.front().sectorCount;
  ASSERT_LT(partitionSectors, kImageSectors);
  RequestMaker maker(0x484F5354);
  std::vector<Client> clients(2);
  for (Client& client : clients) client.socket = host.Connect();
  fuzz_test::Watchdog watchdog(std::chrono::seconds(30));
  std::map<std::string, int> succeeded;
  int reconnects = 0;
  for (int round = 0; round < 6000; ++round) {
    watchdog.Pet("store calls", round);
    const std::size_t which = maker.mutator().Below(2);
    Client& client = clients[which];
    const json request = maker.Make(client, clients[1 - which]);
    // Damaged base64 may hold bytes that are no UTF-8; JSON text carries them as U+FFFD.
    std::string text = request.dump(-1, ' ', false, json::error_handler_t::replace);
    if (maker.mutator().Below(20) == 0) {
      // The request's text itself damaged: what still parses is served, anything else ends
      // the connection.
      text = fuzz_test::ToText(maker.mutator().Mutate(fuzz_test::ToBytes(text), {}, 4096));
    }
    SendRaw(client.socket, Frame(text));
    const std::optional<json> answer = platform::ReceiveJson(client.socket);
    const json sent = json::parse(text, nullptr, false);
    if (sent.is_discarded()) {
      ASSERT_FALSE(answer) << "round " << round << ": an answer to text that is no JSON";
      client = Client{host.Connect(), {}};
      ++reconnects;
      continue;
    }
    ASSERT_TRUE(answer) << "round " << round << ": no answer to " << text;
    CheckAnswer(sent, *answer, client, partitionSectors, round);
    if (HasFatalFailure()) return;
    if (answer->value("ok", false)) ++succeeded[ShapeOf(sent)->call];
  }
  // The fuzzing reached every call's success path, so the checks above were not empty; a store
  // holds one partition, so a partition search has no next one.
  for (const CallShape& shape : Calls()) {
    if (shape.call != std::string_view(protocol::kFindNextPartition)) {
      EXPECT_GT(succeeded[shape.call], 0) << shape.call;
    }
  }
  EXPECT_GT(reconnects, 0);
  EXPECT_FALSE(host.AnyMounted());

  // The host still serves as it did.
  const Connection fresh = host.Connect();
  ASSERT_TRUE(platform::SendJson(fresh, protocol::Request(protocol::kOpenStore, {{"device", "DSK1:"}})));
  const std::optional<json> answer = platform::ReceiveJson(fresh);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("ok", false), true);
}

// Mounting is asked for only on a connection that holds no handle, so nothing is ever
// mounted; every answer must be a refusal whatever the arguments.
TEST(StoreCallsFuzz, MountAndDismountWithoutAHandleAreRefused) {
  StoreHost host;
  RequestMaker maker(0x4D4E54);
  const Connection socket = host.Connect();
  const std::map<std::uint64_t, Kind> none;
  for (int round = 0; round < 1000; ++round) {
    json request = {{protocol::kCallField, maker.mutator().Below(2) == 0 ? protocol::kMountPartition : protocol::kDismountPartition}};
    if (maker.mutator().Below(10) != 0) request["handle"] = maker.Number(none, none, 1 + maker.mutator().Below(8));
    ASSERT_TRUE(platform::SendJson(socket, request));
    const std::optional<json> answer = platform::ReceiveJson(socket);
    ASSERT_TRUE(answer) << "round " << round;
    ASSERT_TRUE(answer->is_object());
    EXPECT_FALSE(answer->value("ok", false)) << "round " << round << ": " << request.dump();
  }
  EXPECT_FALSE(host.AnyMounted());
}

}  // namespace
