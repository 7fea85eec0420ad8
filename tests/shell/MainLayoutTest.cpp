/*
 * Checks the main window's layout arithmetic against fixed tables. ComputeMainLayout turns a
 * scale, layout class, bar height and image widths into header, title, icon and list rectangles.
 * The column-width helpers split a list rectangle into card, size and used columns.
 * ToolsMenuStateFor turns the selected row into enabled Tools items. Each test walks a case table
 * and compares every field, so a changed formula fails with its case named.
 */
#include "shell/MainLayout.h"

#include <gtest/gtest.h>

#include "skin/ScreenDetection.h"

namespace {

using platform::RECT;

struct LayoutCase {
  int scale, layoutClass, bar, titleWidth, iconWidth;
  MainLayout expected;
};

TEST(MainLayout, RectanglesPerScaleAndLayoutClass) {
  // Widths follow the images: in the first row the title runs from 25 to 105, its 80-pixel width,
  // and the icon from 215 to 239, its 24. In the last row, with bar 0 and no widths, the same left
  // edges give zero-width rectangles whose bottoms lie above their tops. Its list starts at 3
  // instead of 29, still three pixels under the bar.
  const LayoutCase cases[] = {
      {1, kLayoutPortrait, 26, 80, 24, {{0, 0, 240, 26}, {25, 4, 105, 20}, {215, 2, 239, 24}, {1, 29, 239, 267}}},
      {2, kLayoutPortrait, 52, 160, 48, {{0, 0, 480, 52}, {50, 8, 210, 40}, {430, 4, 478, 48}, {3, 58, 477, 534}}},
      {1, kLayoutLandscape, 26, 80, 24, {{0, 0, 320, 26}, {35, 4, 115, 20}, {295, 3, 319, 24}, {1, 29, 319, 187}}},
      {2, kLayoutLandscape, 52, 160, 48, {{0, 0, 640, 52}, {70, 8, 230, 40}, {590, 6, 638, 48}, {4, 59, 636, 374}}},
      {1, kLayoutSquare, 26, 80, 24, {{0, 0, 240, 26}, {25, 4, 105, 20}, {215, 2, 239, 24}, {1, 29, 239, 187}}},
      {2, kLayoutSquare, 52, 160, 48, {{0, 0, 480, 52}, {50, 8, 210, 40}, {430, 4, 478, 48}, {3, 58, 476, 374}}},
      // without images the bar counts as 0 and the layout still holds
      {1, kLayoutPortrait, 0, 0, 0, {{0, 0, 240, 0}, {25, 4, 25, -6}, {215, 2, 215, -2}, {1, 3, 239, 267}}},
  };
  for (const LayoutCase& c : cases) {
    const MainLayout layout = ComputeMainLayout(c.scale, c.layoutClass, c.bar, c.titleWidth, c.iconWidth);
    const auto where = ::testing::Message() << "scale " << c.scale << " class " << c.layoutClass << " bar " << c.bar;
    EXPECT_EQ(layout.header, c.expected.header) << where;
    EXPECT_EQ(layout.title, c.expected.title) << where;
    EXPECT_EQ(layout.icon, c.expected.icon) << where;
    EXPECT_EQ(layout.list, c.expected.list) << where;
  }
}

TEST(MainLayout, ColumnWidthsTruncateAndNarrowTheUsedColumnWhenPlaced) {
  const RECT list{1, 29, 239, 267};  // 238 wide
  const ColumnWidths created = CreationColumnWidths(list, 1);
  // The card column is half the list width and the size column a quarter, truncated: 238 / 4 =
  // 59.5 gives 59. The used column is 58 here and 154 when placed at scale 2, four below the 158
  // quarter.
  EXPECT_EQ(created.card, 119);
  EXPECT_EQ(created.size, 59);
  EXPECT_EQ(created.used, 58);
  const ColumnWidths placed = PlacementColumnWidths({4, 59, 636, 374}, 2);  // 632 wide
  EXPECT_EQ(placed.card, 316);
  EXPECT_EQ(placed.size, 158);
  EXPECT_EQ(placed.used, 154);
}

// An empty table, an empty name or the name "blank" with value 0 gives a default state, while
// "Blank" counts as a card, so that match keeps case. Value 0 enables mount; value 1 with a
// password enables dismount and password change instead.
TEST(ToolsMenuState, CardOperationsNeedARealSelectedCard) {
  struct Case {
    bool tableEmpty;
    std::u16string_view name;
    int rowValue;
    bool password;
    ToolsMenuState expected;
  };
  const Case cases[] = {
      {true, u"", -1, false, {}},
      {false, u"", -1, false, {}},
      {false, u"blank", 0, false, {}},
      {false, u"Work", 0, false, {.cardOperations = true, .changePassword = false, .mount = true, .dismount = false}},
      {false, u"Work", 1, true, {.cardOperations = true, .changePassword = true, .mount = false, .dismount = true}},
      {false, u"Blank", 0, false, {.cardOperations = true, .changePassword = false, .mount = true, .dismount = false}},
  };
  for (const Case& c : cases) {
    const ToolsMenuState state = ToolsMenuStateFor(c.tableEmpty, c.name, c.rowValue, c.password);
    EXPECT_EQ(state.cardOperations, c.expected.cardOperations);
    EXPECT_EQ(state.changePassword, c.expected.changePassword);
    EXPECT_EQ(state.mount, c.expected.mount);
    EXPECT_EQ(state.dismount, c.expected.dismount);
  }
}

}  // namespace
