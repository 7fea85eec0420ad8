/*
 * Tests Region as a set of pixels stored as rectangles: combining two overlapping squares in every
 * mode, cutting child windows out of a window and putting them back, and handling empty, reversed
 * and offset rectangles. Area and Disjoint read the rectangles a region keeps. Area is only a true
 * pixel count because Disjoint confirms that no two pieces overlap.
 */
#include "platform/ui/gdi/Region.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

int Area(const Region& region) {
  int area = 0;
  for (const RECT& rect : region.rects()) area += RectWidth(rect) * RectHeight(rect);
  return area;
}

// Pieces never overlap, whatever the operations did.
bool Disjoint(const Region& region) {
  const auto& rects = region.rects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      RECT common;
      // A shared pixel would make Area count it twice.
      if (IntersectRect(common, rects[i], rects[j])) return false;
    }
  }
  return true;
}

TEST(GdiRegion, CombinesAsSetsOfPixels) {
  const Region a = CreateRectRgn(0, 0, 10, 10);
  const Region b = CreateRectRgn(5, 5, 15, 15);
  struct Case {
    int mode;
    int area;
    int kind;
    POINT inside;
    POINT outside;
  };
  // a and b overlap in 5 x 5 = 25 pixels, so OR gives 100 + 100 - 25 = 175, DIFF gives 100 - 25 =
  // 75, XOR gives 175 - 25 = 150, and COPY keeps a's 100.
  const Case cases[] = {
      {RGN_AND, 25, SIMPLEREGION, {7, 7}, {2, 2}},
      {RGN_OR, 175, COMPLEXREGION, {12, 12}, {12, 2}},
      {RGN_DIFF, 75, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_XOR, 150, COMPLEXREGION, {12, 12}, {7, 7}},
      {RGN_COPY, 100, SIMPLEREGION, {7, 7}, {12, 12}},
  };
  for (const Case& c : cases) {
    Region result;
    EXPECT_EQ(CombineRgn(result, a, b, c.mode), c.kind) << c.mode;
    EXPECT_EQ(Area(result), c.area) << c.mode;
    EXPECT_TRUE(Disjoint(result)) << c.mode;
    EXPECT_TRUE(PtInRegion(result, c.inside.x, c.inside.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(result, c.outside.x, c.outside.y)) << c.mode;
  }
  Region unchanged = a;
  // An unknown mode must report RGN_ERROR and leave the destination as it was.
  EXPECT_EQ(CombineRgn(unchanged, a, b, 99), RGN_ERROR);
  EXPECT_EQ(unchanged, a);
}

TEST(GdiRegion, WindowWithTwoChildrenCutOut) {
  Region visible = CreateRectRgn(0, 0, 100, 50);
  visible.Subtract(RECT{10, 10, 30, 20});
  visible.Subtract(RECT{20, 15, 60, 40});
  EXPECT_EQ(visible.Kind(), COMPLEXREGION);
  EXPECT_TRUE(Disjoint(visible));
  // The cuts are 20 x 10 = 200 and 40 x 25 = 1000, and they share {20, 15, 30, 20}, 10 x 5 = 50,
  // which is removed only once.
  EXPECT_EQ(Area(visible), 5000 - 200 - 1000 + 50);
  EXPECT_FALSE(visible.Contains({25, 17}));
  EXPECT_TRUE(visible.Contains({5, 5}));
  RECT box;
  EXPECT_EQ(GetRgnBox(visible, &box), COMPLEXREGION);
  // Both cuts lie inside the window, so the bounding box stays whole while the kind turns complex.
  EXPECT_EQ(box, (RECT{0, 0, 100, 50}));

  // Putting the children back gives the plain rectangle again, however it is cut.
  visible.Union(RECT{10, 10, 30, 20});
  visible.Union(RECT{20, 15, 60, 40});
  EXPECT_TRUE(Disjoint(visible));
  EXPECT_EQ(visible, CreateRectRgn(0, 0, 100, 50));
}

TEST(GdiRegion, EmptyAndOffset) {
  // A zero-width rectangle gives an empty region.
  Region empty = CreateRectRgn(5, 5, 5, 9);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Kind(), NULLREGION);
  Region region = CreateRectRgn(8, 8, 2, 2);  // edges in either order
  EXPECT_EQ(region.Bounds(), (RECT{2, 2, 8, 8}));
  // Offsetting by (10, -2) moves {2, 2, 8, 8} to {12, 0, 18, 6}.
  EXPECT_EQ(OffsetRgn(region, 10, -2), SIMPLEREGION);
  EXPECT_EQ(region.Bounds(), (RECT{12, 0, 18, 6}));
  EXPECT_FALSE(region == empty);
  region.Intersect(RECT{0, 0, 1, 1});
  // The intersection with a disjoint rectangle is empty, and two empty regions compare equal
  // however they were built.
  EXPECT_EQ(region, empty);
}

}  // namespace
