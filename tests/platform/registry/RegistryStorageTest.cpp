// Where the registry's bytes go: the volatile HKLM\Drivers subtree, secure delete, file modes,
// and databases that cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Sqlite.h"
#include "tests/platform/registry/RegistryTestSupport.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using platform::Registry;
using platform::RegistryError;
using platform::RegistryKey;
using platform::RootKey;
using registry_testing::FileBytes;
using registry_testing::FileContains;
using registry_testing::Utf16LeBytes;
using registry_testing::Utf8Bytes;
using testing_support::TempDevice;

constexpr std::u16string_view kSecret = u"CardKey-7f3a9c1e-Quarnel";

// Appends to the whole file name instead of replacing its extension, so "x.db" becomes "x.db-wal",
// which is how SQLite names a database's side files.
fs::path WithSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

// The database with its write-ahead log and rollback journal, wherever its bytes may sit.
bool DatabaseContains(const fs::path& file, std::u16string_view text) {
  // The empty suffix checks the main file. The other three are SQLite's write-ahead log,
  // shared-memory index and rollback journal, so text still waiting in a log that has not been
  // folded back into the main file is also found.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const fs::path part = WithSuffix(file, suffix);
    // Both encodings are searched, so the result does not depend on whether the store keeps text
    // as UTF-16LE or UTF-8.
    if (FileContains(part, Utf16LeBytes(text)) || FileContains(part, Utf8Bytes(text))) return true;
  }
  // A side file that does not exist only makes FileContains fail for that part; it does not stop
  // the search of the others.
  return false;
}

// Names parameterised tests after their case.
struct CaseName {
  // This is a gtest name generator. The returned name becomes part of the test name, so each case
  // name must contain only letters, digits or underscores, and must be unique within its suite.
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

// Walks indexes from 0 and stops at the first result other than ERROR_SUCCESS. The result is in
// the key's enumeration order, and it is empty when the first call already fails, for example on a
// closed or deleted key.
std::vector<std::u16string> Subkeys(const RegistryKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; key.EnumSubkey(i, name) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

// Keys under HKLM\Drivers must be written to the volatile database and never to the persistent
// one. They must still appear in HKLM enumeration and be reachable by path and name lookups in any
// case.
TEST(RegistryStorage, DriversSubtreeNeverReachesRegistryDb) {
  TempDevice temp;
  const fs::path persistent = temp.device().registryDatabase();
  const fs::path runtime = platform::VolatileRegistryDatabase(temp.device());
  Registry registry(temp.device());
  RegistryKey root;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, u"", root), ERROR_SUCCESS);
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Software", key), ERROR_SUCCESS);
  std::uint32_t subkeys = 0;
  ASSERT_EQ(root.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
  // The root is counted before Drivers exists, so the later count of 3 shows that Drivers is added
  // to the visible subkeys rather than already being stored there.
  EXPECT_EQ(subkeys, 1u);

  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Password", kSecret), ERROR_SUCCESS);
  // The leading backslash and the lower-case "drivers" must still route this key into the volatile
  // subtree.
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"\\drivers\\Active\\Slot-93", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(u"Hnd", 0x5eed), ERROR_SUCCESS);
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"System", key), ERROR_SUCCESS);

  // The name and value strings are searched in every persistent file, including the WAL, so a copy
  // that is only in the log still fails the test.
  EXPECT_FALSE(DatabaseContains(persistent, kSecret));
  EXPECT_FALSE(DatabaseContains(persistent, u"QuarnelSD"));
  EXPECT_FALSE(DatabaseContains(persistent, u"Slot-93"));
  // The search would have found them: they are in the volatile database.
  EXPECT_TRUE(DatabaseContains(runtime, kSecret));
  EXPECT_TRUE(DatabaseContains(runtime, u"Slot-93"));

  // HKEY_LOCAL_MACHINE still shows "Drivers" as one of its subkeys, and reaches it by any path.
  EXPECT_EQ(Subkeys(root), (std::vector<std::u16string>{u"Software", u"System", u"Drivers"}));
  ASSERT_EQ(root.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  RegistryKey driver;
  ASSERT_EQ(root.OpenSubkey(u"DRIVERS\\builtin\\QuarnelSD", driver), ERROR_SUCCESS);
  std::u16string text;
  EXPECT_EQ(driver.QueryString(u"password", text), ERROR_SUCCESS);
  EXPECT_EQ(text, kSecret);
  RegistryKey drivers;
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, u"Drivers", drivers), ERROR_SUCCESS);
  // Inside the volatile subtree, subkeys enumerate in creation order: Builtin first, then Active.
  EXPECT_EQ(Subkeys(drivers), (std::vector<std::u16string>{u"Builtin", u"Active"}));

  // Only HKEY_LOCAL_MACHINE\Drivers is volatile.
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Drivers\\Kept", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Marker", u"user-drivers-marker"), ERROR_SUCCESS);
  // The same name under CurrentUser, or nested one level deeper under HKLM, is ordinary persistent
  // data. Only the top-level HKLM\Drivers path is diverted.
  EXPECT_TRUE(DatabaseContains(persistent, u"user-drivers-marker"));
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Software\\Drivers", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Marker", u"nested-drivers-marker"), ERROR_SUCCESS);
  EXPECT_TRUE(DatabaseContains(persistent, u"nested-drivers-marker"));

  // Deleting Drivers removes it from the root's enumeration as well, leaving only the two
  // persistent subkeys.
  ASSERT_EQ(registry.DeleteKey(RootKey::LocalMachine, u"Drivers"), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(root), (std::vector<std::u16string>{u"Software", u"System"}));
}

