// The process-wide screen values and platform kind that the user interface leans on. Every
// key=value reader detects them when it is constructed; on one device each detection gives the
// same answer, so they are settled before the first window exists.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/SystemInfo.h"

inline constexpr int kLayoutPortrait = 1000;
inline constexpr int kLayoutLandscape = 1001;
inline constexpr int kLayoutSquare = 1002;

// Platform kinds.
inline constexpr int kPlatformOtherWindows = 0;
inline constexpr int kPlatformGenericCe = 1;
inline constexpr int kPlatformPalmSizePc = 2;
inline constexpr int kPlatformPocketPc2002 = 3;
inline constexpr int kPlatformPocketPc2003 = 4;
inline constexpr int kPlatformPocketPc2003SecondEdition = 5;
inline constexpr int kPlatformWindowsMobile2005 = 6;

// Reads the screen and the platform and stores the screen scale, the high-resolution flag and
// the platform kind.
void DetectScreenAndPlatform();

// 1 or 2; 1 before the first detection.
int ScreenScale();
// 0 or 1.
int HighResolution();
// 0 to 6; 0 before the first detection.
int PlatformKind();
// kLayoutPortrait, kLayoutLandscape or kLayoutSquare, from the screen as it is now.
int ScreenLayoutClass();

// The rules themselves, for a given screen and system.
int ScreenScaleFor(int screenHeight);
int ScreenLayoutClassFor(int screenWidth, int screenHeight);
// `platformType`: the answer to the platform type query, nothing when it failed; the kind then
// stays `previousKind`.
int PlatformKindFor(const platform::OSVERSIONINFO& version, std::optional<std::u16string_view> platformType,
                    int previousKind);
