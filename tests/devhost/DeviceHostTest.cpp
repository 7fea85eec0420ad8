#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/core/Clock.h"
#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::DeviceHostClient;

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

}  // namespace
