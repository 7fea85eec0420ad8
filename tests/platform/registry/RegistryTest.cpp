/*
 * Exercises the Registry and RegistryKey API: case-insensitive names that keep their first
 * spelling, path normalisation, creation-order enumeration of subkeys and values, and QueryValue's
 * size-and-buffer rules. It also covers typed queries over raw stored bytes, recursive deletion,
 * handles to deleted keys, and persistence across Registry objects. Each test gets a fresh
 * temporary device and a Registry on it from the fixture. Keys are opened either from a root
 * through the Registry or relative to another open RegistryKey. Results are Win32-style error
 * codes rather than exceptions.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/core/Win32Errors.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_DATATYPE;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_KEY_DELETED;
using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Registry;
using platform::RegistryKey;
using platform::RootKey;
using testing_support::TempDevice;

// Collects subkey names in enumeration order, stopping at the first non-success code. A deleted or
// closed key therefore gives an empty list.
std::vector<std::u16string> Subkeys(const RegistryKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; key.EnumSubkey(i, name) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

// Both type and data are passed as null, so only names are gathered. The loop stops at
// ERROR_NO_MORE_ITEMS or any other error.
std::vector<std::u16string> ValueNames(const RegistryKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; key.EnumValue(i, name, nullptr, nullptr) == ERROR_SUCCESS; ++i) names.push_back(name);
  return names;
}

// Each int is converted to std::byte, so only values 0 to 255 keep their meaning. Used to spell
// out expected UTF-16LE and little-endian encodings byte by byte.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int value : values) bytes.push_back(static_cast<std::byte>(value));
  return bytes;
}

class RegistryTest : public ::testing::Test {
 protected:
  // The check is EXPECT_EQ because gtest's ASSERT macros can only be used in functions that return
  // void. On failure the test continues with a closed key, and later calls report the error.
  RegistryKey Create(RootKey root, std::u16string_view path) {
    RegistryKey key;
    EXPECT_EQ(registry.CreateKey(root, path, key), ERROR_SUCCESS);
    return key;
  }

  // temp is declared before registry, and members are initialised in declaration order, so the
  // device exists when registry is built from it.
  TempDevice temp;
  Registry registry{temp.device()};
};

TEST_F(RegistryTest, CreateKeyMakesMissingParentsAndSaysWhetherItCreated) {
  RegistryKey key;
  bool created = false;
  // Neither parent exists yet, so CreateKey must create Software and the key between it and the
  // last one, then report created as true for the final key.
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"Software\\QUARNEL\\Tessaline", key, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  EXPECT_TRUE(key.isOpen());
  // A different spelling of the same path opens the existing key, and created reports false.
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, u"software\\quarnel\\TESSALINE", key, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  RegistryKey parent;
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\QUARNEL", parent), ERROR_SUCCESS);
}

TEST_F(RegistryTest, PathsIgnoreOuterAndRepeatedBackslashes) {
  // The key is created through a path with a leading and a trailing backslash.
  Create(RootKey::CurrentUser, u"\\Software\\QUARNEL\\Tessaline\\Velnor\\");
  for (std::u16string_view path :
       {u"Software\\QUARNEL\\Tessaline\\Velnor", u"\\\\Software\\\\QUARNEL\\Tessaline\\Velnor\\\\",
        u"\\SOFTWARE\\quarnel\\tessaline\\VELNOR\\"}) {
    RegistryKey key;
    EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, path, key), ERROR_SUCCESS);
  }
  RegistryKey root;
  // A path of only a backslash opens the root itself. Enumerating it shows that no empty-named key
  // was created by the outer separators.
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"\\", root), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(root), std::vector<std::u16string>{u"Software"});
}

TEST_F(RegistryTest, NamesCompareWithoutCaseButKeepTheirFirstSpelling) {
  RegistryKey software = Create(RootKey::CurrentUser, u"Software\\MyApp");
  Create(RootKey::CurrentUser, u"SOFTWARE\\myapp\\Sub");
  RegistryKey root;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"", root), ERROR_SUCCESS);
  // Creating through "SOFTWARE\myapp" reused the existing key, so the root still holds one subkey,
  // spelled as first created.
  EXPECT_EQ(Subkeys(root), std::vector<std::u16string>{u"Software"});

  ASSERT_EQ(software.SetString(u"FileName", u"first"), ERROR_SUCCESS);
  // Writing "FILENAME" replaces the value's data but keeps the name's first spelling, as the
  // enumeration below shows.
  ASSERT_EQ(software.SetString(u"FILENAME", u"second"), ERROR_SUCCESS);
  std::u16string text;
  EXPECT_EQ(software.QueryString(u"filename", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"second");
  EXPECT_EQ(ValueNames(software), std::vector<std::u16string>{u"FileName"});
  // Letters beyond ASCII fold too.
  ASSERT_EQ(software.SetDword(u"Größe", 1), ERROR_SUCCESS);
  std::uint32_t number = 0;
  // Both ö and Ö appear, so these two names match only if case folding covers more than ASCII.
  EXPECT_EQ(software.QueryDword(u"GRÖßE", number), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SubkeysEnumerateInCreationOrder) {
  RegistryKey parent = Create(RootKey::CurrentUser, u"Card List");
  for (std::u16string_view name : {u"Zebra", u"alpha", u"Mango"})
    Create(RootKey::CurrentUser, u"Card List\\" + std::u16string(name));
  // Creation order is kept: no sorting by name and no ordering by case.
  EXPECT_EQ(Subkeys(parent), (std::vector<std::u16string>{u"Zebra", u"alpha", u"Mango"}));

  ASSERT_EQ(parent.DeleteSubkey(u"ALPHA"), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(parent), (std::vector<std::u16string>{u"Zebra", u"Mango"}));
  Create(RootKey::CurrentUser, u"Card List\\Alpha");
  // A deleted and recreated name goes to the end, with its new spelling.
  EXPECT_EQ(Subkeys(parent), (std::vector<std::u16string>{u"Zebra", u"Mango", u"Alpha"}));
  std::u16string name;
  // Index 3 is one past the three entries, so the answer is ERROR_NO_MORE_ITEMS rather than an
  // error.
  EXPECT_EQ(parent.EnumSubkey(3, name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndKeepTheirPlaceWhenReplaced) {
  RegistryKey key = Create(RootKey::LocalMachine, u"System\\StorageManager\\Profiles\\QuarnelSD");
  for (std::u16string_view name : {u"Name", u"Folder", u"AutoMount", u"AutoPart"})
    ASSERT_EQ(key.SetDword(name, 1), ERROR_SUCCESS);
  // The type changes from DWORD to string, yet the value keeps both its place and its first
  // spelling "Folder".
  ASSERT_EQ(key.SetString(u"folder", u"Photos"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Name", u"Folder", u"AutoMount", u"AutoPart"}));

  ASSERT_EQ(key.DeleteValue(u"Folder"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Name", u"AutoMount", u"AutoPart"}));
  ASSERT_EQ(key.SetString(u"Folder", u"Music"), ERROR_SUCCESS);
  // Deleting and then setting the value again is not a replacement, so it moves to the end.
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Name", u"AutoMount", u"AutoPart", u"Folder"}));

  std::u16string name;
  std::uint32_t type = 0;
  std::vector<std::byte> data;
  ASSERT_EQ(key.EnumValue(3, name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_SZ);
  // "Music" as UTF-16LE is 5 characters plus the terminator, times 2 bytes each: 12 bytes.
  EXPECT_EQ(data, Bytes({'M', 0, 'u', 0, 's', 0, 'i', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(key.EnumValue(4, name, &type, &data), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, StringsAreStoredWithTheirTerminator) {
  RegistryKey key = Create(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD");
  const std::u16string texts[] = {u"", u"a", u"QUARNEL", u"Quarnel Secure Disk Driver",
                                  u"\\Program Files\\Velnor\\dismount.exe"};
  for (const std::u16string& text : texts) {
    for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
      // Each text is written both under CurrentUser and under HKLM\Drivers, so the persistent and
      // the volatile stores are both checked.
      RegistryKey target =
          root == RootKey::LocalMachine ? Create(root, u"Drivers\\Builtin\\QuarnelSD") : Create(root, u"Software");
      ASSERT_EQ(target.SetString(u"Text", text), ERROR_SUCCESS);
      std::uint32_t type = 0;
      std::uint32_t size = 0;
      ASSERT_EQ(target.QueryValue(u"Text", &type, nullptr, &size), ERROR_SUCCESS);
      EXPECT_EQ(type, platform::REG_SZ);
      // The size includes the terminator: "" is 2 bytes, "a" is 4, and "QUARNEL" is (7 + 1) × 2 =
      // 16. The string is narrowed only to label a failure, which works here because every test
      // text is ASCII.
      EXPECT_EQ(size, (text.size() + 1) * 2) << std::string(text.begin(), text.end());
      std::vector<std::byte> data(size);
      ASSERT_EQ(target.QueryValue(u"Text", nullptr, data.data(), &size), ERROR_SUCCESS);
      // The last two bytes, the UTF-16 terminator, must both be zero.
      EXPECT_EQ(data[size - 2], std::byte{0});
      EXPECT_EQ(data[size - 1], std::byte{0});
      std::u16string back;
      EXPECT_EQ(target.QueryString(u"Text", back), ERROR_SUCCESS);
      EXPECT_EQ(back, text);
    }
  }
}

TEST_F(RegistryTest, QueryValueFollowsTheSizeProtocol) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Software");
  // "Photos" is 6 characters plus the terminator, times 2 bytes: 14.
  ASSERT_EQ(key.SetString(u"Folder", u"Photos"), ERROR_SUCCESS);  // 14 bytes

  std::uint32_t type = 99;
  std::uint32_t size = 0;
  // With a null buffer, QueryValue reports only the needed size and the type.
  EXPECT_EQ(key.QueryValue(u"Folder", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, platform::REG_SZ);

  std::array<std::byte, 2> small = {std::byte{0xAB}, std::byte{0xAB}};
  size = static_cast<std::uint32_t>(small.size());
  type = 99;
  // A 2-byte buffer is too small. The call answers ERROR_MORE_DATA, sets size to the needed 14 and
  // fills the type, but leaves the buffer untouched, as the 0xAB checks show.
  EXPECT_EQ(key.QueryValue(u"Folder", &type, small.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, platform::REG_SZ);
  EXPECT_EQ(small[0], std::byte{0xAB});
  EXPECT_EQ(small[1], std::byte{0xAB});

  std::array<std::byte, 20> large{};
  large.fill(std::byte{0xCD});
  size = static_cast<std::uint32_t>(large.size());
  // A 20-byte buffer is larger than needed. size is set back to 14, and byte 14 onward keeps its
  // 0xCD fill, so nothing is written past the data.
  EXPECT_EQ(key.QueryValue(u"Folder", nullptr, large.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(large[0], std::byte{'P'});
  EXPECT_EQ(large[13], std::byte{0});
  EXPECT_EQ(large[14], std::byte{0xCD});

  size = 14;
  // A buffer of exactly the needed size is enough.
  EXPECT_EQ(key.QueryValue(u"Folder", nullptr, large.data(), &size), ERROR_SUCCESS);

  // The settings store reads an empty string with a 2-byte buffer in one call.
  ASSERT_EQ(key.SetString(u"Empty", u""), ERROR_SUCCESS);
  small.fill(std::byte{0xAB});
  size = 2;
  // An empty string needs exactly the 2 bytes of its terminator, which fit this buffer in one
  // call.
  EXPECT_EQ(key.QueryValue(u"Empty", nullptr, small.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(small[0], std::byte{0});
  EXPECT_EQ(small[1], std::byte{0});

  size = 7;
  EXPECT_EQ(key.QueryValue(u"Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size pointer is refused, because its length is unknown.
  EXPECT_EQ(key.QueryValue(u"Folder", nullptr, small.data(), nullptr), ERROR_INVALID_PARAMETER);
  type = 99;
  // Passing both buffer and size as null is allowed when only the type is wanted.
  EXPECT_EQ(key.QueryValue(u"Folder", &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_SZ);
}

TEST_F(RegistryTest, DwordsAreFourLittleEndianBytes) {
  RegistryKey key = Create(RootKey::LocalMachine, u"Drivers\\Builtin\\QuarnelSD");
  ASSERT_EQ(key.SetDword(u"Size", 0x12345678), ERROR_SUCCESS);
  std::array<std::byte, 4> bytes{};
  std::uint32_t size = 4;
  std::uint32_t type = 0;
  ASSERT_EQ(key.QueryValue(u"Size", &type, bytes.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_DWORD);
  EXPECT_EQ(size, 4u);
  // 0x12345678 is stored low byte first: 78 56 34 12.
  EXPECT_EQ(std::vector<std::byte>(bytes.begin(), bytes.end()), Bytes({0x78, 0x56, 0x34, 0x12}));
  std::uint32_t number = 0;
  EXPECT_EQ(key.QueryDword(u"SIZE", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0x12345678u);
  // The largest 32-bit value round-trips, with no sign or width change.
  ASSERT_EQ(key.SetDword(u"Wrap", 0xFFFFFFFF), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryDword(u"Wrap", number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xFFFFFFFFu);
}

TEST_F(RegistryTest, TypedQueriesRefuseOtherTypes) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Software");
  ASSERT_EQ(key.SetString(u"Text", u"12"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword(u"Number", 12), ERROR_SUCCESS);
  const std::vector<std::byte> three = Bytes({1, 2, 3});
  // Data of a declared type is stored as given, even when its length is 3 rather than the 4 bytes
  // a DWORD needs.
  ASSERT_EQ(key.SetValue(u"Short", platform::REG_DWORD, three), ERROR_SUCCESS);
  std::uint32_t number = 7;
  std::u16string text = u"unchanged";
  EXPECT_EQ(key.QueryDword(u"Text", number), ERROR_INVALID_DATATYPE);
  EXPECT_EQ(key.QueryDword(u"Short", number), ERROR_INVALID_DATATYPE);
  // Both refusals, wrong type and wrong length, leave the output untouched.
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(key.QueryString(u"Number", text), ERROR_INVALID_DATATYPE);
  EXPECT_EQ(text, u"unchanged");
  // A missing name is ERROR_FILE_NOT_FOUND rather than a type error.
  EXPECT_EQ(key.QueryString(u"Missing", text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.QueryDword(u"Missing", number), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AnyTypeIsKeptAsRawBytes) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Software");
  struct Case {
    std::u16string name;
    std::uint32_t type;
    std::vector<std::byte> data;
  };
  const Case cases[] = {
      {u"Binary", platform::REG_BINARY, Bytes({0, 1, 0, 0xFF, 0})},
      {u"Nothing", platform::REG_NONE, {}},
      {u"Multi", platform::REG_MULTI_SZ, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
      {u"Odd", 0x12345, Bytes({9})},
      {u"Expand", platform::REG_EXPAND_SZ, Bytes({'%', 0, 'x', 0, 0, 0})},
  };
  // Every type is accepted, including an empty REG_NONE and the type number 0x12345, which has no
  // named constant here.
  for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.type, c.data), ERROR_SUCCESS);
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    std::u16string name;
    std::uint32_t type = 0;
    // The output vector is pre-filled with one byte, so an exact match shows that EnumValue
    // replaces its contents, even with nothing for REG_NONE.
    std::vector<std::byte> data = Bytes({0x55});
    ASSERT_EQ(key.EnumValue(i, name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(name, cases[i].name);
    EXPECT_EQ(type, cases[i].type);
    EXPECT_EQ(data, cases[i].data);
  }
  std::u16string text;
  // QueryString accepts REG_EXPAND_SZ data and returns it as stored, with "%x" not expanded.
  EXPECT_EQ(key.QueryString(u"Expand", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"%x");
}

TEST_F(RegistryTest, TheDefaultValueHasTheEmptyName) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Software\\Classes\\.nbl");
  // The empty name is the default value. It is stored and enumerated like any other value.
  ASSERT_EQ(key.SetString(u"", u"Velnor card"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(u"Content Type", u"other"), ERROR_SUCCESS);
  std::u16string text;
  EXPECT_EQ(key.QueryString(u"", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"Velnor card");
  // The default value was written first, so it enumerates first.
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"", u"Content Type"}));
  EXPECT_EQ(key.DeleteValue(u""), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryString(u"", text), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MissingThingsAnswerFileNotFound) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Software");
  RegistryKey other = Create(RootKey::CurrentUser, u"Other");
  // other is open when the call is made.
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\Missing", other), ERROR_FILE_NOT_FOUND);
  // A failed OpenKey closes the out key, so it does not keep its previous key.
  EXPECT_FALSE(other.isOpen());
  // Only the missing first part of the relative path can be reported; the answer is
  // ERROR_FILE_NOT_FOUND rather than a different code for deeper parts.
  EXPECT_EQ(key.OpenSubkey(u"Missing\\Deeper", other), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.DeleteKey(RootKey::CurrentUser, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.DeleteValue(u"Missing"), ERROR_FILE_NOT_FOUND);
  std::u16string name;
  // A key with no children and no values answers ERROR_NO_MORE_ITEMS at index 0.
  EXPECT_EQ(key.EnumSubkey(0, name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(key.EnumValue(0, name, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, ClosedKeysAndEmptyDeletesAreRefused) {
  RegistryKey closed;
  std::uint32_t count = 0;
  // A default-constructed key is closed, so calls on it answer ERROR_INVALID_HANDLE.
  EXPECT_EQ(closed.SetDword(u"x", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(closed.QueryInfo(&count, nullptr), ERROR_INVALID_HANDLE);
  RegistryKey key = Create(RootKey::CurrentUser, u"Software");
  key.Close();
  EXPECT_FALSE(key.isOpen());
  EXPECT_EQ(key.SetDword(u"x", 1), ERROR_INVALID_HANDLE);
  // A path that is empty, or normalises to empty because it has only backslashes, names the root.
  // Deleting it is refused.
  EXPECT_EQ(registry.DeleteKey(RootKey::CurrentUser, u""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry.DeleteKey(RootKey::LocalMachine, u"\\\\"), ERROR_INVALID_PARAMETER);
  RegistryKey software;
  // The refused deletes removed nothing: Software still opens.
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software", software), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryInfoCountsSubkeysAndValues) {
  RegistryKey key = Create(RootKey::CurrentUser, u"Card List");
  Create(RootKey::CurrentUser, u"Card List\\One");
  Create(RootKey::CurrentUser, u"Card List\\Two\\Deeper");
  ASSERT_EQ(key.SetDword(u"a", 1), ERROR_SUCCESS);
  std::uint32_t subkeys = 0;
  std::uint32_t values = 0;
  ASSERT_EQ(key.QueryInfo(&subkeys, &values), ERROR_SUCCESS);
  // Only direct children are counted: One and Two make 2, and Deeper, under Two, is not counted.
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(values, 1u);
  // Null count pointers are allowed and skipped.
  EXPECT_EQ(key.QueryInfo(nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelow) {
  RegistryKey a = Create(RootKey::CurrentUser, u"A");
  RegistryKey c = Create(RootKey::CurrentUser, u"A\\B\\C");
  Create(RootKey::CurrentUser, u"A\\D");
  // AB shares the prefix "A" but is a sibling, and it must survive the deletion of A.
  RegistryKey sibling = Create(RootKey::CurrentUser, u"AB");
  ASSERT_EQ(a.SetDword(u"v", 1), ERROR_SUCCESS);
  ASSERT_EQ(c.SetString(u"deep", u"value"), ERROR_SUCCESS);
  ASSERT_EQ(sibling.SetDword(u"kept", 1), ERROR_SUCCESS);

  // The lower-case path deletes "A", and with it B, C, D and their values.
  ASSERT_EQ(registry.DeleteKey(RootKey::CurrentUser, u"a"), ERROR_SUCCESS);
  RegistryKey probe;
  for (std::u16string_view path : {u"A", u"A\\B", u"A\\B\\C", u"A\\D"}) {
    EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, path, probe), ERROR_FILE_NOT_FOUND);
  }
  RegistryKey again = Create(RootKey::CurrentUser, u"A\\B\\C");
  // Both counters start at 9, so a zero sum shows they were written and that the recreated A\B\C
  // has no leftover values or children.
  std::uint32_t subkeys = 9;
  std::uint32_t values = 9;
  ASSERT_EQ(again.QueryInfo(&subkeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subkeys + values, 0u);
  std::uint32_t kept = 0;
  EXPECT_EQ(sibling.QueryDword(u"kept", kept), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AKeyDeletedWhileOpenAnswersKeyDeleted) {
  RegistryKey b = Create(RootKey::CurrentUser, u"A\\B");
  ASSERT_EQ(b.SetDword(u"v", 1), ERROR_SUCCESS);
  RegistryKey a;
  ASSERT_EQ(registry.OpenKey(RootKey::CurrentUser, u"A", a), ERROR_SUCCESS);
  ASSERT_EQ(a.DeleteSubkey(u"B"), ERROR_SUCCESS);

  // Every operation on a handle whose key was deleted must answer ERROR_KEY_DELETED, not
  // ERROR_FILE_NOT_FOUND or ERROR_INVALID_HANDLE. Reads, writes, enumeration and the relative
  // subkey calls are all checked.
  const auto expectDeleted = [&](const RegistryKey& key) {
    std::uint32_t number = 0;
    std::uint32_t size = 4;
    std::u16string name;
    RegistryKey sub;
    EXPECT_EQ(key.SetDword(u"v", 2), ERROR_KEY_DELETED);
    EXPECT_EQ(key.QueryDword(u"v", number), ERROR_KEY_DELETED);
    EXPECT_EQ(key.QueryValue(u"v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(key.DeleteValue(u"v"), ERROR_KEY_DELETED);
    EXPECT_EQ(key.EnumSubkey(0, name), ERROR_KEY_DELETED);
    EXPECT_EQ(key.EnumValue(0, name, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(key.QueryInfo(&number, &number), ERROR_KEY_DELETED);
    EXPECT_EQ(key.OpenSubkey(u"x", sub), ERROR_KEY_DELETED);
    EXPECT_EQ(key.CreateSubkey(u"x", sub), ERROR_KEY_DELETED);
    EXPECT_EQ(key.DeleteSubkey(u"x"), ERROR_KEY_DELETED);
  };
  expectDeleted(b);
  // A new key at the same path is another key; the old handle stays dead.
  RegistryKey fresh = Create(RootKey::CurrentUser, u"A\\B");
  expectDeleted(b);
  std::uint32_t number = 0;
  // The new key at the same path starts empty. The value written through the old handle does not
  // carry over.
  EXPECT_EQ(fresh.QueryDword(u"v", number), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SubkeyCallsWorkRelativeToAnOpenKey) {
  RegistryKey software = Create(RootKey::CurrentUser, u"Software");
  RegistryKey velnor;
  bool created = false;
  // Relative creation also makes the missing intermediate key and reports created as true.
  ASSERT_EQ(software.CreateSubkey(u"QUARNEL\\Velnor", velnor, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  ASSERT_EQ(velnor.SetDword(u"FE", 1), ERROR_SUCCESS);
  RegistryKey again;
  ASSERT_EQ(software.OpenSubkey(u"quarnel\\velnor", again), ERROR_SUCCESS);
  std::uint32_t number = 0;
  EXPECT_EQ(again.QueryDword(u"fe", number), ERROR_SUCCESS);
  // The out key may be the key itself.
  ASSERT_EQ(again.OpenSubkey(u"", again), ERROR_SUCCESS);
  EXPECT_EQ(again.QueryDword(u"FE", number), ERROR_SUCCESS);
  // software itself is reopened as Software\QUARNEL, so the following calls act on that key.
  ASSERT_EQ(software.OpenSubkey(u"QUARNEL", software), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(software), std::vector<std::u16string>{u"Velnor"});
  EXPECT_EQ(software.DeleteSubkey(u"Velnor"), ERROR_SUCCESS);
  // The velnor handle was opened before the deletion, and now answers ERROR_KEY_DELETED.
  EXPECT_EQ(velnor.SetDword(u"FE", 1), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, CurrentUserAndLocalMachineAreApart) {
  RegistryKey user = Create(RootKey::CurrentUser, u"Software\\Shared");
  // The same path under both roots gives two separate keys.
  RegistryKey machine = Create(RootKey::LocalMachine, u"Software\\Shared");
  ASSERT_EQ(user.SetString(u"Who", u"user"), ERROR_SUCCESS);
  ASSERT_EQ(machine.SetString(u"Who", u"machine"), ERROR_SUCCESS);
  std::u16string text;
  EXPECT_EQ(user.QueryString(u"Who", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"user");
  EXPECT_EQ(machine.QueryString(u"Who", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"machine");

  Create(RootKey::CurrentUser, u"OnlyUser");
  RegistryKey probe;
  EXPECT_EQ(registry.OpenKey(RootKey::LocalMachine, u"OnlyUser", probe), ERROR_FILE_NOT_FOUND);
  // Deleting Software under LocalMachine leaves the CurrentUser tree untouched, including the key
  // still open on it.
  ASSERT_EQ(registry.DeleteKey(RootKey::LocalMachine, u"Software"), ERROR_SUCCESS);
  EXPECT_EQ(user.QueryString(u"Who", text), ERROR_SUCCESS);
  EXPECT_EQ(registry.OpenKey(RootKey::CurrentUser, u"Software\\Shared", probe), ERROR_SUCCESS);
}

TEST_F(RegistryTest, KeysAndValuesOutliveTheRegistryObject) {
  {
    // The first Registry is destroyed at the end of this scope. The second one, on the same
    // device, must read the stored path and value back.
    Registry first(temp.device());
    RegistryKey key;
    ASSERT_EQ(first.CreateKey(RootKey::CurrentUser, u"Software\\QUARNEL\\Tessaline\\Velnor\\Card List\\Photos", key),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(u"FileName", u"\\My Documents\\Velnor\\Data\\Photos.nbl"), ERROR_SUCCESS);
  }
  Registry second(temp.device());
  RegistryKey key;
  ASSERT_EQ(second.OpenKey(RootKey::CurrentUser, u"Software\\QUARNEL\\Tessaline\\Velnor\\Card List\\Photos", key),
            ERROR_SUCCESS);
  std::u16string text;
  EXPECT_EQ(key.QueryString(u"FileName", text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"\\My Documents\\Velnor\\Data\\Photos.nbl");
}

}  // namespace
