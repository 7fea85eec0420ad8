#include "platform/registry/RegistryImpl.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/Win32Errors.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

using Mode = SqliteTransaction::Mode;

// Long enough for any other process's transaction (they take milliseconds) to end; a busy
// database is waited for, never taken for a missing key.
constexpr int kBusyTimeoutMs = 10000;

const std::string kPersistentSchema = "main";
const std::string kRuntimeSchema = "runtime";
constexpr std::u16string_view kVolatileRootName = u"Drivers";

[[noreturn]] void FailOn(const fs::path& file, const std::exception& error) {
  throw RegistryError("registry database " + file.string() + ": " + error.what());
}

// SQLite would create the file with 0644; the registry holds the user's settings, so it is made
// here first with 0600, and SQLite gives its -wal, -shm and -journal files the same mode.
void CreateFileIfMissing(const fs::path& file) {
  if (const UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)); created) return;
  if (errno != EEXIST) {
    throw RegistryError("registry database " + file.string() + ": cannot create: " + std::strerror(errno));
  }
}

fs::path VolatileFileOf(const Device& device) {
  try {
    return VolatileRegistryDatabase(device);
  } catch (const std::exception& error) {
    throw RegistryError(std::string("volatile registry: ") + error.what());
  }
}

// Runs `step`, naming `file` in whatever it throws.
template <typename Step>
void OnFile(const fs::path& file, Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    FailOn(file, error);
  }
}

