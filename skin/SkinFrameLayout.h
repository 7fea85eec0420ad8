// Where the shared frame of the skinned windows puts its header, title and icon, and which
// header images it takes, for the screen's scale, layout class and resolution.
#pragma once
#include <cstdint>

#include "platform/ui/gdi/Geometry.h"

struct FrameHeaderLayout {
  platform::RECT header;
  platform::RECT title;
  platform::RECT icon;
};

// Title tops in scale units: the dialogs and the main window differ.
inline constexpr int kDialogTitleTop = 6;
inline constexpr int kMainWindowTitleTop = 4;

// `barHeight`, `titleWidth` and `iconWidth` are 0 for images that are missing.
FrameHeaderLayout ComputeFrameHeader(int screenScale, int layoutClass, int barHeight, int titleWidth, int iconWidth,
                                     int titleTopUnits);

// A window's element of the title strip, at normal and at high resolution.
struct FrameTitleElement {
  std::uint32_t normal = 0;
  std::uint32_t highResolution = 0;
};

// The packs and image numbers of the header images.
struct FrameHeaderSources {
  const char16_t* iconData;
  const char16_t* iconIndex;
  const char16_t* iconMaskData;
  const char16_t* iconMaskIndex;
  std::uint32_t iconNumber;
  std::uint32_t titleNumber;
  std::uint32_t barNumber;
};
inline constexpr const char16_t* kTitleData = u"Img_Nimbrel_Text_Data";
inline constexpr const char16_t* kTitleIndex = u"Img_Nimbrel_Text_Index";
inline constexpr const char16_t* kTitleMaskData = u"Img_Nimbrel_Text_Alpha_Data";
inline constexpr const char16_t* kTitleMaskIndex = u"Img_Nimbrel_Text_Alpha_Index";
inline constexpr const char16_t* kBarData = u"BAR";
inline constexpr const char16_t* kBarIndex = u"BAR_INDEX";

FrameHeaderSources FrameHeaderSourcesFor(int highResolution, int layoutClass, FrameTitleElement title);
