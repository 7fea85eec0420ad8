/*
 * Checks screen and platform detection from tables of cases. Each screen case goes first through
 * the pure helpers ScreenScaleFor and ScreenLayoutClassFor, then through DetectScreenAndPlatform
 * after platform::SetScreenSize, so the global answers must agree with the pure ones. Platform
 * kinds are checked directly from a version record and a platform-type string. They are checked
 * again end to end through the VELNOR_PLATFORM environment variable. Detection reads process-wide
 * screen and environment state, so each test puts back the 240 x 320 screen or unsets the variable
 * before the next one runs.
 */
#include "skin/ScreenDetection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/window/Screen.h"

namespace {

struct ScreenCase {
  int width;
  int height;
  int scale;
  int layoutClass;
};

class ScreenTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTable, GivesScaleAndLayoutClass) {
  const ScreenCase& screen = GetParam();
  // The scale depends on height alone: a height of 640 or 480 gives 2, while 320 and 240 give 1.
  // The 800 x 480 and 480 x 800 cases show this.
  EXPECT_EQ(ScreenScaleFor(screen.height), screen.scale);
  EXPECT_EQ(ScreenLayoutClassFor(screen.width, screen.height), screen.layoutClass);

  // DetectScreenAndPlatform reads the size set here, and the pure results above are the reference
  // for the global values checked below.
  platform::SetScreenSize({screen.width, screen.height});
  DetectScreenAndPlatform();
  EXPECT_EQ(ScreenScale(), screen.scale);
  // HighResolution is expected to be 1 exactly when the scale is 2, and 0 otherwise.
  EXPECT_EQ(HighResolution(), screen.scale == 2 ? 1 : 0);
  EXPECT_EQ(ScreenLayoutClass(), screen.layoutClass);
  // Puts back the default screen so that later tests which detect see 240 x 320 again.
  platform::SetScreenSize({240, 320});
}

INSTANTIATE_TEST_SUITE_P(EveryDeviceScreen, ScreenTable,
                         ::testing::Values(ScreenCase{240, 320, 1, kLayoutPortrait},
                                           ScreenCase{320, 240, 1, kLayoutLandscape},
                                           ScreenCase{240, 240, 1, kLayoutSquare},
                                           ScreenCase{480, 640, 2, kLayoutPortrait},
                                           ScreenCase{640, 480, 2, kLayoutLandscape},
                                           ScreenCase{480, 480, 2, kLayoutSquare},
                                           // Not a device screen: portrait, and the scale by height alone.
                                           ScreenCase{800, 480, 2, kLayoutPortrait},
                                           ScreenCase{480, 800, 1, kLayoutPortrait}));

struct KindCase {
  std::uint32_t platformId;
  std::uint32_t major;
  std::uint32_t minor;
  const char16_t* type;  // null: the platform type query fails
  int kind;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, FollowsVersionAndPlatformType) {
  const KindCase& c = GetParam();
  platform::OSVERSIONINFO version;
  version.dwPlatformId = c.platformId;
  version.dwMajorVersion = c.major;
  version.dwMinorVersion = c.minor;
  const std::optional<std::u16string_view> type =
      c.type != nullptr ? std::optional<std::u16string_view>(c.type) : std::nullopt;
  // The last argument is 4, and the final table case expects 4 back when the type is null, so a
  // failed query returns this argument.
  EXPECT_EQ(PlatformKindFor(version, type, 4), c.kind);
}

constexpr std::uint32_t kCe = platform::VER_PLATFORM_WIN32_CE;