// Opening a fresh database can meet another process switching it to WAL at that moment, where
// SQLite answers SQLITE_BUSY at once instead of waiting (waiting could deadlock); the step is
// simply tried again until the busy time-out has passed.
template <typename Step>
void RetryWhileBusy(Step&& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    try {
      step();
      return;
    } catch (const SqliteError& error) {
      if (error.primaryCode() != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs a PRAGMA and checks its answer ("" expects none).
void Configure(SqliteDatabase& db, const std::string& pragma, const std::string& expected = "") {
  std::string answer;
  RetryWhileBusy([&] { answer = db.QueryText("PRAGMA " + pragma); });
  if (answer != expected) throw std::runtime_error("PRAGMA " + pragma + " answered \"" + answer + "\"");
}

std::unique_ptr<SqliteDatabase> OpenDatabases(const fs::path& persistentFile, const fs::path& volatileFile) {
  CreateFileIfMissing(persistentFile);
  CreateFileIfMissing(volatileFile);
  std::unique_ptr<SqliteDatabase> db;
  OnFile(persistentFile, [&] {
    db = std::make_unique<SqliteDatabase>(persistentFile, kBusyTimeoutMs);
    // Names are kept as UTF-16, exactly as written. Takes effect only on a new database.
    Configure(*db, "encoding = 'UTF-16le'");
    Configure(*db, "foreign_keys = ON");
    // Statement journals, sorts and temporary tables stay in memory: they may hold pages of the
    // volatile database, which must never reach a disk.
    Configure(*db, "temp_store = MEMORY");
    // Readers never wait for the writer; writers queue for the write lock.
    Configure(*db, "main.journal_mode = WAL", "wal");
    // In WAL mode NORMAL keeps the database consistent through any crash and loses at most the
    // last transactions on a power cut, at a fraction of FULL's cost per write (a mount writes
    // some thirty values).
    Configure(*db, "main.synchronous = NORMAL");
    Configure(*db, "main.quick_check(1)", "ok");
  });
  OnFile(volatileFile, [&] {
    SqliteStatement attach(*db, "ATTACH DATABASE ?1 AS " + kRuntimeSchema);
    RetryWhileBusy([&] { SqliteQuery(attach).BindUtf8(1, volatileFile.string()).Run(); });
    // The rollback journal sits beside the database, on the same tmpfs, and is removed at each
    // commit; deleted content is overwritten, so a key handed to the driver is gone once deleted.
    Configure(*db, kRuntimeSchema + ".journal_mode = DELETE", "delete");
    Configure(*db, kRuntimeSchema + ".secure_delete = ON", "1");
    Configure(*db, kRuntimeSchema + ".quick_check(1)", "ok");
  });
  for (const auto& [schema, file] :
       {std::pair{kPersistentSchema, persistentFile}, std::pair{kRuntimeSchema, volatileFile}}) {
    OnFile(file, [&] {
      SqliteTransaction transaction(*db, Mode::Write);
      KeyStore::CreateSchema(*db, schema);
      transaction.Commit();
    });
  }
  return db;
}

std::vector<std::u16string_view> SplitKeyPath(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::uint32_t Win32ErrorOf(const SqliteError& error, Mode mode) {
  switch (error.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_TIMEOUT;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    default:
      return mode == Mode::Write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

}  // namespace

fs::path VolatileRegistryDatabase(const Device& device) { return device.runtimeFolder() / "registry-volatile.db"; }

Registry::Impl::Impl(const Device& device)
    : persistentFile_(device.registryDatabase()),
      volatileFile_(VolatileFileOf(device)),
      db_(OpenDatabases(persistentFile_, volatileFile_)),
      persistent_(*db_, kPersistentSchema),
      volatile_(*db_, kRuntimeSchema) {}

KeyLocation Registry::Impl::Root(RootKey root) {
  return {&persistent_, root == RootKey::CurrentUser ? kCurrentUserRootId : kLocalMachineRootId};
}

bool Registry::Impl::IsLocalMachineRoot(const KeyLocation& key) const {
  return key.store == &persistent_ && key.id == kLocalMachineRootId;
}

Registry::Impl::Route Registry::Impl::RouteFrom(const KeyLocation& base,
                                                const std::vector<std::u16string_view>& parts) {
  if (IsLocalMachineRoot(base) && !parts.empty() && EqualsNoCase(parts.front(), kVolatileRootName)) {
    return {&volatile_, kLocalMachineRootId};
  }
  return {base.store, base.id};
}

const fs::path& Registry::Impl::FileOf(const KeyStore& store) const {
  return &store == &volatile_ ? volatileFile_ : persistentFile_;
}

template <typename Work>
std::uint32_t Registry::Impl::Run(const KeyStore& target, Mode mode, Work&& work) {
  std::lock_guard lock(mutex_);
  try {
    SqliteTransaction transaction(*db_, mode);
    const std::uint32_t result = work();
    transaction.Commit();
    return result;
  } catch (const SqliteError& error) {
    DebugOutput(Utf8ToUtf16("registry database " + FileOf(target).string() + ": " + error.what() + "\r\n"));
    return Win32ErrorOf(error, mode);
  }
}

std::uint32_t Registry::Impl::Open(const KeyLocation& base, std::u16string_view path, KeyLocation& out) {
  const std::vector<std::u16string_view> parts = SplitKeyPath(path);
  const Route route = RouteFrom(base, parts);
  return Run(*route.store, Mode::Read, [&]() -> std::uint32_t {
    if (!base.store->Exists(base.id)) return ERROR_KEY_DELETED;
    KeyId id = route.start;
    for (std::u16string_view part : parts) {
      const std::optional<KeyId> subkey = route.store->FindSubkey(id, part);
      if (!subkey) return ERROR_FILE_NOT_FOUND;
      id = *subkey;
    }
    out = {route.store, id};
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::Create(const KeyLocation& base, std::u16string_view path, KeyLocation& out,
                                     bool* created) {
  const std::vector<std::u16string_view> parts = SplitKeyPath(path);
  const Route route = RouteFrom(base, parts);
  return Run(*route.store, Mode::Write, [&]() -> std::uint32_t {
    if (!base.store->Exists(base.id)) return ERROR_KEY_DELETED;
    KeyId id = route.start;
    bool added = false;
    for (std::u16string_view part : parts) {
      if (const std::optional<KeyId> subkey = route.store->FindSubkey(id, part)) {
        id = *subkey;
      } else {
        id = route.store->AddSubkey(id, part);
        added = true;
      }
    }
    out = {route.store, id};
    if (created != nullptr) *created = added;
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::Delete(const KeyLocation& base, std::u16string_view path) {
  const std::vector<std::u16string_view> parts = SplitKeyPath(path);
  // A root, or the open key itself, is not deleted through an empty path.
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  const Route route = RouteFrom(base, parts);
  return Run(*route.store, Mode::Write, [&]() -> std::uint32_t {
    if (!base.store->Exists(base.id)) return ERROR_KEY_DELETED;
    KeyId id = route.start;
    for (std::u16string_view part : parts) {
      const std::optional<KeyId> subkey = route.store->FindSubkey(id, part);
      if (!subkey) return ERROR_FILE_NOT_FOUND;
      id = *subkey;
    }
    route.store->DeleteKey(id);
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::SetValue(const KeyLocation& key, std::u16string_view name, std::uint32_t type,
                                       std::span<const std::byte> data) {
  return Run(*key.store, Mode::Write, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    key.store->SetValue(key.id, name, type, data);
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::FindValue(const KeyLocation& key, std::u16string_view name, StoredValue& out) {
  return Run(*key.store, Mode::Read, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    std::optional<StoredValue> value = key.store->FindValue(key.id, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    out = std::move(*value);
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::DeleteValue(const KeyLocation& key, std::u16string_view name) {
  return Run(*key.store, Mode::Write, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    return key.store->DeleteValue(key.id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

std::uint32_t Registry::Impl::SubkeyAt(const KeyLocation& key, std::uint32_t index, std::u16string& name) {
  return Run(*key.store, Mode::Read, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    if (std::optional<std::u16string> found = key.store->SubkeyAt(key.id, index)) {
      name = std::move(*found);
      return ERROR_SUCCESS;
    }
    // HKEY_LOCAL_MACHINE's own subkeys come first, then "Drivers", the only subkey of
    // HKEY_LOCAL_MACHINE in the volatile database.
    if (IsLocalMachineRoot(key) && index == key.store->CountSubkeys(key.id)) {
      if (std::optional<std::u16string> drivers = volatile_.SubkeyAt(kLocalMachineRootId, 0)) {
        name = std::move(*drivers);
        return ERROR_SUCCESS;
      }
    }
    return ERROR_NO_MORE_ITEMS;
  });
}

std::uint32_t Registry::Impl::ValueAt(const KeyLocation& key, std::uint32_t index, NamedValue& out) {
  return Run(*key.store, Mode::Read, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    std::optional<NamedValue> found = key.store->ValueAt(key.id, index);
    if (!found) return ERROR_NO_MORE_ITEMS;
    out = std::move(*found);
    return ERROR_SUCCESS;
  });
}

std::uint32_t Registry::Impl::Counts(const KeyLocation& key, std::uint32_t* subkeys, std::uint32_t* values) {
  return Run(*key.store, Mode::Read, [&]() -> std::uint32_t {
    if (!key.store->Exists(key.id)) return ERROR_KEY_DELETED;
    std::uint32_t subkeyCount = key.store->CountSubkeys(key.id);
    if (IsLocalMachineRoot(key)) subkeyCount += volatile_.CountSubkeys(kLocalMachineRootId);
    const std::uint32_t valueCount = key.store->CountValues(key.id);
    if (subkeys != nullptr) *subkeys = subkeyCount;
    if (values != nullptr) *values = valueCount;
    return ERROR_SUCCESS;
  });
}

}  // namespace platform
