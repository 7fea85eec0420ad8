/*
 * Implements the settings store over the given registry: each call opens or creates its key as a
 * local, does one query or set, and is done with the key when it returns. The overloads without a
 * root key use HKEY_CURRENT_USER and rootPath_, and every failure goes through Fail, which records
 * a fixed text and answers false.
 */
#include "skin/RegSettings.h"

#include <array>
#include <cstddef>
#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"

using platform::ERROR_MORE_DATA;
using platform::ERROR_SUCCESS;
using platform::RegistryKey;
using platform::RootKey;

CRegSettings::CRegSettings(platform::Registry& registry) : registry_(registry) {}

void CRegSettings::SetRootPath(std::u16string_view path) { rootPath_ = path; }

bool CRegSettings::Fail(std::u16string_view text) {
  lastError_ = text;
  return false;
}

bool CRegSettings::WriteString(std::u16string_view text, std::u16string_view valueName) {
  return WriteString(RootKey::CurrentUser, rootPath_, text, valueName);
}

bool CRegSettings::WriteString(RootKey root, std::u16string_view keyPath, std::u16string_view text,
                               std::u16string_view valueName) {
  RegistryKey key;
  if (registry_.CreateKey(root, keyPath, key) != ERROR_SUCCESS) return Fail(kCreateFail);
  if (key.SetString(valueName, text) != ERROR_SUCCESS) return Fail(kWriteFail);
  return true;
}

bool CRegSettings::ReadString(std::u16string& text, std::u16string_view valueName) {
  return ReadString(RootKey::CurrentUser, rootPath_, text, valueName);
}

bool CRegSettings::ReadString(RootKey root, std::u16string_view keyPath, std::u16string& text,
                              std::u16string_view valueName) {
  RegistryKey key;
  if (registry_.OpenKey(root, keyPath, key) != ERROR_SUCCESS) return Fail(kOpenFail);

  // A first query with room for the terminator alone: it succeeds only for an empty value and
  // otherwise tells the size to allocate.
  std::array<std::byte, 2> small{};
  std::uint32_t size = small.size();
  std::uint32_t result = key.QueryValue(valueName, nullptr, small.data(), &size);
  if (result == ERROR_SUCCESS) {
    text.clear();
    return true;
  }
  // Any failure other than a too-small buffer, such as a missing value, ends the read here.
  if (result != ERROR_MORE_DATA) return Fail(kReadStringFail);

  // An odd byte count is rounded down to whole UTF-16 units: 11 bytes give 5 units.
  size &= ~std::uint32_t{1};
  std::vector<char16_t> units(size / 2);
  result = key.QueryValue(valueName, nullptr, reinterpret_cast<std::byte*>(units.data()), &size);
  // This also fails if the value grew between the two queries, since the buffer is then too small.
  if (result != ERROR_SUCCESS) return Fail(kReadStringFail);

  // size now holds the bytes returned; the text stops at the first terminator within them, and a
  // value without one is read in full.
  const std::size_t read = size / 2;
  std::size_t length = 0;
  while (length < read && units[length] != u'\0') ++length;
  text.assign(units.data(), length);
  return true;
}

bool CRegSettings::WriteDword(std::uint32_t number, std::u16string_view valueName) {
  return WriteDword(RootKey::CurrentUser, rootPath_, number, valueName);
}

bool CRegSettings::WriteDword(RootKey root, std::u16string_view keyPath, std::uint32_t number,
                              std::u16string_view valueName) {
  RegistryKey key;
  if (registry_.CreateKey(root, keyPath, key) != ERROR_SUCCESS) return Fail(kCreateFail);
  if (key.SetDword(valueName, number) != ERROR_SUCCESS) return Fail(kWriteDwordFail);
  return true;
}

// Unlike the other operations this one has no overload with a root key; it reads only below
// rootPath_.
bool CRegSettings::ReadDword(std::uint32_t& number, std::u16string_view valueName) {
  RegistryKey key;
  if (registry_.OpenKey(RootKey::CurrentUser, rootPath_, key) != ERROR_SUCCESS) return Fail(kOpenFail);
  std::array<std::byte, 4> bytes{};
  std::uint32_t size = bytes.size();
  // A shorter value would leave part of the number undefined; it counts as unreadable.
  if (key.QueryValue(valueName, nullptr, bytes.data(), &size) != ERROR_SUCCESS || size != bytes.size()) {
    return Fail(kReadDwordFail);
  }
  // REG_DWORD is stored little-endian.
  number = platform::Load32(bytes, 0);
  return true;
}

CRegSettings& ThisRegSettings() {
  // A function-local static, made on the first call, which Main makes early; C++ constructs it
  // once even if two threads call first together.
  static CRegSettings settings(platform::ThisRegistry());
  return settings;
}
