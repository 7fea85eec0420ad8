/*
 * Reads the driver's settings under HKEY_LOCAL_MACHINE and turns every registry exception into an
 * error code or an empty result, so callers only test return values. The device key takes two
 * opens: the active key, then the path its "Key" value names. The device readers repeat both opens
 * on every call, so a changed value is seen on the next read. Strings come back cut at their first
 * zero character, with the raw buffer and the cut-off tail wiped.
 */
#include "driver/DriverRegistry.h"

#include <cstring>
#include <vector>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/core/Wipe.h"

namespace cryptdisk {

using platform::RegistryKey;
using platform::RootKey;

std::uint32_t OpenDriverKey(RegistryKey& key) {
  try {
    // The opened or created key is handed back through `key`; the return value is the registry's
    // own status code.
    return platform::ThisRegistry().CreateKey(RootKey::LocalMachine, kDriverKeyPath, key);
  } catch (const platform::RegistryError&) {
    return platform::ERROR_CANTOPEN;
  }
}

std::optional<RegistryKey> OpenDeviceKey(std::u16string_view activeKeyPath) {
  if (activeKeyPath.empty()) return std::nullopt;
  try {
    platform::Registry& registry = platform::ThisRegistry();
    RegistryKey activeKey;
    if (registry.OpenKey(RootKey::LocalMachine, activeKeyPath, activeKey) != platform::ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The path is read with the default 512-byte limit; a longer one counts as missing.
    const std::optional<std::u16string> devicePath = ReadString(activeKey, u"Key");
    RegistryKey deviceKey;
    if (!devicePath ||
        registry.OpenKey(RootKey::LocalMachine, *devicePath, deviceKey) != platform::ERROR_SUCCESS) {
      return std::nullopt;
    }
    return deviceKey;
  } catch (const platform::RegistryError&) {
    return std::nullopt;
  }
}

std::optional<std::u16string> ReadString(const RegistryKey& key, std::u16string_view name,
                                         std::uint32_t maxBytes) {
  // A value read may be a card key: the buffer is wiped before it is freed.
  std::vector<std::byte> buffer(maxBytes);
  const platform::WipeOnExit wipeBuffer(buffer);
  // Goes in as the buffer's capacity and is used afterwards as the byte count of the value read.
  std::uint32_t size = maxBytes;
  if (key.QueryValue(name, nullptr, buffer.data(), &size) != platform::ERROR_SUCCESS) return std::nullopt;
  // An odd byte count loses its last byte: 7 bytes give 3 characters.
  std::u16string text(size / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), buffer.data(), text.size() * sizeof(char16_t));
  const std::size_t length = platform::BoundedLength(text.data(), text.size());
  // Characters after the first zero are wiped before the resize drops them: for "ab\0cd", length
  // is 2 and the 3 characters from index 2 are cleared.
  platform::WipeMemory(text.data() + length, (text.size() - length) * sizeof(char16_t));
  text.resize(length);
  return text;
}

std::optional<std::uint32_t> ReadNumber(const RegistryKey& key, std::u16string_view name) {
  std::uint32_t number = 0;
  if (key.QueryDword(name, number) != platform::ERROR_SUCCESS) return std::nullopt;
  return number;
}

std::optional<std::u16string> ReadDeviceString(std::u16string_view activeKeyPath, std::u16string_view name,
                                               std::uint32_t maxBytes) {
  const std::optional<RegistryKey> deviceKey = OpenDeviceKey(activeKeyPath);
  if (!deviceKey) return std::nullopt;
  return ReadString(*deviceKey, name, maxBytes);
}

std::optional<std::uint32_t> ReadDeviceNumber(std::u16string_view activeKeyPath, std::u16string_view name) {
  const std::optional<RegistryKey> deviceKey = OpenDeviceKey(activeKeyPath);
  if (!deviceKey) return std::nullopt;
  return ReadNumber(*deviceKey, name);
}

}  // namespace cryptdisk
