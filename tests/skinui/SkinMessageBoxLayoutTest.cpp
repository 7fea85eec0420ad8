// The message box's geometry without a window: buttons, icons and results per type, the text
// and button placement at both screen scales, the animation steps, and the growing and
// shrinking of the box.
#include <gtest/gtest.h>

#include <string>

#include "skin/SkinMessageBoxLayout.h"

namespace {

using platform::RECT;
using platform::SIZE;

struct TypeCase {
  std::uint32_t type;
  std::vector<std::u16string> labels;
  std::vector<int> results;
  std::uint32_t icon;
};

TEST(SkinMessageBoxLayout, ButtonsIconAndResultsPerType) {
  const TypeCase cases[] = {
      {0x40, {u"OK"}, {1}, 2},                          // information
      {0x30, {u"OK"}, {1}, 4},                          // warning
      {0x10, {u"OK"}, {1}, 6},                          // error
      {0x20, {u"OK"}, {1}, 0},                          // question
      {0x24, {u"Yes", u"No"}, {6, 7}, 0},               // question, yes / no
      {0x04, {u"Yes", u"No"}, {6, 7}, 0},               // no icon bits
      {0x15, {u"Retry", u"Cancel"}, {4, 2}, 6},         // error, retry / cancel
      {0x15 | 0x40000, {u"Retry", u"Cancel"}, {4, 2}, 6},  // bits above 7 play no part
      {0x31, {u"OK", u"Cancel"}, {1, 2}, 4},
      {0x00, {u"OK"}, {1}, 0},
      {0x06, {u"OK"}, {1}, 0},
      {0x4F, {u"OK"}, {1}, 2},
      {0x50, {u"OK"}, {1}, 0},  // an icon value of no kind
  };
  for (const TypeCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << test.type);
    const std::vector<MessageBoxChoice> choices = ChoicesFor(test.type);
    ASSERT_EQ(choices.size(), test.labels.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
      EXPECT_EQ(choices[i].label, test.labels[i]);
      EXPECT_EQ(choices[i].resultId, test.results[i]);
    }
    EXPECT_EQ(MessageIconNumberFor(test.type), test.icon);
  }
}

struct LayoutCase {
  const char* name;
  int scale;
  std::uint32_t type;
  SIZE wrapped;
  int oneLine;
  RECT text;
  bool singleLine;
  std::vector<RECT> buttons;
  int height;
  MessageBoxSteps steps;
};

TEST(SkinMessageBoxLayout, TextButtonsHeightAndStepsAtBothScales) {
  // The installed skin's header is 36s and its buttons 26s high.
  const LayoutCase cases[] = {
      {"one OK, scale 1", 1, 0x10, {100, 16}, 100, {68, 46, 168, 62}, true, {{79, 67, 156, 93}}, 103, {10, 4}},
      {"one OK, scale 2", 2, 0x10, {200, 32}, 200, {136, 92, 336, 124}, true, {{159, 134, 313, 186}}, 206, {18, 8}},
      {"yes / no, scale 1", 1, 0x24, {60, 16}, 60, {88, 46, 148, 62}, true, {{38, 67, 115, 93}, {121, 67, 198, 93}},
       103, {10, 4}},
      {"yes / no, scale 2", 2, 0x24, {120, 32}, 120, {176, 92, 296, 124}, true,
       {{76, 134, 230, 186}, {242, 134, 396, 186}}, 206, {18, 8}},
      {"wrapped, scale 1", 1, 0x15, {210, 48}, 430, {13, 46, 223, 94}, false, {{38, 99, 115, 125}, {121, 99, 198, 125}},
       135, {6, 4}},
  };
  for (const LayoutCase& test : cases) {
    SCOPED_TRACE(test.name);
    const int s = test.scale;
    const MessageBoxLayout layout = ComputeMessageBoxLayout(s, test.type, 36 * s, 26 * s, test.wrapped, test.oneLine);
    EXPECT_EQ(layout.width, 236 * s);
    EXPECT_EQ(layout.text, test.text);
    EXPECT_EQ(layout.singleLine, test.singleLine);
    ASSERT_EQ(layout.buttons.size(), test.buttons.size());
    for (std::size_t i = 0; i < test.buttons.size(); ++i) EXPECT_EQ(layout.buttons[i].rect, test.buttons[i]);
    EXPECT_EQ(layout.height, test.height);
    EXPECT_EQ(layout.steps, test.steps);
  }
}

