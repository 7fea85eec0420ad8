/*
 * Tests CRegSettings, which reads and writes strings and 32-bit numbers in a platform registry
 * kept here on a temporary device. Calls without a root key work under the settings' root path in
 * the current-user root; the other overloads take a root key and a path of their own. Reads create
 * nothing and leave their outputs untouched on failure, while writes create missing keys. Each
 * failure records a name that LastErrorText returns until the next failure, since successes leave
 * it in place.
 */
#include "skin/RegSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/core/Win32Errors.h"
#include "tests/skin/RegistryWriteBlock.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::RootKey;
using testing_support::TempDevice;

// Members are built in declaration order: the registry needs the device and the settings are built
// on the registry, so this order must stay.
class RegSettingsTest : public ::testing::Test {
 protected:
  // Stores raw bytes, as another program might have left them.
  void SetRaw(RootKey root, std::u16string_view path, std::u16string_view name, std::uint32_t type,
              std::vector<std::byte> bytes) {
    platform::RegistryKey key;
    ASSERT_EQ(registry.CreateKey(root, path, key), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, bytes), platform::ERROR_SUCCESS);
  }
  // Opens without creating, so it can show that a read left no key behind.
  bool KeyExists(RootKey root, std::u16string_view path) {
    platform::RegistryKey key;
    return registry.OpenKey(root, path, key) == platform::ERROR_SUCCESS;
  }

  TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
};

// Lets a case spell out exact value bytes, odd lengths included.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

TEST_F(RegSettingsTest, StartsAtTheProductRootWithNoError) {
  // The default root path ends with a backslash; the next test opens the key it names without one.
  EXPECT_EQ(settings.RootPath(), u"Software\\QUARNEL\\");
  EXPECT_EQ(settings.LastErrorText(), u"No Error");
}

TEST_F(RegSettingsTest, StringsRoundTripAsTerminatedRegSz) {
  ASSERT_TRUE(settings.WriteString(u"Tessaline", u"Name"));
  std::u16string text;
  ASSERT_TRUE(settings.ReadString(text, u"Name"));
  EXPECT_EQ(text, u"Tessaline");

  platform::RegistryKey key;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\QUARNEL", key), platform::ERROR_SUCCESS);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  ASSERT_EQ(key.QueryValue(u"Name", &type, nullptr, &size), platform::ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_SZ);
  // Nine UTF-16 characters plus the terminator, at 2 bytes each: 20 bytes.
  EXPECT_EQ(size, (9u + 1) * 2);
  EXPECT_EQ(settings.LastErrorText(), u"No Error");
}

TEST_F(RegSettingsTest, ExplicitRootKeysAreKeptApart) {
  ASSERT_TRUE(settings.WriteString(RootKey::LocalMachine, u"ButtonApps\\Quarnel Sofware\\Velnor\\", u"all",
                                   u"Parameters"));
  std::u16string text;
  ASSERT_TRUE(settings.ReadString(RootKey::LocalMachine, u"ButtonApps\\Quarnel Sofware\\Velnor\\", text,
                                  u"Parameters"));
  EXPECT_EQ(text, u"all");
  // The key exists only under LocalMachine, so the same path under CurrentUser fails to open.
  EXPECT_FALSE(settings.ReadString(RootKey::CurrentUser, u"ButtonApps\\Quarnel Sofware\\Velnor\\", text,
                                   u"Parameters"));
  EXPECT_EQ(settings.LastErrorText(), u"OPEN_FAIL");

  ASSERT_TRUE(settings.WriteDword(RootKey::LocalMachine, u"Software\\QUARNEL\\", 7, u"Flags"));
  std::uint32_t number = 99;
  EXPECT_FALSE(settings.ReadDword(number, u"Flags"));  // the root path lies under HKEY_CURRENT_USER
  EXPECT_EQ(number, 99u);
}

TEST_F(RegSettingsTest, ReadStringCases) {
  const std::u16string_view path = u"Software\\QUARNEL";
  SetRaw(RootKey::CurrentUser, path, u"Empty", platform::REG_SZ, Bytes({0, 0}));
  SetRaw(RootKey::CurrentUser, path, u"NoTerminator", platform::REG_SZ, Bytes({'a', 0, 'b', 0, 'c', 0}));
  SetRaw(RootKey::CurrentUser, path, u"Odd", platform::REG_BINARY, Bytes({'a', 0, 'b', 0, 'c'}));
  SetRaw(RootKey::CurrentUser, path, u"Three", platform::REG_BINARY, Bytes({'a', 0, 'b'}));
  // The text ends at the first zero character, so Embedded reads as "a". NoTerminator reads whole
  // as "abc", and two zero bytes give an empty text.
  SetRaw(RootKey::CurrentUser, path, u"Embedded", platform::REG_SZ, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0}));
  struct Case {
    std::u16string_view value;
    bool read;
    std::u16string_view text;
    std::u16string_view error;
  };
  const Case cases[] = {
      {u"Empty", true, u"", u"No Error"},
      {u"NoTerminator", true, u"abc", u"No Error"},
      {u"Embedded", true, u"a", u"No Error"},
      // Sizes are rounded down to whole characters; the second query then finds too little room.
      {u"Odd", false, u"unchanged", u"READ_STRING_FAIL"},
      {u"Three", false, u"unchanged", u"READ_STRING_FAIL"},
      {u"Missing", false, u"unchanged", u"READ_STRING_FAIL"},
  };
  for (const Case& c : cases) {
    // A fresh reader per case, since a success leaves the previous fault's text in place.
    CRegSettings fresh(registry);
    std::u16string text = u"unchanged";
    EXPECT_EQ(fresh.ReadString(text, c.value), c.read);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(fresh.LastErrorText(), c.error);
  }
}

