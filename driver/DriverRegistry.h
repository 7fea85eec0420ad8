// The driver's view of the registry (HKEY_LOCAL_MACHINE): the fixed driver key, read once
// when an instance starts, and the device key found through the instance's active key, whose
// values are read afresh whenever they are needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace cryptdisk {

inline constexpr std::u16string_view kDriverKeyPath = u"Drivers\\Builtin\\QuarnelSD";
// String values longer than this (terminator included) count as unreadable.
inline constexpr std::uint32_t kMaxStringValueBytes = 512;
inline constexpr std::uint32_t kMaxProfileValueBytes = 64;

// Opens the driver key with full access, creating it when missing. A registry that cannot be
// opened at all answers ERROR_CANTOPEN.
std::uint32_t OpenDriverKey(platform::RegistryKey& key);

// The device key: the key named by the active key's "Key" value. Nothing when either key
// cannot be opened or the path is empty.
std::optional<platform::RegistryKey> OpenDeviceKey(std::u16string_view activeKeyPath);

// A string value of at most `maxBytes` bytes, up to its first zero character.
std::optional<std::u16string> ReadString(const platform::RegistryKey& key, std::u16string_view name,
                                         std::uint32_t maxBytes = kMaxStringValueBytes);
std::optional<std::uint32_t> ReadNumber(const platform::RegistryKey& key, std::u16string_view name);

// The same, through the device key of an active key.
std::optional<std::u16string> ReadDeviceString(std::u16string_view activeKeyPath, std::u16string_view name,
                                               std::uint32_t maxBytes = kMaxStringValueBytes);
std::optional<std::uint32_t> ReadDeviceNumber(std::u16string_view activeKeyPath, std::u16string_view name);

}  // namespace cryptdisk
