// Only the same user is served, and only the same user's listener is talked to. The check itself
// is tested for any account through the user a listener or a connection expects; run as root,
// a second process that becomes another user tests it against the kernel's own record.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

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
// Not this process's user, whoever runs the test.
const uid_t kSomeoneElse = ::geteuid() + 1;
// The account the root-only tests become: "nobody" on Debian.
constexpr uid_t kOtherAccount = 65534;

// Accepts on its own thread until the listener is shut down; what it was handed, if anything.
class Acceptor {
 public:
  explicit Acceptor(const Listener& listener)
      : listener_(listener), thread_([this, &listener] {
          auto connection = listener.Accept();
          accepted_ = connection.ok();
          if (!connection) error_ = connection.error();
        }) {}
  // A test that stopped early must not leave the thread waiting for a connection forever.
  ~Acceptor() {
    if (!thread_.joinable()) return;
    listener_.Shutdown();
    thread_.join();
  }
  // Shuts the listener down and says what the accept answered.
  std::optional<IpcError> Finish(const Listener& listener) {
    listener.Shutdown();
    thread_.join();
    return accepted_ ? std::nullopt : error_;
  }

 private:
  const Listener& listener_;
  bool accepted_ = false;
  std::optional<IpcError> error_;
  std::thread thread_;
};

TEST(PeerUser, AListenerDropsConnectionsOfAnyOtherUser) {
  ipc_test::SocketFolder folder;
  // A listener that serves someone else sees this process as the stranger.
  auto listener = Listener::Listen(folder / "strict.sock", SocketKind::Stream, kSomeoneElse);
  ASSERT_TRUE(listener);
  Acceptor acceptor(*listener);
  auto client = Connection::Connect(listener->path());
  ASSERT_TRUE(client);
  // The listener may drop the connection before the words are even out: then sending fails, and
  // either way no answer ever comes.
  (void)client->SendFrame(Bytes("let me in"), kLimit);
  EXPECT_FALSE(client->ReceiveFrame(kLimit).ok());
  // It went on waiting for a connection it serves.
  EXPECT_EQ(acceptor.Finish(*listener), IpcError::Closed) << "the stranger's connection was handed on";
}

TEST(PeerUser, AClientRefusesAListenerOfAnotherUser) {
  ipc_test::SocketFolder folder;
  auto listener = Listener::Listen(folder / "mine.sock");
  ASSERT_TRUE(listener);
  EXPECT_EQ(Connection::Connect(listener->path(), SocketKind::Stream, kSomeoneElse).error(), IpcError::OtherUser);
  // The same listener, expected as this user's, is talked to.
  EXPECT_TRUE(Connection::Connect(listener->path()));
}

// The root-only tests: a child process that becomes another account.
class AnotherAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
  }
  void TearDown() override {
    if (child_ > 0) Wait();
  }

  // Starts `body` in a child as the other account. Only system calls run there: the parent
  // may have threads.
  template <typename Body>
  void Start(Body body) {
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0) ::_exit(90);
      ::_exit(body());
    }
  }
  // The child's exit code; -1 when it did not exit.
  int Wait() {
    int status = 0;
    const bool ended = ::waitpid(std::exchange(child_, 0), &status, 0) > 0 && WIFEXITED(status);
    return ended ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t child_ = 0;
};

TEST_F(AnotherAccount, IsDroppedByTheListenerEvenWhenTheFileLetsItIn) {
  ipc_test::SocketFolder folder;
  auto listener = Listener::Listen(folder / "open.sock");
  ASSERT_TRUE(listener);
  // The folder and the file's mode would stop the other account at connect; opened here, the
  // kernel's record of the peer is all that stands in its way.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(listener->path().c_str(), 0666), 0);
  const auto address = platform::ipc::UnixAddressOf(listener->path());
  ASSERT_TRUE(address);
  const sockaddr_un target = *address;
  Start([&target] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return 3;
    const timeval patience{20, 0};  // only so that a broken check fails instead of hanging
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    return got == 0 ? 0 : got > 0 ? 1 : 2;  // 0: closed unanswered
  });
  Acceptor acceptor(*listener);
  EXPECT_EQ(Wait(), 0) << "3: could not connect; 2: kept waiting, not dropped";
  EXPECT_EQ(acceptor.Finish(*listener), IpcError::Closed) << "the other account's connection was handed on";
}

TEST_F(AnotherAccount, ItsListenerIsNotTalkedTo) {
  ipc_test::SocketFolder folder;
  ASSERT_EQ(::chown(folder.path().c_str(), kOtherAccount, kOtherAccount), 0);
  const auto path = folder / "theirs.sock";
  const auto address = platform::ipc::UnixAddressOf(path);
  ASSERT_TRUE(address);
  const sockaddr_un target = *address;
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  UniqueFd readyRead(ready[0]), readyWrite(ready[1]), releaseRead(release[0]), releaseWrite(release[1]);
  Start([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 || ::listen(fd, 4) != 0) return 3;
    const char byte = 1;
    if (::write(readyWrite.get(), &byte, 1) != 1) return 4;
    ::close(releaseWrite.get());
    char ignored = 0;
    while (::read(releaseRead.get(), &ignored, 1) > 0) {
    }
    return 0;
  });
  readyWrite.reset();
  releaseRead.reset();
  char byte = 0;
  ASSERT_EQ(::read(readyRead.get(), &byte, 1), 1) << "the other account could not listen";
  // Root may connect to any socket file; the listener's user is what decides.
  EXPECT_EQ(Connection::Connect(path).error(), IpcError::OtherUser);
  // Nor is its path taken over while it lives.
  EXPECT_EQ(Listener::Listen(path).error(), IpcError::InUse);
  releaseWrite.reset();
  EXPECT_EQ(Wait(), 0);
}

}  // namespace
