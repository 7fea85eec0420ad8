// Listening and connecting at a socket path: the file's mode, a dead listener's file replaced
// and a live one's kept, paths that cannot be socket addresses, the file removed at the end,
// a peer that leaves in the middle of a frame, and shutdown waking a blocked accept.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>
#include <thread>

#include "platform/core/LittleEndian.h"
#include "platform/core/UniqueFd.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/SocketAddress.h"
#include "tests/ipc/IpcTestSupport.h"

namespace {

using ipc_test::Bytes;
using platform::UniqueFd;
using platform::ipc::Connection;
using platform::ipc::IpcError;
using platform::ipc::Listener;
using platform::ipc::SocketKind;

constexpr std::size_t kLimit = 1024;

// A socket file such as a listener that was killed leaves: bound, then closed, never removed.
void LeaveDeadSocketFile(const std::filesystem::path& path, SocketKind kind) {
  const UniqueFd socket(::socket(AF_UNIX, kind == SocketKind::Stream ? SOCK_STREAM : SOCK_SEQPACKET, 0));
  ASSERT_TRUE(socket);
  const auto address = platform::ipc::UnixAddressOf(path);
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  ASSERT_EQ(::listen(socket.get(), 1), 0);
}

bool IsSocket(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// One connection through a real listener: what the client sends, the server receives.
void ExpectConversation(const Listener& listener, SocketKind kind) {
  auto client = Connection::Connect(listener.path(), kind);
  ASSERT_TRUE(client) << platform::ipc::Describe(client.error());
  auto server = listener.Accept();
  ASSERT_TRUE(server) << platform::ipc::Describe(server.error());
  if (kind == SocketKind::Stream) {
    ASSERT_TRUE(client->SendFrame(Bytes("hello"), kLimit));
    EXPECT_EQ(*server->ReceiveFrame(kLimit), Bytes("hello"));
  } else {
    ASSERT_TRUE(client->SendMessage(Bytes("hello"), kLimit));
    EXPECT_EQ(*server->ReceiveMessage(kLimit), Bytes("hello"));
  }
}

class ListenerTest : public ::testing::TestWithParam<SocketKind> {
 protected:
  ipc_test::SocketFolder folder;
};

TEST_P(ListenerTest, ListensOwnerOnlyAndRemovesItsFileAtTheEnd) {
  const auto path = folder / "a.sock";
  {
    auto listener = Listener::Listen(path, GetParam());
    ASSERT_TRUE(listener) << platform::ipc::Describe(listener.error());
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ExpectConversation(*listener, GetParam());
    // Moved, it still listens; only the last owner removes the file.
    Listener moved = std::move(*listener);
    ExpectConversation(moved, GetParam());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_P(ListenerTest, ReplacesTheFileOfADeadListener) {
  const auto path = folder / "dead.sock";
  LeaveDeadSocketFile(path, GetParam());
  ASSERT_TRUE(IsSocket(path));
  EXPECT_EQ(Connection::Connect(path, GetParam()).error(), IpcError::NoListener);
  auto listener = Listener::Listen(path, GetParam());
  ASSERT_TRUE(listener) << platform::ipc::Describe(listener.error());
  ExpectConversation(*listener, GetParam());
}

TEST_P(ListenerTest, NeverTakesALiveListenersPath) {
  const auto path = folder / "live.sock";
  auto first = Listener::Listen(path, GetParam());
  ASSERT_TRUE(first);
  // Of either kind: a stream listener must not take a packet listener's path, nor the reverse.
  for (SocketKind kind : {SocketKind::Stream, SocketKind::Packet}) {
    auto second = Listener::Listen(path, kind);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), IpcError::InUse);
  }
  // The failed attempts left the first listener's file alone, and it still serves. What it
  // saw of them at most is a knock: a connection that ends at once, before ours.
  auto client = Connection::Connect(path, GetParam());
  ASSERT_TRUE(client);
  const std::vector<std::byte> hello = Bytes("hello");
  if (GetParam() == SocketKind::Stream) {
    ASSERT_TRUE(client->SendFrame(hello, kLimit));
  } else {
    ASSERT_TRUE(client->SendMessage(hello, kLimit));
  }
  for (int knocks = 0;; ++knocks) {
    ASSERT_LE(knocks, 2);
    auto server = first->Accept();
    ASSERT_TRUE(server);
    auto received = GetParam() == SocketKind::Stream ? server->ReceiveFrame(kLimit) : server->ReceiveMessage(kLimit);
    if (received) {
      EXPECT_EQ(*received, hello);
      break;
    }
    EXPECT_EQ(received.error(), IpcError::Closed);
  }
}

TEST_P(ListenerTest, NeverRemovesAFileThatIsNoSocket) {
  const auto path = folder / "data";
  std::ofstream(path) << "keep me";
  auto listener = Listener::Listen(path, GetParam());
  ASSERT_FALSE(listener);
  EXPECT_EQ(listener.error(), IpcError::InUse);
  std::string text;
  std::getline(std::ifstream(path), text);
  EXPECT_EQ(text, "keep me");
}

TEST_P(ListenerTest, LeavesAFileThatReplacedItsOwnAlone) {
  const auto path = folder / "replaced.sock";
  {
    auto listener = Listener::Listen(path, GetParam());
    ASSERT_TRUE(listener);
    ASSERT_TRUE(std::filesystem::remove(path));
    std::ofstream(path) << "another's";
  }
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_P(ListenerTest, ShutdownWakesABlockedAccept) {
  auto listener = Listener::Listen(folder / "wake.sock", GetParam());
  ASSERT_TRUE(listener);
  std::optional<IpcError> seen;
  std::thread acceptor([&] {
    const auto connection = listener->Accept();
    if (!connection) seen = connection.error();
  });
  listener->Shutdown();
  acceptor.join();
  EXPECT_EQ(seen, IpcError::Closed);
  // And every later accept answers at once.
  EXPECT_EQ(listener->Accept().error(), IpcError::Closed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListenerTest, ::testing::Values(SocketKind::Stream, SocketKind::Packet),
                         [](const auto& test) { return test.param == SocketKind::Stream ? "Stream" : "Packet"; });

TEST(SocketPaths, PathsThatCannotBeAddressesAreRefusedCleanly) {
  ipc_test::SocketFolder folder;
  const std::size_t room = sizeof(sockaddr_un{}.sun_path);
  const std::string longest = std::string(room - 1 - folder.path().native().size() - 1, 'n');
  struct Case {
    const char* what;
    std::filesystem::path path;
    bool fits;
  };
  const Case cases[] = {
      {"the longest that fits", folder / longest, true},
      {"one byte too long", folder / (longest + "n"), false},
      {"far too long", folder / std::string(300, 'n'), false},
      {"empty", std::filesystem::path(), false},
      {"holding a zero byte", folder / std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto listener = Listener::Listen(c.path);
    ASSERT_EQ(listener.ok(), c.fits);
    if (c.fits) {
      ExpectConversation(*listener, SocketKind::Stream);
      continue;
    }
    EXPECT_EQ(listener.error(), IpcError::BadPath);
    EXPECT_EQ(Connection::Connect(c.path).error(), IpcError::BadPath);
    // Nothing was made under a cut name.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
}

TEST(SocketPaths, ConnectingWhereNothingListensSaysSo) {
  ipc_test::SocketFolder folder;
  EXPECT_EQ(Connection::Connect(folder / "none.sock").error(), IpcError::NoListener);
}

TEST(Conversation, APeerThatClosesMidFrameIsSeenAsTruncated) {
  ipc_test::SocketFolder folder;
  auto listener = Listener::Listen(folder / "cut.sock");
  ASSERT_TRUE(listener);
  auto client = Connection::Connect(listener->path());
  ASSERT_TRUE(client);
  auto server = listener->Accept();
  ASSERT_TRUE(server);
  // A whole frame, then the start of one whose end never comes.
  ASSERT_TRUE(client->SendFrame(Bytes("whole"), kLimit));
  std::vector<std::byte> cut(platform::ipc::kFrameHeaderBytes);
  platform::Store32(cut, 0, 100);
  cut.push_back(std::byte{'x'});
  ipc_test::WriteRaw(client->descriptor(), cut);
  *client = Connection();
  EXPECT_EQ(*server->ReceiveFrame(kLimit), Bytes("whole"));
  EXPECT_EQ(server->ReceiveFrame(kLimit).error(), IpcError::Truncated);
}

TEST(Conversation, AServerThatShutsDownWakesItsConnectionsAndTheClientSeesTheEnd) {
  ipc_test::SocketFolder folder;
  auto listener = Listener::Listen(folder / "end.sock");
  ASSERT_TRUE(listener);
  auto client = Connection::Connect(listener->path());
  ASSERT_TRUE(client);
  auto server = listener->Accept();
  ASSERT_TRUE(server);
  std::optional<IpcError> seen;
  std::thread reader([&] {
    const auto received = server->ReceiveFrame(kLimit);
    if (!received) seen = received.error();
  });
  server->Shutdown();
  reader.join();
  EXPECT_EQ(seen, IpcError::Closed);
  EXPECT_EQ(client->ReceiveFrame(kLimit).error(), IpcError::Closed);
}

}  // namespace
