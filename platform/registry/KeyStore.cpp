/*
 * Stores registry keys and values in SQLite tables of one schema. CreateSchema builds or checks
 * the layout, and the constructor prepares one statement per operation with the schema name filled
 * in. Each method binds a short-lived SqliteQuery to its statement, steps or runs it, and reads
 * the columns. Lookups bind the FoldCase form of a name, while inserts bind both the name as given
 * and its folded form.
 */
#include "platform/registry/KeyStore.h"

#include <stdexcept>

#include "platform/core/Text.h"

namespace platform {

namespace {

// Bumped whenever the layout changes; a database of a higher version is refused, not guessed at.
constexpr std::int64_t kLayoutVersion = 1;

// Puts the schema name where the SQL text says "$.". Only fixed schema names come here.
std::string InSchema(const std::string& schema, std::string_view sql) {
  std::string out;
  for (char c : sql) {
    if (c == '$') {
      out += schema;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void KeyStore::CreateSchema(SqliteDatabase& db, const std::string& schema) {
  const std::string version = db.QueryText(InSchema(schema, "PRAGMA $.user_version"));
  // A fresh database reports user_version 0 and is built; 1 returns at once; 2 throws, naming both
  // versions.
  const std::int64_t found = version.empty() ? 0 : std::stoll(version);
  if (found == kLayoutVersion) return;
  if (found > kLayoutVersion) {
    throw std::runtime_error("registry layout version " + version + " is newer than this program knows (" +
                             std::to_string(kLayoutVersion) + ")");
  }
  // The script ends by setting user_version, so within the caller's transaction the version
  // becomes 1 together with the tables. IF NOT EXISTS and INSERT OR IGNORE let a process that
  // raced here run it again; the roots stay at ids 1 and 2 through the primary key, since the
  // unique indexes treat NULL parents as distinct. AUTOINCREMENT is what keeps deleted ids from
  // being handed out again.
  db.Execute(InSchema(schema, R"(
    CREATE TABLE IF NOT EXISTS $.keys (
      id     INTEGER PRIMARY KEY AUTOINCREMENT,
      parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
      name   TEXT NOT NULL,
      folded TEXT NOT NULL
    );
    CREATE UNIQUE INDEX IF NOT EXISTS $.keys_by_parent ON keys(parent, folded);
    CREATE TABLE IF NOT EXISTS $.key_values (
      id     INTEGER PRIMARY KEY AUTOINCREMENT,
      key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
      name   TEXT NOT NULL,
      folded TEXT NOT NULL,
      type   INTEGER NOT NULL,
      data   BLOB NOT NULL
    );
    CREATE UNIQUE INDEX IF NOT EXISTS $.key_values_by_key ON key_values(key_id, folded);
    INSERT OR IGNORE INTO $.keys (id, parent, name, folded) VALUES
      (1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
      (2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
  )") + InSchema(schema, "PRAGMA $.user_version = ") +
             std::to_string(kLayoutVersion));
}

KeyStore::KeyStore(SqliteDatabase& db, const std::string& schema)
    : db_(db),
      exists_(db, InSchema(schema, "SELECT 1 FROM $.keys WHERE id = ?1")),
      findSubkey_(db, InSchema(schema, "SELECT id FROM $.keys WHERE parent = ?1 AND folded = ?2")),
      addSubkey_(db, InSchema(schema, "INSERT INTO $.keys (parent, name, folded) VALUES (?1, ?2, ?3)")),
      deleteKey_(db, InSchema(schema, "DELETE FROM $.keys WHERE id = ?1")),
      countSubkeys_(db, InSchema(schema, "SELECT count(*) FROM $.keys WHERE parent = ?1")),
      subkeyAt_(db, InSchema(schema, "SELECT name FROM $.keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2")),
      findValue_(db, InSchema(schema, "SELECT type, data FROM $.key_values WHERE key_id = ?1 AND folded = ?2")),
      setValue_(db, InSchema(schema,
                             "INSERT INTO $.key_values (key_id, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                             "ON CONFLICT (key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data")),
      deleteValue_(db, InSchema(schema, "DELETE FROM $.key_values WHERE key_id = ?1 AND folded = ?2")),
      countValues_(db, InSchema(schema, "SELECT count(*) FROM $.key_values WHERE key_id = ?1")),
      valueAt_(db, InSchema(schema,
                            "SELECT name, type, data FROM $.key_values WHERE key_id = ?1 "
                            "ORDER BY id LIMIT 1 OFFSET ?2")) {}

bool KeyStore::Exists(KeyId key) {
  SqliteQuery query(exists_);
  return query.Bind(1, key).Step();
}

std::optional<KeyId> KeyStore::FindSubkey(KeyId parent, std::u16string_view name) {
  SqliteQuery query(findSubkey_);
  // The unique index on (parent, folded) allows at most one match, so the first row is the answer.
  if (!query.Bind(1, parent).Bind(2, FoldCase(name)).Step()) return std::nullopt;
  return query.Integer(0);
}

KeyId KeyStore::AddSubkey(KeyId parent, std::u16string_view name) {
  SqliteQuery query(addSubkey_);
  // A name whose folded form equals a sibling's breaks the unique index, so the insert fails
  // instead of adding a second row. The id is read from the connection's last insert, so nothing
  // may insert between Run and this read.
  query.Bind(1, parent).Bind(2, name).Bind(3, FoldCase(name)).Run();
  return db_.lastInsertId();
}

void KeyStore::DeleteKey(KeyId key) {
  SqliteQuery query(deleteKey_);
  // Subkeys and values go by the ON DELETE CASCADE clauses, which SQLite applies only while
  // foreign keys are enabled on the connection.
  query.Bind(1, key).Run();
}

std::uint32_t KeyStore::CountSubkeys(KeyId parent) {
  SqliteQuery query(countSubkeys_);
  // count(*) always yields one row, so Step's result needs no check.
  query.Bind(1, parent).Step();
  return static_cast<std::uint32_t>(query.Integer(0));
}

std::optional<std::u16string> KeyStore::SubkeyAt(KeyId parent, std::uint32_t index) {
  SqliteQuery query(subkeyAt_);
  // Index i skips i rows in id order: children with ids 3, 7 and 9 give the one with id 7 for
  // index 1, and nothing for index 3.
  if (!query.Bind(1, parent).Bind(2, std::int64_t{index}).Step()) return std::nullopt;
  return query.Text(0);
}

std::optional<StoredValue> KeyStore::FindValue(KeyId key, std::u16string_view name) {
  SqliteQuery query(findValue_);
  if (!query.Bind(1, key).Bind(2, FoldCase(name)).Step()) return std::nullopt;
  return StoredValue{static_cast<std::uint32_t>(query.Integer(0)), query.Blob(1)};
}

void KeyStore::SetValue(KeyId key, std::u16string_view name, std::uint32_t type, std::span<const std::byte> data) {
  SqliteQuery query(setValue_);
  // When the folded name is already present, the upsert changes only type and data. Writing "Path"
  // and then "PATH" keeps the stored name "Path", and the row keeps its id and its place in
  // enumeration.
  query.Bind(1, key).Bind(2, name).Bind(3, FoldCase(name)).Bind(4, std::int64_t{type}).Bind(5, data).Run();
}

bool KeyStore::DeleteValue(KeyId key, std::u16string_view name) {
  SqliteQuery query(deleteValue_);
  query.Bind(1, key).Bind(2, FoldCase(name)).Run();
  // changes() counts the rows of the last statement, so false means no value of that name was
  // there.
  return db_.changes() > 0;
}

std::uint32_t KeyStore::CountValues(KeyId key) {
  SqliteQuery query(countValues_);
  query.Bind(1, key).Step();
  return static_cast<std::uint32_t>(query.Integer(0));
}

std::optional<NamedValue> KeyStore::ValueAt(KeyId key, std::uint32_t index) {
  SqliteQuery query(valueAt_);
  if (!query.Bind(1, key).Bind(2, std::int64_t{index}).Step()) return std::nullopt;
  return NamedValue{query.Text(0), StoredValue{static_cast<std::uint32_t>(query.Integer(1)), query.Blob(2)}};
}

}  // namespace platform
