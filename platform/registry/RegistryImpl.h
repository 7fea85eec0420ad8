// The registry's connection and the rules above the two databases: which database a path
// belongs to, one transaction per call, and database faults turned into Win32 codes.
//
// One SQLite connection opens registry.db as "main" and attaches the volatile database as
// "runtime". Every HKEY_LOCAL_MACHINE path whose first component is "Drivers" lives in the
// volatile database, all other keys in registry.db; the two never hold the same key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/KeyStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Sqlite.h"

namespace platform {

// Where an open key lives: its database and its row there.
struct KeyLocation {
  KeyStore* store = nullptr;
  KeyId id = 0;
};

// Thread-safe: every call takes mutex_ for its whole transaction.
class Registry::Impl {
 public:
  explicit Impl(const Device& device);

  KeyLocation Root(RootKey root);

  // Paths are relative to `base`. A base whose key was deleted answers ERROR_KEY_DELETED.
  std::uint32_t Open(const KeyLocation& base, std::u16string_view path, KeyLocation& out);
  std::uint32_t Create(const KeyLocation& base, std::u16string_view path, KeyLocation& out, bool* created);
  std::uint32_t Delete(const KeyLocation& base, std::u16string_view path);

  std::uint32_t SetValue(const KeyLocation& key, std::u16string_view name, std::uint32_t type,
                         std::span<const std::byte> data);
  std::uint32_t FindValue(const KeyLocation& key, std::u16string_view name, StoredValue& out);
  std::uint32_t DeleteValue(const KeyLocation& key, std::u16string_view name);
  std::uint32_t SubkeyAt(const KeyLocation& key, std::uint32_t index, std::u16string& name);
  std::uint32_t ValueAt(const KeyLocation& key, std::uint32_t index, NamedValue& out);
  std::uint32_t Counts(const KeyLocation& key, std::uint32_t* subkeys, std::uint32_t* values);

 private:
  struct Route {
    KeyStore* store;
    KeyId start;
  };

  Route RouteFrom(const KeyLocation& base, const std::vector<std::u16string_view>& parts);
  bool IsLocalMachineRoot(const KeyLocation& key) const;
  const std::filesystem::path& FileOf(const KeyStore& store) const;

  // Runs `work` as one transaction on the connection; a database fault becomes a Win32 code
  // and a debug line naming `target`'s file.
  template <typename Work>
  std::uint32_t Run(const KeyStore& target, SqliteTransaction::Mode mode, Work&& work);

  // Fixed after construction.
  const std::filesystem::path persistentFile_;
  const std::filesystem::path volatileFile_;

  std::mutex mutex_;
  std::unique_ptr<SqliteDatabase> db_;  // guarded by mutex_
  KeyStore persistent_;                 // guarded by mutex_
  KeyStore volatile_;                   // guarded by mutex_
};

}  // namespace platform