// Each case removes the secret in a different way. The callable returns the registry call's error
// code, and it receives both the registry and the open driver key so that it can act on either.
struct EraseCase {
  const char* name;
  std::function<std::uint32_t(Registry&, const RegistryKey&)> erase;
};

// gtest prints the parameter with this function in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class SecretErasure : public ::testing::TestWithParam<EraseCase> {};

// After the password is erased, its bytes must be in neither the volatile database's files nor the
// persistent ones.
TEST_P(SecretErasure, LeavesNoCopyInTheVolatileDatabase) {
  TempDevice temp;
  const fs::path runtime = platform::VolatileRegistryDatabase(temp.device());
  Registry registry(temp.device());
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD", key), ERROR_SUCCESS);
  // DWORD values are written both before and after the password, so the secret is stored among
  // other data rather than alone.
  ASSERT_EQ(key.SetDword(u"Size", 1 << 20), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Password", kSecret), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(u"SectorSize", 512), ERROR_SUCCESS);
  // This precondition proves that the search can see the secret before it is erased, so the later
  // absence is meaningful.
  ASSERT_TRUE(DatabaseContains(runtime, kSecret));

  ASSERT_EQ(GetParam().erase(registry, key), ERROR_SUCCESS);
  EXPECT_FALSE(DatabaseContains(runtime, kSecret));
  EXPECT_FALSE(DatabaseContains(temp.device().registryDatabase(), kSecret));
}

INSTANTIATE_TEST_SUITE_P(
    RegistryStorage, SecretErasure,
    ::testing::Values(
        EraseCase{"DeleteValue", [](Registry&, const RegistryKey& key) { return key.DeleteValue(u"Password"); }},
        EraseCase{"Overwrite", [](Registry&, const RegistryKey& key) { return key.SetString(u"Password", u"x"); }},
        EraseCase{"DeleteDriverKey",
                  [](Registry& registry, const RegistryKey&) {
                    return registry.DeleteKey(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD");
                  }},
        EraseCase{"DeleteDrivers",
                  [](Registry& registry, const RegistryKey&) {
                    // Deleting the whole volatile subtree must erase the values of keys two levels
                    // down as well.
                    return registry.DeleteKey(RootKey::LocalMachine, u"Drivers");
                  }}),
    CaseName());

// The first Registry lives in its own scope, so it is destroyed, and its files closed, before the
// volatile file is removed.
TEST(RegistryStorage, VolatileKeysAreGoneAfterARestartAndOthersStay) {
  TempDevice temp;
  {
    Registry registry(temp.device());
    RegistryKey key;
    ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active\\01", key), ERROR_SUCCESS);
    ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"System\\StorageManager", key), ERROR_SUCCESS);
  }
  // A restart empties the runtime folder.
  fs::remove(platform::VolatileRegistryDatabase(temp.device()));
  Registry registry(temp.device());
  RegistryKey key;
  EXPECT_EQ(registry.OpenKey(RootKey::LocalMachine, u"Drivers\\Active\\01", key), ERROR_FILE_NOT_FOUND);
  // Removing the volatile file loses only Drivers. HKLM\System, held in the persistent database,
  // survives the simulated restart.
  EXPECT_EQ(registry.OpenKey(RootKey::LocalMachine, u"System\\StorageManager", key), ERROR_SUCCESS);
  ASSERT_EQ(registry.OpenKey(RootKey::LocalMachine, u"", key), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(key), std::vector<std::u16string>{u"System"});
}

