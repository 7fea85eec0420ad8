// A thin RAII layer over the SQLite C API: a connection, prepared statements, a query in
// progress on one of them, and a transaction. Every failure becomes one SqliteError carrying
// SQLite's result code; nothing here knows about the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The extended result code; code() & 0xFF is the primary one (SQLITE_BUSY, SQLITE_CORRUPT...).
  int code() const { return code_; }
  int primaryCode() const { return code_ & 0xFF; }

 private:
  int code_;
};

// One connection. Not thread-safe by itself: its owner serialises the calls.
class SqliteDatabase {
 public:
  // Opens an existing file read-write; never creates it (the caller creates it with the mode
  // it wants). A locked database is waited for up to busyTimeoutMs before SQLITE_BUSY.
  SqliteDatabase(const std::filesystem::path& file, int busyTimeoutMs);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Runs fixed SQL text (pragmas, schema) that carries no outside data.
  void Execute(const std::string& sql);
  // The first column of the first row of fixed SQL text, as UTF-8 ("" when no row).
  std::string QueryText(const std::string& sql);
  std::int64_t lastInsertId() const;
  int changes() const;

  sqlite3* handle() const { return db_; }
  [[noreturn]] void Fail(int code) const;

 private:
  sqlite3* db_ = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

 private:
  friend class SqliteQuery;
  SqliteDatabase& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// One use of a prepared statement: bind, step, read columns. Resetting on destruction releases
// the statement's read lock and its bindings, so a cached statement is always ready again.
class SqliteQuery {
 public:
  explicit SqliteQuery(SqliteStatement& statement);
  ~SqliteQuery();
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  // Parameters are numbered from 1, as in ?1.
  SqliteQuery& Bind(int index, std::int64_t number);
  // Text is bound as UTF-16LE exactly as given, embedded zeros and lone surrogates included.
  SqliteQuery& Bind(int index, std::u16string_view text);
  SqliteQuery& Bind(int index, std::span<const std::byte> bytes);
  // Host text such as a file name, bound as the UTF-8 bytes it is.
  SqliteQuery& BindUtf8(int index, std::string_view text);

  // True when a row is ready, false when the statement is done.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();

  std::int64_t Integer(int column) const;
  std::u16string Text(int column) const;
  std::string Utf8(int column) const;
  std::vector<std::byte> Blob(int column) const;

 private:
  SqliteStatement& statement_;
};

// BEGIN ... COMMIT, rolled back when left without Commit (an error, an early return).
class SqliteTransaction {
 public:
  // Read: a deferred transaction, one consistent snapshot for all its reads.
  // Write: BEGIN IMMEDIATE, so the write lock is waited for up front; a deferred transaction
  // that upgrades later could be refused at once instead of waiting.
  enum class Mode { Read, Write };

  SqliteTransaction(SqliteDatabase& db, Mode mode);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  void Commit();

 private:
  SqliteDatabase& db_;
  bool open_ = true;
};

}  // namespace platform
