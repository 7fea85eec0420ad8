/*
 * Turns the VELNOR_PLATFORM setting into a PlatformIdentity and answers the two system queries
 * from it. ConfiguredPlatform reads the environment on every call, so GetVersionExW and
 * SystemParametersInfoW see a changed value at once. An unset or unparsable value gives the
 * default identity.
 */
#include "platform/core/SystemInfo.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"

namespace platform {
namespace {

// "<major>.<minor>", both plain decimal numbers.
bool ParseVersion(std::string_view text, std::uint32_t& major, std::uint32_t& minor) {
  const std::size_t dot = text.find('.');
  // Rejects text with no dot, or with nothing before or after the first dot; "4.20" splits into
  // "4" and "20".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return false;
  const std::string_view majorText = text.substr(0, dot);
  const std::string_view minorText = text.substr(dot + 1);
  const auto [majorEnd, majorError] = std::from_chars(majorText.data(), majorText.data() + majorText.size(), major);
  const auto [minorEnd, minorError] = std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor);
  // Both parts must be consumed whole, so "4.2x" fails, and so does "1.2.3", whose minor part
  // stops at the second dot.
  return majorError == std::errc() && majorEnd == majorText.data() + majorText.size() &&
         minorError == std::errc() && minorEnd == minorText.data() + minorText.size();
}

}  // namespace

std::optional<PlatformIdentity> ParsePlatformSetting(std::string_view setting) {
  if (setting == "desktop") {
    return PlatformIdentity{VER_PLATFORM_WIN32_NT, 5, 1, std::nullopt};
  }
  PlatformIdentity identity;
  // The last space splits the setting, so the type may contain spaces: "Palm PC2 3.0" gives type
  // "Palm PC2" and version 3.0, with the platform id left at Windows CE.
  const std::size_t space = setting.rfind(' ');
  const std::string_view version = space == std::string_view::npos ? setting : setting.substr(space + 1);
  if (!ParseVersion(version, identity.majorVersion, identity.minorVersion)) return std::nullopt;
  if (space == std::string_view::npos) {
    identity.platformType.reset();
  } else {
    // The type's bytes are read as Windows-1252, not as UTF-8.
    identity.platformType = AnsiToWide(setting.substr(0, space));
  }
  return identity;
}

PlatformIdentity ConfiguredPlatform() {
  const char* setting = std::getenv("VELNOR_PLATFORM");
  if (setting == nullptr) return {};
  return ParsePlatformSetting(setting).value_or(PlatformIdentity{});
}

bool GetVersionExW(OSVERSIONINFO* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const PlatformIdentity identity = ConfiguredPlatform();
  info->dwMajorVersion = identity.majorVersion;
  info->dwMinorVersion = identity.minorVersion;
  // No build number is ever reported.
  info->dwBuildNumber = 0;
  info->dwPlatformId = identity.platformId;
  return true;
}

bool SystemParametersInfoW(std::uint32_t action, std::uint32_t bufferBytes, void* buffer, std::uint32_t /*flags*/) {
  if (action != SPI_GETPLATFORMTYPE || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const PlatformIdentity identity = ConfiguredPlatform();
  // The desktop identity, or a CE one set up with a bare version, has no type to give.
  if (identity.platformId != VER_PLATFORM_WIN32_CE || !identity.platformType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::u16string& type = *identity.platformType;
  // Counts the terminating zero: "PocketPC" is 8 units, so 18 bytes are needed and copied.
  const std::size_t needed = (type.size() + 1) * sizeof(char16_t);
  if (bufferBytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, type.c_str(), needed);
  return true;
}

}  // namespace platform