// Reading the cases: NT gives 0 whatever the type, and Smartphone gives 1. Lowercase pocketpc also
// gives 1, so the PocketPC match depends on case. Palm PC2 gives 2. For PocketPC, versions 3.x and
// 6.0 give 3, exactly 4.20 gives 4, 4.0 and 4.21 give 5, and 5.x gives 6.
INSTANTIATE_TEST_SUITE_P(EveryKind, KindTable,
                         ::testing::Values(KindCase{platform::VER_PLATFORM_WIN32_NT, 5, 1, u"PocketPC", 0},
                                           KindCase{kCe, 4, 20, u"Smartphone", 1},
                                           KindCase{kCe, 4, 20, u"pocketpc", 1},
                                           KindCase{kCe, 3, 0, u"Palm PC2", 2},
                                           KindCase{kCe, 3, 0, u"PocketPC", 3},
                                           KindCase{kCe, 6, 0, u"PocketPC", 3},
                                           KindCase{kCe, 4, 20, u"PocketPC", 4},
                                           KindCase{kCe, 4, 21, u"PocketPC", 5},
                                           KindCase{kCe, 4, 0, u"PocketPC", 5},
                                           KindCase{kCe, 5, 1, u"PocketPC", 6},
                                           KindCase{kCe, 5, 2, u"PocketPC", 6},
                                           // A failed type query keeps the kind it had.
                                           KindCase{kCe, 5, 1, nullptr, 4}));

// The host's own answers, as VELNOR_PLATFORM sets them, reach the detection.
struct SettingCase {
  const char* setting;  // null: unset
  int kind;
};

class PlatformSetting : public ::testing::TestWithParam<SettingCase> {
 protected:
  // Unsets the variable after every case so it cannot reach later tests in the same process.
  void TearDown() override { ::unsetenv("VELNOR_PLATFORM"); }
};

TEST_P(PlatformSetting, DecidesTheDetectedKind) {
  const SettingCase& c = GetParam();
  if (c.setting != nullptr) {
    ::setenv("VELNOR_PLATFORM", c.setting, 1);
  } else {
    ::unsetenv("VELNOR_PLATFORM");
  }
  DetectScreenAndPlatform();
  // With the variable unset the kind is 6. Settings that do not parse, such as "nonsense" or
  // "PocketPC 5.x", also give 6.
  EXPECT_EQ(PlatformKind(), c.kind);
}

INSTANTIATE_TEST_SUITE_P(Settings, PlatformSetting,
                         ::testing::Values(SettingCase{nullptr, 6}, SettingCase{"PocketPC 4.21", 5},
                                           SettingCase{"PocketPC 4.20", 4}, SettingCase{"PocketPC 3.0", 3},
                                           SettingCase{"Palm PC2 3.0", 2}, SettingCase{"Smartphone 5.1", 1},
                                           SettingCase{"desktop", 0}, SettingCase{"nonsense", 6},
                                           SettingCase{"PocketPC 5.x", 6}));

TEST(PlatformSetting, AVersionWithoutTypeKeepsTheKindItHad) {
  ::setenv("VELNOR_PLATFORM", "PocketPC 4.20", 1);
  DetectScreenAndPlatform();
  ::setenv("VELNOR_PLATFORM", "5.1", 1);
  // This setting has a version but no type, so detection keeps the kind that the previous call set
  // from "PocketPC 4.20".
  DetectScreenAndPlatform();
  ::unsetenv("VELNOR_PLATFORM");
  EXPECT_EQ(PlatformKind(), kPlatformPocketPc2003);
}

// The size argument counts bytes. "PocketPC" is 8 UTF-16 units, so 16 bytes leave no room for the
// terminator and the call fails, while 18 bytes succeed. An action other than SPI_GETPLATFORMTYPE
// is refused.
TEST(SystemInfo, PlatformTypeNeedsRoomForItsTerminator) {
  char16_t small[8] = {};
  EXPECT_FALSE(platform::SystemParametersInfoW(platform::SPI_GETPLATFORMTYPE, 16, small, 0));
  char16_t exact[9] = {};
  ASSERT_TRUE(platform::SystemParametersInfoW(platform::SPI_GETPLATFORMTYPE, 18, exact, 0));
  EXPECT_EQ(std::u16string(exact), u"PocketPC");
  EXPECT_FALSE(platform::SystemParametersInfoW(42, sizeof exact, exact, 0));
}

}  // namespace