// Each file is checked with stat. The -wal and -shm files must exist while the registry is open,
// and each file's permission bits must be exactly 0600 (read and write for the owner only).
TEST(RegistryStorage, DatabaseFilesAreOwnerOnly) {
  TempDevice temp;
  Registry registry(temp.device());
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Software", key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(u"x", 1), ERROR_SUCCESS);
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, u"Drivers\\Active", key), ERROR_SUCCESS);
  const fs::path persistent = temp.device().registryDatabase();
  for (const fs::path& file : {persistent, WithSuffix(persistent, "-wal"), WithSuffix(persistent, "-shm"),
                               platform::VolatileRegistryDatabase(temp.device())}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Masking with 0777 drops the file-type and setuid/sticky bits, so only the permission bits
    // are compared.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

// Damages a device's databases; answers the file the error must name.
struct DamageCase {
  // The callable damages a device's files before any Registry is opened on it, and returns the
  // path that the RegistryError message must contain.
  const char* name;
  std::function<fs::path(const platform::Device&)> damage;
};

void WriteFile(const fs::path& file, const std::string& bytes) {
  // The file is truncated first, so the new bytes replace any earlier content instead of
  // overwriting just a prefix.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes come from a linear congruential generator with a fixed seed, so every run damages the
// files identically. Each step keeps only the top 8 bits of the state, the least predictable bits
// of such a generator.
std::string Garbage(std::size_t size) {
  std::string bytes;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 24));
  }
  return bytes;
}

// A real registry of several pages, closed (its log folded into the file).
void FillRegistry(const platform::Device& device) {
  Registry registry(device);
  for (int i = 0; i < 200; ++i) {
    RegistryKey key;
    // ASSERT_EQ in a void helper returns from the helper only; the damage lambda then goes on to
    // damage the file anyway.
    ASSERT_EQ(
        registry.CreateKey(RootKey::CurrentUser, u"Software\\Fill\\" + platform::Utf8ToUtf16(std::to_string(i)), key),
        ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"Padding", std::u16string(100, u'p')), ERROR_SUCCESS);
  }
}

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedDatabase : public ::testing::TestWithParam<DamageCase> {};

// Opening a damaged store must throw a RegistryError that names the damaged path. It must not
// repair, recreate or replace that path.
TEST_P(DamagedDatabase, IsRefusedByNameAndLeftAsItWas) {
  TempDevice temp;
  const fs::path named = GetParam().damage(temp.device());
  const bool isFile = fs::is_regular_file(named);
  // Only a regular file has bytes to compare. The NotAFile case leaves a directory, which is
  // checked only for still being a directory.
  const std::string before = isFile ? FileBytes(named) : std::string();
  try {
    Registry registry(temp.device());
    FAIL() << "a damaged database was opened";
  } catch (const RegistryError& error) {
    EXPECT_NE(std::string(error.what()).find(named.string()), std::string::npos) << error.what();
  }
  if (isFile) {
    EXPECT_EQ(FileBytes(named), before);
  }
  // For a directory, isFile is false, so this checks that the directory was not replaced by a
  // fresh database file.
  EXPECT_EQ(fs::is_regular_file(named), isFile);
}

