// What the host answers when a program asks which system and platform it runs on: the version
// (the GetVersionExW role) and the platform type string (SystemParametersInfoW with
// SPI_GETPLATFORMTYPE).
//
// By default the host presents itself as a Pocket PC of Windows Mobile 2005: platform type
// "PocketPC", Windows CE version 5.1. VELNOR_PLATFORM changes that, for trying the program as
// another device would see it:
//   VELNOR_PLATFORM="<platform type> <major>.<minor>"   e.g. "PocketPC 4.20", "Palm PC2 3.0"
//   VELNOR_PLATFORM="<major>.<minor>"                    Windows CE that gives no platform type
//   VELNOR_PLATFORM="desktop"                            a Windows that is not Windows CE
// A value that fits none of these is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_CE = 3;

inline constexpr std::uint32_t SPI_GETPLATFORMTYPE = 257;

struct OSVERSIONINFO {
  std::uint32_t dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
};

// The system as presented: platform id, version and, for Windows CE, the platform type (none:
// the type query fails).
struct PlatformIdentity {
  std::uint32_t platformId = VER_PLATFORM_WIN32_CE;
  std::uint32_t majorVersion = 5;
  std::uint32_t minorVersion = 1;
  std::optional<std::u16string> platformType = u"PocketPC";
};

// The identity a VELNOR_PLATFORM value asks for; nothing when the value does not fit.
std::optional<PlatformIdentity> ParsePlatformSetting(std::string_view setting);
// VELNOR_PLATFORM's identity when it fits, else the Windows Mobile 2005 Pocket PC.
PlatformIdentity ConfiguredPlatform();

// Always succeeds here.
bool GetVersionExW(OSVERSIONINFO* info);

// Only SPI_GETPLATFORMTYPE is answered: the platform type, zero-terminated, into `buffer` of
// `bufferBytes` bytes. False for any other action, a buffer too small, or a system that gives
// no platform type.
bool SystemParametersInfoW(std::uint32_t action, std::uint32_t bufferBytes, void* buffer, std::uint32_t flags);

}  // namespace platform
