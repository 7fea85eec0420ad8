// The device's registry on SQLite. HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are kept apart in
// the device's registry.db; HKEY_LOCAL_MACHINE\Drivers is volatile and lives in a database in
// the device's runtime folder (tmpfs, 0700, secure delete), so a card key handed to the driver
// never reaches the disk. Names compare without regard to case; subkeys and values enumerate in
// creation order. Every call is one transaction, safe while other processes use the registry.
//
// Calls answer Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...)
// because the product's logic is written against them. A database held by another process is
// waited for (up to 10 s), never reported as missing. A database fault during a call is
// written to the debug output with the file's name and answers ERROR_BADDB (corrupt),
// ERROR_TIMEOUT (still locked after the wait), or ERROR_CANTREAD / ERROR_CANTWRITE.
//
// Thread-safe: threads of one process may share one Registry, and call an open key's const
// methods at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Device.h"

namespace platform {

enum class RootKey { CurrentUser, LocalMachine };

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// A registry database that cannot be opened or is corrupt. The message names the file;
// nothing is recreated over it.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegistryKey;
struct KeyLocation;

class Registry {
 public:
  // Opens (creating when absent) the persistent and the volatile database of the device.
  // Throws RegistryError when a database is unreadable or corrupt.
  explicit Registry(const Device& device);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // RegOpenKeyExW: the key must exist. Leading and trailing backslashes are ignored; an empty
  // path opens the root itself.
  std::uint32_t OpenKey(RootKey root, std::u16string_view path, RegistryKey& out);
  // RegCreateKeyExW: opens the key, creating it and any missing parents.
  std::uint32_t CreateKey(RootKey root, std::u16string_view path, RegistryKey& out, bool* created = nullptr);
  // RegDeleteKeyW: deletes the key with all its subkeys and values. An empty path (a root)
  // answers ERROR_INVALID_PARAMETER.
  std::uint32_t DeleteKey(RootKey root, std::u16string_view path);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An open key: a handle that closes itself; it must not outlive its Registry. Once its key is
// deleted, by this or another process, every call on it answers ERROR_KEY_DELETED, even after a
// key of the same path is made again. A closed (or never opened) key answers
// ERROR_INVALID_HANDLE. The `out` key of a failed open or create is left closed.
class RegistryKey {
 public:
  RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  bool isOpen() const;
  void Close();

  std::uint32_t OpenSubkey(std::u16string_view path, RegistryKey& out) const;
  std::uint32_t CreateSubkey(std::u16string_view path, RegistryKey& out, bool* created = nullptr) const;
  std::uint32_t DeleteSubkey(std::u16string_view path) const;

  // RegSetValueExW: the bytes are stored as given, with their type. Replacing a value keeps its
  // place in the enumeration order.
  std::uint32_t SetValue(std::u16string_view name, std::uint32_t type, std::span<const std::byte> data) const;
  // REG_SZ with its terminating zero: (length + 1) x 2 bytes.
  std::uint32_t SetString(std::u16string_view name, std::u16string_view text) const;
  std::uint32_t SetDword(std::u16string_view name, std::uint32_t number) const;

  // RegQueryValueExW. `size` holds the buffer's capacity in bytes on entry and the value's size
  // on return. With no buffer: ERROR_SUCCESS and the size. With a buffer too small:
  // ERROR_MORE_DATA, the needed size, and the buffer unchanged. `type` may be null; it is
  // filled whenever the value exists. A buffer without a size is ERROR_INVALID_PARAMETER.
  std::uint32_t QueryValue(std::u16string_view name, std::uint32_t* type, std::byte* data, std::uint32_t* size) const;
  // Conveniences over QueryValue: a REG_SZ (or REG_EXPAND_SZ) up to its first zero, and a
  // 4-byte REG_DWORD. A value of another type or size answers ERROR_INVALID_DATATYPE.
  std::uint32_t QueryString(std::u16string_view name, std::u16string& out) const;
  std::uint32_t QueryDword(std::u16string_view name, std::uint32_t& out) const;

  std::uint32_t DeleteValue(std::u16string_view name) const;

  // RegEnumKeyExW / RegEnumValueW by index in creation order; ERROR_NO_MORE_ITEMS past the end.
  std::uint32_t EnumSubkey(std::uint32_t index, std::u16string& name) const;
  std::uint32_t EnumValue(std::uint32_t index, std::u16string& name, std::uint32_t* type,
                          std::vector<std::byte>* data) const;
  // RegQueryInfoKeyW: counts of subkeys and values; either pointer may be null.
  std::uint32_t QueryInfo(std::uint32_t* subkeys, std::uint32_t* values) const;

 private:
  friend class Registry;
  struct State;
  // Holds `location` when `result` is ERROR_SUCCESS, closes otherwise.
  void Attach(std::uint32_t result, Registry::Impl* registry, const KeyLocation& location);
  std::unique_ptr<State> state_;
};

// The process-wide registry of ThisDevice(), opened on first use.
Registry& ThisRegistry();

// The volatile database that holds HKEY_LOCAL_MACHINE\Drivers, in the device's runtime folder.
std::filesystem::path VolatileRegistryDatabase(const Device& device);

}  // namespace platform
