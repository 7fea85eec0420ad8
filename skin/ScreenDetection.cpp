/*
 * Works out the screen scale, a high-resolution flag and the platform kind, keeping them in
 * atomics that start at scale 1, not high resolution and kPlatformOtherWindows.
 * DetectScreenAndPlatform refreshes them from the system and runs in every CIniFile constructor;
 * the getters only read what it last stored, while ScreenLayoutClass asks the system on each call.
 * The ...For functions hold the decisions and take the system's answers as arguments.
 */
#include "skin/ScreenDetection.h"

#include <array>
#include <atomic>

#include "platform/core/Text.h"
#include "platform/ui/window/Screen.h"

namespace {

std::atomic<int> gScreenScale{1};
std::atomic<int> gHighResolution{0};
std::atomic<int> gPlatformKind{kPlatformOtherWindows};

// The platform type string's buffer, as the device's shell sizes it.
constexpr std::size_t kPlatformTypeBytes = 260;

std::optional<std::u16string> QueryPlatformType() {
  std::array<char16_t, kPlatformTypeBytes / sizeof(char16_t)> buffer{};
  if (!platform::SystemParametersInfoW(platform::SPI_GETPLATFORMTYPE, kPlatformTypeBytes, buffer.data(), 0)) {
    return std::nullopt;
  }
  return std::u16string(buffer.data(), platform::BoundedLength(buffer.data(), buffer.size()));
}

}  // namespace

// Only these two heights give 2: a height of 480 gives 2, one of 320 gives 1.
int ScreenScaleFor(int screenHeight) { return screenHeight == 480 || screenHeight == 640 ? 2 : 1; }

int ScreenLayoutClassFor(int screenWidth, int screenHeight) {
  if ((screenHeight == 240 && screenWidth == 320) || (screenHeight == 480 && screenWidth == 640)) {
    return kLayoutLandscape;
  }
  if ((screenHeight == 240 && screenWidth == 240) || (screenHeight == 480 && screenWidth == 480)) {
    return kLayoutSquare;
  }
  return kLayoutPortrait;
}

int PlatformKindFor(const platform::OSVERSIONINFO& version, std::optional<std::u16string_view> platformType,
                    int previousKind) {
  if (version.dwPlatformId != platform::VER_PLATFORM_WIN32_CE) return kPlatformOtherWindows;
  // Without a type string the kind from an earlier detection is kept.
  if (!platformType) return previousKind;
  if (*platformType == u"Palm PC2") return kPlatformPalmSizePc;
  if (*platformType != u"PocketPC") return kPlatformGenericCe;
  if (version.dwMajorVersion == 5) return kPlatformWindowsMobile2005;
  // Past the type checks the major version picks the kind, and for major version 4 the minor one
  // does: 20 gives kPlatformPocketPc2003, any other the second edition.
  if (version.dwMajorVersion != 4) return kPlatformPocketPc2002;
  return version.dwMinorVersion == 20 ? kPlatformPocketPc2003 : kPlatformPocketPc2003SecondEdition;
}

void DetectScreenAndPlatform() {
  const int scale = ScreenScaleFor(platform::GetSystemMetrics(platform::SM_CYSCREEN));
  gScreenScale = scale;
  gHighResolution = scale == 2 ? 1 : 0;

  platform::OSVERSIONINFO version;
  // When the version cannot be read, the scale is still updated but the platform kind keeps its
  // last value.
  if (!platform::GetVersionExW(&version)) return;
  const std::optional<std::u16string> type =
      version.dwPlatformId == platform::VER_PLATFORM_WIN32_CE ? QueryPlatformType() : std::nullopt;
  gPlatformKind = PlatformKindFor(version, type ? std::optional<std::u16string_view>(*type) : std::nullopt,
                                  gPlatformKind.load());
}

int ScreenScale() { return gScreenScale.load(); }
int HighResolution() { return gHighResolution.load(); }
int PlatformKind() { return gPlatformKind.load(); }

int ScreenLayoutClass() {
  return ScreenLayoutClassFor(platform::GetSystemMetrics(platform::SM_CXSCREEN),
                              platform::GetSystemMetrics(platform::SM_CYSCREEN));
}
