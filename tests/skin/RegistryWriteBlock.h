// Fault injection for registry-backed tests: while it lives, every insert, update and delete in
// the device's persistent registry database (HKEY_CURRENT_USER and most of
// HKEY_LOCAL_MACHINE) is refused, as a full or damaged database would refuse it. Reads keep
// working. The registry must have been opened once (it makes the file).
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/Device.h"

namespace testing_support {

class RegistryWriteBlock {
 public:
  explicit RegistryWriteBlock(const platform::Device& device) {
    if (sqlite3_open_v2(device.registryDatabase().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      throw std::runtime_error("cannot open the registry database");
    }
    sqlite3_busy_timeout(db_, 5000);
    for (const std::string& table : Tables()) {
      for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        Execute("CREATE TRIGGER \"block_" + std::string(event) + "_" + table + "\" BEFORE " + event + " ON \"" +
                table + "\" BEGIN SELECT RAISE(ABORT, 'writes blocked by the test'); END;");
        triggers_.push_back("block_" + std::string(event) + "_" + table);
      }
    }
  }
  ~RegistryWriteBlock() {
    for (const std::string& trigger : triggers_) {
      sqlite3_exec(db_, ("DROP TRIGGER IF EXISTS \"" + trigger + "\";").c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db_);
  }
  RegistryWriteBlock(const RegistryWriteBlock&) = delete;
  RegistryWriteBlock& operator=(const RegistryWriteBlock&) = delete;

 private:
  std::vector<std::string> Tables() {
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    if (tables.empty()) throw std::runtime_error("the registry database has no tables");
    return tables;
  }
  void Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "unknown";
      sqlite3_free(error);
      throw std::runtime_error("registry fault injection: " + message);
    }
  }

  sqlite3* db_ = nullptr;
  std::vector<std::string> triggers_;
};

}  // namespace testing_support
