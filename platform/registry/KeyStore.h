// The keys and values of one registry database (one schema of the registry's connection).
//
// Layout, the same in registry.db and in the volatile database:
//   keys(id, parent, name, folded)            one row per key; ids grow and are never reused, so
//                                             an open key whose row is gone stays gone even when
//                                             a key of the same path is made again. The roots
//                                             are rows 1 (HKEY_CURRENT_USER) and 2
//                                             (HKEY_LOCAL_MACHINE), with no parent.
//   key_values(id, key_id, name, folded, type, data)
// `name` is the name as first written, `folded` its FoldCase form used for every lookup; both
// are UTF-16 text stored exactly. Rows enumerate in id order, which is creation order; a value
// written again keeps its row. Deleting a key row cascades to its subkeys and values.
//
// Every method runs inside the caller's transaction; errors are SqliteError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Wipe.h"

#include "platform/registry/Sqlite.h"

namespace platform {

using KeyId = std::int64_t;

inline constexpr KeyId kCurrentUserRootId = 1;
inline constexpr KeyId kLocalMachineRootId = 2;

// A value's bytes may be a card key on its way to the driver: they are wiped when the copy ends.
struct StoredValue {
  StoredValue() = default;
  StoredValue(std::uint32_t valueType, std::vector<std::byte> bytes) : type(valueType), data(std::move(bytes)) {}
  StoredValue(const StoredValue&) = default;
  StoredValue(StoredValue&&) = default;
  StoredValue& operator=(const StoredValue&) = default;
  StoredValue& operator=(StoredValue&&) = default;
  ~StoredValue() { WipeContents(data); }

  std::uint32_t type = 0;
  std::vector<std::byte> data;
};

struct NamedValue {
  std::u16string name;
  StoredValue value;
};

class KeyStore {
 public:
  // Creates the tables and root rows in `schema` when absent. Runs inside a write transaction;
  // any number of processes may do this at once. Throws SqliteError, or std::runtime_error for
  // a database of a newer layout than this code knows.
  static void CreateSchema(SqliteDatabase& db, const std::string& schema);

  // Prepares the statements; the schema must exist. `schema` is one of the connection's fixed
  // database names ("main" or an ATTACH name), never outside text.
  KeyStore(SqliteDatabase& db, const std::string& schema);

  bool Exists(KeyId key);
  std::optional<KeyId> FindSubkey(KeyId parent, std::u16string_view name);
  KeyId AddSubkey(KeyId parent, std::u16string_view name);
  // The key with everything below it.
  void DeleteKey(KeyId key);
  std::uint32_t CountSubkeys(KeyId parent);
  std::optional<std::u16string> SubkeyAt(KeyId parent, std::uint32_t index);

  std::optional<StoredValue> FindValue(KeyId key, std::u16string_view name);
  // Adds the value, or replaces its type and data in place (keeping its name as first written).
  void SetValue(KeyId key, std::u16string_view name, std::uint32_t type, std::span<const std::byte> data);
  bool DeleteValue(KeyId key, std::u16string_view name);
  std::uint32_t CountValues(KeyId key);
  std::optional<NamedValue> ValueAt(KeyId key, std::uint32_t index);

 private:
  SqliteDatabase& db_;
  SqliteStatement exists_;
  SqliteStatement findSubkey_;
  SqliteStatement addSubkey_;
  SqliteStatement deleteKey_;
  SqliteStatement countSubkeys_;
  SqliteStatement subkeyAt_;
  SqliteStatement findValue_;
  SqliteStatement setValue_;
  SqliteStatement deleteValue_;
  SqliteStatement countValues_;
  SqliteStatement valueAt_;
};

}  // namespace platform