INSTANTIATE_TEST_SUITE_P(RegistryStorage, DamagedDatabase,
                         ::testing::Values(DamageCase{"GarbageRegistryDb",
                                                      [](const platform::Device& device) {
                                                        WriteFile(device.registryDatabase(), Garbage(8192));
                                                        return device.registryDatabase();
                                                      }},
                                           DamageCase{"GarbageVolatileDb",
                                                      [](const platform::Device& device) {
                                                        const fs::path runtime =
                                                            platform::VolatileRegistryDatabase(device);
                                                        WriteFile(runtime, Garbage(4096));
                                                        return runtime;
                                                      }},
                                           DamageCase{"TruncatedToHalf",
                                                      [](const platform::Device& device) {
                                                        FillRegistry(device);
                                                        fs::resize_file(device.registryDatabase(),
                                                                        fs::file_size(device.registryDatabase()) / 2);
                                                        return device.registryDatabase();
                                                      }},
                                           DamageCase{"TruncatedInsideTheHeader",
                                                      [](const platform::Device& device) {
                                                        FillRegistry(device);
                                                        // The SQLite file header is 100 bytes, so 40 bytes
                                                        // leaves a header that is cut short.
                                                        fs::resize_file(device.registryDatabase(), 40);
                                                        return device.registryDatabase();
                                                      }},
                                           DamageCase{"PageOverwritten",
                                                      [](const platform::Device& device) {
                                                        FillRegistry(device);
                                                        std::string bytes = FileBytes(device.registryDatabase());
                                                        const std::string garbage = Garbage(4096);
                                                        // std::string::replace throws if offset 12288 (3 ×
                                                        // 4096) is past the end, so this case relies on
                                                        // FillRegistry making the file longer than that. The
                                                        // fourth 4096-byte page is replaced in place, and
                                                        // the file keeps its size.
                                                        bytes.replace(3 * 4096, garbage.size(), garbage);
                                                        WriteFile(device.registryDatabase(), bytes);
                                                        return device.registryDatabase();
                                                      }},
                                           DamageCase{"NotAFile",
                                                      [](const platform::Device& device) {
                                                        // A directory at the database path makes opening
                                                        // fail, with nothing to read.
                                                        fs::create_directory(device.registryDatabase());
                                                        return device.registryDatabase();
                                                      }},
                                           DamageCase{"NewerLayout",
                                                      [](const platform::Device& device) {
                                                        { Registry registry(device); }
                                                        // The registry is created and closed first. The
                                                        // stored user_version is then raised to 99 through a
                                                        // separate connection, standing in for a layout this
                                                        // code does not recognise.
                                                        platform::SqliteDatabase db(device.registryDatabase(), 1000);
                                                        db.Execute("PRAGMA user_version = 99");
                                                        return device.registryDatabase();
                                                      }}),
                         CaseName());

// A fault in the middle of a call is an error code and a debug line naming the file.
struct FaultCase {
  // Chooses which database is broken: the volatile one when the key lives under HKLM\Drivers,
  // otherwise the persistent one.
  const char* name;
  bool inDriversSubtree;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class DatabaseFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DatabaseFault, AnswersAnErrorCodeAndNamesTheFile) {
  TempDevice temp;
  // This flag selects both the file to break and the key path that writes into that file, so the
  // failure hits the key under test.
  const bool volatileKey = GetParam().inDriversSubtree;
  const fs::path file =
      volatileKey ? platform::VolatileRegistryDatabase(temp.device()) : temp.device().registryDatabase();
  Registry registry(temp.device());
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(RootKey::LocalMachine, volatileKey ? u"Drivers\\Active" : u"Software", key),
            ERROR_SUCCESS);
  // A first write succeeds before the layout is broken, so value x already exists.
  ASSERT_EQ(key.SetDword(u"x", 1), ERROR_SUCCESS);
  {
    // Another connection breaks the layout under the open registry.
    platform::SqliteDatabase other(file, 1000);
    // The table is dropped from a second connection while the registry still has its own
    // connection open on the same file.
    other.Execute("DROP TABLE key_values");
  }
  // The debug log path is set just before the two failing calls and cleared after them, so the log
  // holds the lines those calls wrote. Writes must answer ERROR_CANTWRITE and reads
  // ERROR_CANTREAD, not throw, and the log must name the affected database file.
  const fs::path log = temp.folder() / "debug.log";
  ::setenv("VELNOR_LOG", log.c_str(), 1);
  std::uint32_t number = 0;
  EXPECT_EQ(key.SetDword(u"x", 2), platform::ERROR_CANTWRITE);
  EXPECT_EQ(key.QueryDword(u"x", number), platform::ERROR_CANTREAD);
  ::unsetenv("VELNOR_LOG");
  EXPECT_TRUE(FileContains(log, file.string())) << FileBytes(log);
}

INSTANTIATE_TEST_SUITE_P(RegistryStorage, DatabaseFault,
                         ::testing::Values(FaultCase{"RegistryDb", false}, FaultCase{"VolatileDb", true}), CaseName());

}  // namespace
