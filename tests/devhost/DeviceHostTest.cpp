// The device host program: started on demand, stopped on request or SIGTERM, clearing what a
// dead host left, and answering every call in its one shape, its errors passed on to callers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "platform/core/Clock.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/Detach.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/HostProtocol.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::DeviceHostClient;
namespace protocol = platform::host_protocol;

// A device with its own host, stopped at the end whatever happened.
class DeviceHostTest : public ::testing::Test {
 protected:
  void TearDown() override { client.Stop(); }

  int HostPid() {
    const auto status = client.Call({{"call", "Status"}}, false);
    return status ? status->value("pid", 0) : 0;
  }

  testing_support::TempDevice temp;
  DeviceHostClient client{temp.device()};
};

TEST_F(DeviceHostTest, StartsOnDemandOnceAndStopsOnRequest) {
  EXPECT_FALSE(client.IsRunning());
  EXPECT_FALSE(client.Call({{"call", "Status"}}, false).has_value());
  const auto status = client.Call({{"call", "Status"}});
  ASSERT_TRUE(status.has_value());
  const int pid = status->value("pid", 0);
  EXPECT_GT(pid, 0);
  EXPECT_EQ((*status)["device"], std::filesystem::absolute(temp.folder()).string());

  // A second start finds the running host instead of making another.
  EXPECT_TRUE(client.EnsureRunning());
  EXPECT_EQ(HostPid(), pid);

  struct stat info {};
  ASSERT_EQ(::stat(DeviceHostClient::SocketPath(temp.device()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_TRUE(client.Stop());
  EXPECT_FALSE(client.IsRunning());
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) platform::Sleep(10);
  EXPECT_NE(::kill(pid, 0), 0) << "the host process is still there";
}

TEST_F(DeviceHostTest, StopsCleanlyOnSigterm) {
  ASSERT_TRUE(client.EnsureRunning());
  const int pid = HostPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) platform::Sleep(10);
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(DeviceHostClient::SocketPath(temp.device())));
}

TEST_F(DeviceHostTest, ClearsActiveKeysLeftByADeadHost) {
  {
    platform::Registry registry(temp.device());
    platform::RegistryKey stale;
    ASSERT_EQ(registry.CreateKey(platform::RootKey::LocalMachine, u"Drivers\\Active\\07", stale), platform::ERROR_SUCCESS);
    stale.SetDword(u"Hnd", 7);
  }
  ASSERT_TRUE(client.EnsureRunning());
  platform::Registry registry(temp.device());
  platform::RegistryKey active;
  ASSERT_EQ(registry.OpenKey(platform::RootKey::LocalMachine, u"Drivers\\Active", active), platform::ERROR_SUCCESS);
  std::uint32_t subkeys = 99;
  active.QueryInfo(&subkeys, nullptr);
  EXPECT_EQ(subkeys, 0u);
}

TEST_F(DeviceHostTest, RefusesMalformedAndUnknownCalls) {
  ASSERT_TRUE(client.EnsureRunning());
  EXPECT_TRUE(client.Call({{"nothing", 1}})->contains("error"));
  EXPECT_TRUE(client.Call({{"call", "Format everything"}})->contains("error"));
  EXPECT_TRUE(client.Call({{"call", "DeactivateDevice"}, {"handle", "x"}})->contains("error"));
  EXPECT_EQ(client.DeactivateDevice(12345), false);
  // A driver key that does not exist activates nothing.
  EXPECT_EQ(client.ActivateDevice(u"Drivers\\Builtin\\Nothing"), 0u);
}

TEST_F(DeviceHostTest, EveryAnswerHasTheOneShape) {
  ASSERT_TRUE(client.EnsureRunning());
  const auto status = client.Call(protocol::Request(protocol::kStatus));
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["ok"], true);
  EXPECT_FALSE(status->contains("error"));
  struct Case {
    const char* what;
    nlohmann::json request;
  };
  const Case refused[] = {
      {"no call", {{"nothing", 1}}},
      {"a call that is no text", {{"call", 7}}},
      {"an unknown call", protocol::Request("Format everything")},
      {"a missing argument", protocol::Request(protocol::kActivateDevice)},
      {"a handle that is no number", protocol::Request(protocol::kDeactivateDevice, {{"handle", "x"}})},
  };
  for (const Case& c : refused) {
    const auto answer = client.Call(c.request);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ((*answer)["ok"], false) << c.what;
    EXPECT_TRUE((*answer)["error"].is_string()) << c.what;
    EXPECT_EQ((*answer)["lastError"], platform::ERROR_INVALID_PARAMETER) << c.what;
  }
}

// The host's reason reaches the caller; it used to be dropped, the caller seeing 0 or false and
// no last error at all.
TEST_F(DeviceHostTest, TheDeviceManagersErrorsReachTheCaller) {
  ASSERT_TRUE(client.EnsureRunning());
  const auto activated = client.Activate(u"Drivers\\Builtin\\Nothing");
  ASSERT_FALSE(activated);
  EXPECT_EQ(activated.error().lastError, platform::ERROR_FILE_NOT_FOUND);
  EXPECT_NE(activated.error().text.find("Drivers\\Builtin\\Nothing"), std::string::npos) << activated.error().text;

  const auto deactivated = client.Deactivate(12345);
  ASSERT_FALSE(deactivated);
  EXPECT_EQ(deactivated.error().lastError, platform::ERROR_INVALID_HANDLE);
  EXPECT_NE(deactivated.error().text.find("12345"), std::string::npos) << deactivated.error().text;

  // The device's forms answer 0 and false, with the host's code as the thread's last error.
  platform::SetLastError(platform::ERROR_SUCCESS);
  EXPECT_EQ(client.ActivateDevice(u"Drivers\\Builtin\\Nothing"), 0u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  platform::SetLastError(platform::ERROR_SUCCESS);
  EXPECT_FALSE(client.DeactivateDevice(12345));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(DeviceHostTest, NoHostIsAnErrorWithItsReason) {
  const auto answer = client.Request(protocol::Request(protocol::kStatus), false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().lastError, platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(answer.error().text.empty());
  EXPECT_FALSE(client.IsRunning());
}

// A starter may have closed standard input (or output, or error): the host's /dev/null takes its
// place and stays, rather than being closed again and leaving the number to whatever the host
// opens next (its lock file, once).
TEST(Detach, EachStandardStreamIsDevNullWhicheverTheStarterClosed) {
  for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only system calls from here on: the test process may have threads.
      ::close(closed);
      platform::DetachFromStarter();
      for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        char link[64] = {};
        char path[32] = "/proc/self/fd/0";
        path[sizeof "/proc/self/fd/" - 1] = static_cast<char>('0' + stream);
        if (::readlink(path, link, sizeof link - 1) != static_cast<ssize_t>(sizeof "/dev/null" - 1) ||
            std::string_view(link) != "/dev/null") {
          ::_exit(10 + stream);
        }
      }
      // The next file opened gets a number of its own.
      ::_exit(::open("/proc/self/stat", O_RDONLY) > STDERR_FILENO ? 0 : 20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed " << closed << "; 10 + n: stream n is not /dev/null";
  }
}

}  // namespace