TEST_F(RegSettingsTest, FailedReadsLeaveOutputsUnchanged) {
  // A leading backslash is accepted: RootPath keeps the text as given, while the key used is the
  // path without its outer backslashes.
  settings.SetRootPath(u"\\Software\\Nobody\\");
  std::u16string text = u"kept";
  std::uint32_t number = 42;
  EXPECT_FALSE(settings.ReadString(text, u"Any"));
  EXPECT_EQ(settings.LastErrorText(), u"OPEN_FAIL");
  EXPECT_FALSE(settings.ReadDword(number, u"Any"));
  EXPECT_EQ(settings.LastErrorText(), u"OPEN_FAIL");
  EXPECT_FALSE(KeyExists(RootKey::CurrentUser, u"Software\\Nobody"));  // reading creates nothing

  ASSERT_TRUE(settings.WriteString(u"text", u"Text"));
  // A missing value and a value of the wrong size both end as READ_DWORD_FAIL, while a key that
  // will not open gives OPEN_FAIL.
  EXPECT_FALSE(settings.ReadDword(number, u"Missing"));
  EXPECT_EQ(settings.LastErrorText(), u"READ_DWORD_FAIL");
  EXPECT_FALSE(settings.ReadDword(number, u"Text"));  // ten bytes are not a number
  EXPECT_EQ(settings.LastErrorText(), u"READ_DWORD_FAIL");
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(number, 42u);

  // A success does not clear the last fault.
  ASSERT_TRUE(settings.ReadString(text, u"Text"));
  EXPECT_EQ(settings.LastErrorText(), u"READ_DWORD_FAIL");
}

TEST_F(RegSettingsTest, WriteDwordCreatesTheKey) {
  settings.SetRootPath(u"\\Software\\QUARNEL\\Tessaline\\Velnor\\");
  ASSERT_FALSE(KeyExists(RootKey::CurrentUser, u"Software\\QUARNEL\\Tessaline\\Velnor"));
  // The write creates every missing level of the root path.
  ASSERT_TRUE(settings.WriteDword(0x01020304, u"FE"));
  std::uint32_t number = 0;
  ASSERT_TRUE(settings.ReadDword(number, u"FE"));
  EXPECT_EQ(number, 0x01020304u);

  platform::RegistryKey key;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\QUARNEL\\Tessaline\\Velnor", key),
            platform::ERROR_SUCCESS);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  ASSERT_EQ(key.QueryValue(u"FE", &type, nullptr, &size), platform::ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_DWORD);
  // Stored as REG_DWORD in 4 bytes, so 0x01020304 reads back whole.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(settings.RootPath(), u"\\Software\\QUARNEL\\Tessaline\\Velnor\\");
}

TEST_F(RegSettingsTest, WriteFaultsAreNamedAndLeaveTheRegistryAsItWas) {
  ASSERT_TRUE(settings.WriteString(u"before", u"Existing"));
  {
    // While the block lives, registry writes on this device fail. The names tell a failed value
    // write (WRITE_FAIL, WRITE_DWORD_FAIL) from a key that could not be created (CREATE_FAIL).
    testing_support::RegistryWriteBlock block(temp.device());
    EXPECT_FALSE(settings.WriteString(u"after", u"Existing"));
    EXPECT_EQ(settings.LastErrorText(), u"WRITE_FAIL");
    EXPECT_FALSE(settings.WriteDword(1, u"Number"));
    EXPECT_EQ(settings.LastErrorText(), u"WRITE_DWORD_FAIL");
    EXPECT_FALSE(settings.WriteString(RootKey::CurrentUser, u"Software\\New\\Key", u"x", u"Value"));
    EXPECT_EQ(settings.LastErrorText(), u"CREATE_FAIL");
    EXPECT_FALSE(settings.WriteDword(RootKey::CurrentUser, u"Software\\New", 1, u"Value"));
    EXPECT_EQ(settings.LastErrorText(), u"CREATE_FAIL");
  }
  std::u16string text;
  ASSERT_TRUE(settings.ReadString(text, u"Existing"));
  EXPECT_EQ(text, u"before");
  std::uint32_t number = 7;
  EXPECT_FALSE(settings.ReadDword(number, u"Number"));
  EXPECT_EQ(number, 7u);
  // The failed create left no partial key.
  EXPECT_FALSE(KeyExists(RootKey::CurrentUser, u"Software\\New"));
}

TEST(ThisRegSettings, IsOneStoreOnTheProcessDevice) {
  TempDevice temp;
  ::setenv("VELNOR_DEVICE", temp.folder().c_str(), 1);
  // The environment variable was set first, so the process device is the temporary folder when the
  // store is used here.
  CRegSettings& settings = ThisRegSettings();
  EXPECT_EQ(&settings, &ThisRegSettings());
  ASSERT_TRUE(settings.WriteDword(5, u"Probe"));
  std::uint32_t number = 0;
  EXPECT_TRUE(ThisRegSettings().ReadDword(number, u"Probe"));
  EXPECT_EQ(number, 5u);
}

}  // namespace
