/*
 * Thin wrappers over the SQLite C API that turn every failing result code into a thrown
 * SqliteError carrying SQLite's message and code. SqliteDatabase owns one connection.
 * SqliteStatement prepares SQL on it once. SqliteQuery binds, steps and reads one run of a
 * statement, then resets it on destruction so the statement can be run again. SqliteTransaction
 * begins a transaction on construction and rolls it back on destruction unless Commit succeeded
 * first.
 */
#include "platform/registry/Sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace platform {

namespace {

// Prefers the connection's own message, which is more specific; sqlite3_errstr gives only the
// generic text for the code when there is no handle.
std::string Describe(sqlite3* db, int code) {
  std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return message + " (SQLite code " + std::to_string(code) + ")";
}

int ToInt(std::size_t bytes) {
  // SQLite refuses anything near this long anyway (SQLITE_MAX_LENGTH); let it say so.
  return bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(bytes);
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, int busyTimeoutMs) {
  // No SQLITE_OPEN_CREATE: a file that vanished is an error, not a fresh database. No mutex of
  // SQLite's own: the owner serialises every use of the connection.
  const int code = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // sqlite3_open_v2 usually hands back a handle even when it fails, so the message is read from it
  // before it is closed.
  if (code != SQLITE_OK) {
    const std::string message = Describe(db_, code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(code, message);
  }
  // Errors then carry extended codes (for example SQLITE_BUSY_SNAPSHOT rather than plain
  // SQLITE_BUSY).
  sqlite3_extended_result_codes(db_, 1);
  // A locked database is retried for up to busyTimeoutMs before SQLITE_BUSY is answered.
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::Fail(int code) const { throw SqliteError(code, Describe(db_, code)); }

void SqliteDatabase::Execute(const std::string& sql) {
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(code);
}

std::string SqliteDatabase::QueryText(const std::string& sql) {
  SqliteStatement statement(*this, sql);
  SqliteQuery query(statement);
  return query.Step() ? query.Utf8(0) : std::string();
}

std::int64_t SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDatabase::changes() const { return sqlite3_changes(db_); }

SqliteStatement::SqliteStatement(SqliteDatabase& db, const std::string& sql) : db_(db) {
  // The length counts the terminating zero, which lets SQLite skip a copy; PERSISTENT marks the
  // statement as one that will be reused.
  const int code = sqlite3_prepare_v3(db.handle(), sql.c_str(), ToInt(sql.size() + 1), SQLITE_PREPARE_PERSISTENT,
                                      &statement_, nullptr);
  if (code != SQLITE_OK) db.Fail(code);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteQuery::SqliteQuery(SqliteStatement& statement) : statement_(statement) {}

// Leaves the prepared statement ready for the next SqliteQuery, as when RetryWhileBusy builds a
// fresh query over the same ATTACH statement on each try.
SqliteQuery::~SqliteQuery() {
  sqlite3_reset(statement_.statement_);
  sqlite3_clear_bindings(statement_.statement_);
}

SqliteQuery& SqliteQuery::Bind(int index, std::int64_t number) {
  const int code = sqlite3_bind_int64(statement_.statement_, index, number);
  if (code != SQLITE_OK) statement_.db_.Fail(code);
  return *this;
}

SqliteQuery& SqliteQuery::Bind(int index, std::u16string_view text) {
  // A null pointer would bind SQL NULL; an empty name is a real, empty name.
  const char16_t* data = text.empty() ? u"" : text.data();
  // The length is in bytes: u"abc" binds 6. SQLITE_TRANSIENT makes SQLite copy the text, so the
  // view need not outlive the call.
  const int code = sqlite3_bind_text64(statement_.statement_, index, reinterpret_cast<const char*>(data),
                                       text.size() * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16LE);
  if (code != SQLITE_OK) statement_.db_.Fail(code);
  return *this;
}

SqliteQuery& SqliteQuery::Bind(int index, std::span<const std::byte> bytes) {
  static constexpr std::byte kNothing{};
  const void* data = bytes.empty() ? &kNothing : bytes.data();
  const int code = sqlite3_bind_blob64(statement_.statement_, index, data, bytes.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) statement_.db_.Fail(code);
  return *this;
}

SqliteQuery& SqliteQuery::BindUtf8(int index, std::string_view text) {
  const char* data = text.empty() ? "" : text.data();
  const int code = sqlite3_bind_text64(statement_.statement_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) statement_.db_.Fail(code);
  return *this;
}

// True for each row and false at the end; any other code is thrown.
bool SqliteQuery::Step() {
  const int code = sqlite3_step(statement_.statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  statement_.db_.Fail(code);
}

void SqliteQuery::Run() {
  while (Step()) {
  }
}

std::int64_t SqliteQuery::Integer(int column) const { return sqlite3_column_int64(statement_.statement_, column); }

std::u16string SqliteQuery::Text(int column) const {
  // The UTF-16 text is fetched before its byte count, so the count describes that form: 6 bytes
  // give 3 characters.
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_.statement_, column));
  const int bytes = sqlite3_column_bytes16(statement_.statement_, column);
  if (text == nullptr) return {};
  return std::u16string(text, static_cast<std::size_t>(bytes) / sizeof(char16_t));
}

std::string SqliteQuery::Utf8(int column) const {
  const auto* text = sqlite3_column_text(statement_.statement_, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::vector<std::byte> SqliteQuery::Blob(int column) const {
  const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(statement_.statement_, column));
  // Same order as Text: the blob is read first, then its size.
  const int bytes = sqlite3_column_bytes(statement_.statement_, column);
  if (data == nullptr) return {};
  return std::vector<std::byte>(data, data + bytes);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Mode mode) : db_(db) {
  // BEGIN IMMEDIATE takes the write lock at the start, so a writer waits for another writer here,
  // under the busy time-out. A plain BEGIN defers locking until the first statement.
  db_.Execute(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

// This undoes any uncommitted work, for example when Run's work throws.
SqliteTransaction::~SqliteTransaction() {
  // A rollback can only fail when there is nothing left to roll back.
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  db_.Execute("COMMIT");
  // open_ is cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
  // destructor.
  open_ = false;
}

}  // namespace platform
