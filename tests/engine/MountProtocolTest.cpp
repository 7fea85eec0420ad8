#include "engine/MountProtocol.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "engine/CardKey.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/Win32Errors.h"
#include "tests/engine/FakeDeviceManager.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::MountProtocol;
using platform::RegistryKey;
using platform::RootKey;

constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
constexpr std::u16string_view kCardKey = u"AbCdEfGh12345678";

using engine::testing_doubles::FakeDeviceManager;

class MountProtocolTest : public ::testing::Test {
 protected:
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  FakeDeviceManager deviceManager{registry};
  MountProtocol protocol{registry, deviceManager, std::u16string(kInstallFolder)};

  std::vector<std::u16string> DriverKeyValueNames() {
    RegistryKey key;
    EXPECT_EQ(registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, key), platform::ERROR_SUCCESS);
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name, nullptr, nullptr) == platform::ERROR_SUCCESS; ++i) {
      names.push_back(name);
    }
    return names;
  }

  std::u16string ActiveString(std::uint32_t handle, std::u16string_view value) {
    RegistryKey key;
    registry.OpenKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), key);
    std::u16string text;
    key.QueryString(value, text);
    return text;
  }
};

TEST_F(MountProtocolTest, MountWritesProfileAndMarksTheActiveKey) {
  const std::uint32_t handle =
      protocol.MountCard(u"\\Velnor\\Data\\Photos.nbl", u"Photos", kCardKey, 16u << 20, 600000);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(deviceManager.passwordSeen, kCardKey);  // present while the driver initialised
  EXPECT_EQ(deviceManager.valuesSeen,
            (std::vector<std::u16string>{u"Size", u"Dismount", u"Folder", u"FilePath", u"Prefix", u"Dll",
                                         u"FriendlyName", u"Order", u"Ioctl", u"IClass", u"Profile", u"Password",
                                         u"Timeout", u"SectorSize"}));

  RegistryKey profile;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, engine::kStoreProfileKey, profile), platform::ERROR_SUCCESS);
  const std::array<std::u16string_view, 6> profileOrder = {u"Name", u"Folder", u"AutoMount",
                                                           u"AutoPart", u"AutoFormat", u"MountFlags"};
  std::u16string name;
  for (std::uint32_t i = 0; i < profileOrder.size(); ++i) {
    ASSERT_EQ(profile.EnumValue(i, name, nullptr, nullptr), platform::ERROR_SUCCESS);
    EXPECT_EQ(name, profileOrder[i]);
  }
  std::u16string folder;
  profile.QueryString(u"Folder", folder);
  EXPECT_EQ(folder, u"Photos");

  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  RegistryKey driverKey;
  registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, driverKey);
  std::u16string dismount;
  driverKey.QueryString(u"Dismount", dismount);
  EXPECT_EQ(dismount, u"\\Program Files\\Velnor\\dismount.exe");

  EXPECT_EQ(ActiveString(handle, u"File"), u"\\Velnor\\Data\\Photos.nbl");
  EXPECT_EQ(ActiveString(handle, u"Folder"), u"Photos");
  EXPECT_EQ(ActiveString(handle, u"ID"), u"QUARNEL");
  engine::MountInfo info;
  protocol.GetMountInfoByFolder(u"Photos", info);
  EXPECT_EQ(info.size, 16u << 20);
  EXPECT_EQ(info.passwordRequired, 1u);
  EXPECT_EQ(info.timeout, 600000u);
}

TEST_F(MountProtocolTest, ActiveKeyValuesAreWrittenInOrderAfterTheDeviceManagersOwn) {
  const std::uint32_t handle = protocol.MountCard(u"\\c.nbl", u"C", engine::kNoPasswordKey, 4096, 0);
  RegistryKey key;
  registry.OpenKey(RootKey::LocalMachine, platform::Format(u"Drivers\\Active\\%02u", handle), key);
  const std::array<std::u16string_view, 9> order = {u"Hnd",     u"Key",     u"Name",
                                                    u"File",    u"Folder",  u"ID",
                                                    u"Timeout", u"PasswordRequired", u"FileSize"};
  std::u16string name;
  std::vector<std::byte> data;
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(key.EnumValue(i, name, nullptr, &data), platform::ERROR_SUCCESS);
    EXPECT_EQ(name, order[i]);
    if (name == u"ID") {
      EXPECT_EQ(data.size(), 16u);  // "QUARNEL" with its terminator
    }
  }
  engine::MountInfo info{7, 7, 7};
  protocol.GetMountInfoByFolder(u"C", info);
  EXPECT_EQ(info.passwordRequired, 0u);
}