TEST(SkinMessageBoxLayout, AnimationStepsFollowTheLongerSideAndAreEven) {
  struct StepCase {
    int scale, width, height;
    MessageBoxSteps expected;
  };
  const StepCase cases[] = {
      {1, 236, 118, {8, 4}},    // 944 / 118 = 8
      {1, 236, 105, {8, 4}},    // 8.99 rounds down to 8
      {1, 236, 100, {10, 4}},   // 9, made even
      {1, 236, 236, {4, 4}},    // square
      {1, 236, 300, {4, 6}},    // taller than wide: 5, made even
      {1, 236, 480, {4, 8}},    // 8
      {2, 472, 210, {18, 8}},   // 17, made even
      {2, 472, 200, {18, 8}},   // 18.88 rounds down to 18
      {2, 472, 600, {8, 10}},   // taller than wide: 10.17 rounds down to 10
  };
  for (const StepCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.scale << ": " << test.width << " x " << test.height);
    EXPECT_EQ(AnimationStepsFor(test.scale, test.width, test.height), test.expected);
  }
}

TEST(SkinMessageBoxLayout, TheBoxGrowsFromTheScreenCentreToItsFullSize) {
  struct GrowCase {
    int scale, screenWidth, screenHeight, height;
  };
  // 104: the width is full a tick before the height ends exactly on its full value.
  for (const GrowCase test : {GrowCase{1, 240, 320, 103}, GrowCase{1, 240, 320, 104}, GrowCase{2, 480, 640, 206},
                              GrowCase{1, 320, 240, 135}, GrowCase{2, 640, 480, 300}}) {
    SCOPED_TRACE(testing::Message() << test.screenWidth << " x " << test.screenHeight);
    const int width = 236 * test.scale;
    const MessageBoxSteps steps = AnimationStepsFor(test.scale, width, test.height);
    BoxPlacement box{test.screenWidth / 2, test.screenHeight / 2, 0, 0};
    int ticks = 0;
    bool complete = false;
    while (!complete && ticks < 1000) {
      complete = GrowBox(box, steps, width, test.height, test.screenWidth);
      ++ticks;
      EXPECT_LE(box.width, width);
      EXPECT_LE(box.height, test.height);
      EXPECT_GT(box.width, 0);
    }
    ASSERT_TRUE(complete);
    EXPECT_EQ(box.width, width);
    EXPECT_EQ(box.height, test.height);
    EXPECT_EQ(box.x, (test.screenWidth - width) / 2);
    // The top stays within one step of the centred place.
    EXPECT_NEAR(box.y, (test.screenHeight - test.height) / 2, steps.y);
    EXPECT_LE(ticks, test.height / steps.y + 2);
  }
}

TEST(SkinMessageBoxLayout, TheBoxShrinksTowardsItsCentreUntilNothingIsLeft) {
  const MessageBoxSteps steps{10, 4};
  BoxPlacement box{2, 108, 236, 103};
  const int centreX = box.x + box.width / 2;
  int ticks = 0;
  bool gone = false;
  while (!gone && ticks < 1000) {
    gone = ShrinkBox(box, steps);
    ++ticks;
    if (!gone) {
      EXPECT_EQ(box.x + box.width / 2, centreX);
    }
  }
  ASSERT_TRUE(gone);
  EXPECT_EQ(ticks, 6);  // 236 - 6 x 40 < 0 first; 103 - 7 x 16 would take longer
  EXPECT_LE(box.width, 0);
}

}  // namespace
