// The message box's geometry without a window: what each type of message shows, where the text
// and the buttons go, and how the box grows from the screen centre and shrinks away again.
// Everything is in pixels for a screen scale s; the box is always 236s wide.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/Geometry.h"

inline constexpr int kMessageBoxWidthUnits = 236;

// Result ids, as the system's message box answers them.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultRetry = 4;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

struct MessageBoxChoice {
  std::u16string_view label;
  int resultId = 0;
};

// The buttons of a type, left to right, by its low 4 bits.
std::vector<MessageBoxChoice> ChoicesFor(std::uint32_t type);
// The icon's number in the icon pack at normal resolution, by the type's bits 4 to 7.
std::uint32_t MessageIconNumberFor(std::uint32_t type);

struct MessageBoxButton {
  platform::RECT rect;
  MessageBoxChoice choice;
};

// Pixels the box grows (or shrinks) by on each side per animation tick; always even.
struct MessageBoxSteps {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const MessageBoxSteps&, const MessageBoxSteps&) = default;
};

struct MessageBoxLayout {
  platform::RECT text;
  bool singleLine = false;
  std::vector<MessageBoxButton> buttons;
  int width = 0;   // 236s
  int height = 0;  // H
  MessageBoxSteps steps;
};

// `wrappedText`: the text measured word-wrapped into 216s; `oneLineWidth`: its width on one
// line. `headerHeight` and `buttonHeight` are the heights of the header and button images.
MessageBoxLayout ComputeMessageBoxLayout(int scale, std::uint32_t type, int headerHeight, int buttonHeight,
                                         platform::SIZE wrappedText, int oneLineWidth);

MessageBoxSteps AnimationStepsFor(int scale, int width, int height);

// The box window's place and size on the screen.
struct BoxPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const BoxPlacement&, const BoxPlacement&) = default;
};

// One tick of the opening animation towards `fullWidth` x `fullHeight`; true once the box has
// reached its full size.
bool GrowBox(BoxPlacement& box, MessageBoxSteps steps, int fullWidth, int fullHeight, int screenWidth);
// One tick of the closing animation; true once nothing of the box is left.
bool ShrinkBox(BoxPlacement& box, MessageBoxSteps steps);