TEST_F(MountProtocolTest, FailedActivationDeletesTheCardKeyAndReturnsZero) {
  deviceManager.failActivation = true;
  EXPECT_EQ(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 0), 0u);
  EXPECT_EQ(deviceManager.passwordSeen, kCardKey);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  std::array<std::uint32_t, 4> handles{};
  EXPECT_EQ(protocol.ListMountedHandles(handles), 0u);
}

TEST_F(MountProtocolTest, ActivationPastTheTimeLimitFailsAndIsUndoneWhenItLands) {
  protocol.SetTimeLimit(50);
  deviceManager.delayMs = 300;
  EXPECT_EQ(protocol.MountCard(u"\\c.nbl", u"C", kCardKey, 4096, 0), 0u);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
  // The late instance is deactivated by its worker instead of staying mounted and unmarked.
  for (int i = 0; i < 100 && deviceManager.deactivations == 0; ++i) platform::Sleep(20);
  EXPECT_EQ(deviceManager.activations, 1);
  EXPECT_EQ(deviceManager.deactivations, 1);
}

TEST_F(MountProtocolTest, TwoMountsAndTheQueries) {
  const std::uint32_t first = protocol.MountCard(u"\\a.nbl", u"Photos", kCardKey, 1000, 5);
  const std::uint32_t second = protocol.MountCard(u"\\b.nbl", u"Music", engine::kNoPasswordKey, 2000, 0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);

  RegistryKey driverKey;
  registry.OpenKey(RootKey::LocalMachine, engine::kDriverKey, driverKey);
  std::u16string folder;
  driverKey.QueryString(u"Folder", folder);
  EXPECT_EQ(folder, u"Music");

  EXPECT_EQ(protocol.FindHandleByFolder(u"Photos"), first);
  EXPECT_EQ(protocol.FindHandleByFolder(u"Music"), second);
  EXPECT_EQ(protocol.FindHandleByFolder(u"photos"), 0u);  // exact, case included

  engine::MountedCard card;
  protocol.GetMountByHandle(second, card);
  EXPECT_EQ(card.file, u"\\b.nbl");
  EXPECT_EQ(card.folder, u"Music");
  engine::MountedCard untouched{u"x", u"y"};
  protocol.GetMountByHandle(999, untouched);
  EXPECT_EQ(untouched.file, u"x");

  std::array<std::uint32_t, 4> handles{};
  EXPECT_EQ(protocol.ListMountedHandles(handles), 2u);
  EXPECT_EQ(handles[0], first);
  EXPECT_EQ(handles[1], second);

  protocol.DismountCard(first);
  EXPECT_EQ(protocol.FindHandleByFolder(u"Photos"), 0u);
  EXPECT_EQ(protocol.ListMountedHandles(handles), 1u);
  EXPECT_EQ(DriverKeyValueNames(), (std::vector<std::u16string>{u"Dismount", u"Folder", u"SectorSize"}));
}

TEST_F(MountProtocolTest, ListCountsOnlyThisProductsInstancesAndRespectsCapacity) {
  for (int i = 0; i < 3; ++i) {
    protocol.MountCard(u"\\c.nbl", platform::Format(u"Card%d", i), kCardKey, 4096, 0);
  }
  RegistryKey foreign;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\99", foreign);
  foreign.SetDword(u"Hnd", 99);
  foreign.SetString(u"ID", u"OTHER");
  RegistryKey unmarked;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\98", unmarked);
  unmarked.SetDword(u"Hnd", 98);

  std::array<std::uint32_t, 2> handles{};
  EXPECT_EQ(protocol.ListMountedHandles(handles), 3u);
  EXPECT_NE(handles[0], 0u);
  EXPECT_NE(handles[1], 0u);
}

TEST_F(MountProtocolTest, MountInfoReadsTimeoutWhateverItsCase) {
  RegistryKey key;
  registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\50", key);
  key.SetDword(u"Hnd", 50);
  key.SetString(u"Folder", u"photos");
  key.SetDword(u"FileSize", 1);
  key.SetDword(u"TIMEOUT", 42);
  engine::MountInfo info;
  protocol.GetMountInfoByFolder(u"photos", info);
  EXPECT_EQ(info.timeout, 42u);
  engine::MountInfo other{1, 2, 3};
  protocol.GetMountInfoByFolder(u"Photos", other);
  EXPECT_EQ(other.timeout, 3u);  // no exact match: untouched
}

}  // namespace
