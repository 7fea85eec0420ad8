/*
 * Message box geometry worked out without a window. The type's bits choose the buttons and the
 * icon, and ComputeMessageBoxLayout places the text and buttons from measured sizes. GrowBox and
 * ShrinkBox then move the opening and closing animation on by one tick per call.
 */
#include "skin/SkinMessageBoxLayout.h"

using platform::RECT;

std::vector<MessageBoxChoice> ChoicesFor(std::uint32_t type) {
  // Low 4 bits of 1, 4 or 5 give two buttons; any other value, 0 included, gives OK alone.
  switch (type & 0x0F) {
    case 1:
      return {{u"OK", kResultOk}, {u"Cancel", kResultCancel}};
    case 4:
      return {{u"Yes", kResultYes}, {u"No", kResultNo}};
    case 5:
      return {{u"Retry", kResultRetry}, {u"Cancel", kResultCancel}};
    default:
      return {{u"OK", kResultOk}};
  }
}

std::uint32_t MessageIconNumberFor(std::uint32_t type) {
  // Values of bits 4 to 7 other than 0x10, 0x30 and 0x40 all get icon 0.
  switch (type & 0xF0) {
    case 0x40:
      return 2;  // information
    case 0x30:
      return 4;  // warning
    case 0x10:
      return 6;  // error
    default:
      return 0;  // question
  }
}

MessageBoxLayout ComputeMessageBoxLayout(int scale, std::uint32_t type, int headerHeight, int buttonHeight,
                                         platform::SIZE wrappedText, int oneLineWidth) {
  const int s = scale;
  MessageBoxLayout layout;
  layout.width = kMessageBoxWidthUnits * s;
  const int textLeft = (layout.width - wrappedText.cx) / 2;
  const int textTop = headerHeight + 10 * s;
  layout.text = RECT{textLeft, textTop, textLeft + wrappedText.cx, textTop + wrappedText.cy};
  // Equal widths mean wrapping did not shorten the line, so the text is drawn centred as a single
  // line.
  layout.singleLine = oneLineWidth == wrappedText.cx;

  const int rowTop = layout.text.bottom + 5 * s;
  const int buttonWidth = 77 * s;
  const std::vector<MessageBoxChoice> choices = ChoicesFor(type);
  // A single button at 159s/2 is centred: with s = 1 it spans 79 to 156 in a box 236 wide. Two
  // buttons span 38 to 198, leaving 38 on either side and a gap of 6 between them.
  int left = choices.size() == 1 ? 159 * s / 2 : (82 * s - 6 * s) / 2;
  for (const MessageBoxChoice& choice : choices) {
    layout.buttons.push_back({RECT{left, rowTop, left + buttonWidth, rowTop + buttonHeight}, choice});
    left += buttonWidth + 6 * s;
  }
  // Example with s = 1, a header 30 high, buttons 25 high and text 16 high: the text runs from 40
  // to 56, the buttons start at 61, and the height is 96.
  layout.height = rowTop + buttonHeight + 10 * s;
  layout.steps = AnimationStepsFor(s, layout.width, layout.height);
  return layout;
}

MessageBoxSteps AnimationStepsFor(int scale, int width, int height) {
  const int base = 4 * scale;
  MessageBoxSteps steps{base, base};
  // The longer side gets the larger step, so both sides reach full size in about the same number
  // of ticks. Width 236 and height 96 with s = 1 give x = 944 / 96 = 9, raised to 10, and y = 4.
  if (width < height) steps.y = base * height / width;
  if (width > height) steps.x = base * width / height;
  // Even steps keep the box's two halves equal while it grows from the centre.
  if (steps.x % 2 != 0) ++steps.x;
  if (steps.y % 2 != 0) ++steps.y;
  return steps;
}

bool GrowBox(BoxPlacement& box, MessageBoxSteps steps, int fullWidth, int fullHeight, int screenWidth) {
  box.width += 2 * steps.x;
  if (box.width <= fullWidth) {
    box.x -= steps.x;
  } else {
    // Centred again here too: the last step is cut short, and the height may end exactly.
    box.width = fullWidth;
    box.x = (screenWidth - fullWidth) / 2;
  }
  box.height += 2 * steps.y;
  if (box.height <= fullHeight) {
    box.y -= steps.y;
  } else {
    box.height = fullHeight;
    box.x = (screenWidth - fullWidth) / 2;
    box.width = fullWidth;
  }
  // Both sides must be at full size. With an x step of 10 the width grows 0, 20, ... 220, and the
  // next value, 240, is cut back to 236.
  return box.width == fullWidth && box.height == fullHeight;
}

bool ShrinkBox(BoxPlacement& box, MessageBoxSteps steps) {
  // Moving by 2 steps while losing 4 keeps the box centred and shrinks it twice as fast as it
  // grew. For example, 236 wide with a step of 10 reaches -4 after 6 ticks.
  box.x += 2 * steps.x;
  box.width -= 4 * steps.x;
  box.y += 2 * steps.y;
  box.height -= 4 * steps.y;
  return box.width <= 0 || box.height <= 0;
}
