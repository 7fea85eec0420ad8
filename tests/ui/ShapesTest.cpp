/*
 * Paints shapes with a Canvas context and checks the exact pixels, either as Picture strings or as
 * colour counts and ink bounds. The cases cover half-open fills, pen widths and styles, line end
 * points, the current position, XOR-style focus frames and inversion, pixel access under a clip,
 * and pattern blits. Each case builds a new canvas, so nothing carries over from one case to the
 * next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::Canvas;
using gdi_testing::kBlack;
using gdi_testing::kBlue;
using gdi_testing::kRed;
using gdi_testing::kWhite;

// Half-open: {1, 1, 4, 3} paints columns 1 to 3 of rows 1 and 2.
TEST(GdiFillRect, FillsLeftAndTopEdgesButNotRightAndBottom) {
  Canvas canvas(6, 5);
  EXPECT_TRUE(canvas.dc().FillRect({1, 1, 4, 3}, GetStockBrush(BLACK_BRUSH)));
  EXPECT_EQ(canvas.Picture(),
            "......\n"
            ".###..\n"
            ".###..\n"
            "......\n"
            "......\n");
}

TEST(GdiFillRect, BrushKindsAndOddRectangles) {
  struct Case {
    const char* name;
    RECT rect;
    HBRUSH brush;
    int expectedPainted;
  };
  // {4, 4, 1, 1} is not reordered and paints nothing, and {-2, -2, 2, 2} is clipped to the 2 x 2
  // corner inside the bitmap.
  const Case cases[] = {
      {"solid brush", {0, 0, 4, 4}, CreateSolidBrush(kRed), 16},
      {"null brush leaves pixels", {0, 0, 4, 4}, GetStockBrush(NULL_BRUSH), 0},
      {"inverted rectangle is empty", {4, 4, 1, 1}, CreateSolidBrush(kRed), 0},
      {"partly outside the bitmap", {-2, -2, 2, 2}, CreateSolidBrush(kRed), 4},
  };
  for (const Case& c : cases) {
    Canvas canvas(8, 8);
    canvas.dc().FillRect(c.rect, c.brush);
    EXPECT_EQ(canvas.Count(kRed), c.expectedPainted) << c.name;
  }
}

TEST(GdiFillRect, MissingBrushFails) {
  Canvas canvas(4, 4);
  // A missing brush makes the call fail, and the canvas stays all white.
  EXPECT_FALSE(canvas.dc().FillRect({0, 0, 4, 4}, nullptr));
  EXPECT_EQ(canvas.Count(kWhite), 16);
}

TEST(GdiRectangle, OnePixelPenOutlinesTheOutermostPixelsAndBrushFillsInside) {
  Canvas canvas(7, 6);
  canvas.dc().SelectObject(GetStockBrush(NULL_BRUSH));
  // With the default one-pixel black pen and no brush, the outline covers columns 1 to 5 and rows
  // 1 to 4; the right and bottom edges are excluded.
  canvas.dc().Rectangle(1, 1, 6, 5);
  EXPECT_EQ(canvas.Picture(),
            ".......\n"
            ".#####.\n"
            ".#...#.\n"
            ".#...#.\n"
            ".#####.\n"
            ".......\n");

  canvas.dc().SelectObject(CreateSolidBrush(kRed));
  canvas.dc().Rectangle(1, 1, 6, 5);
  // The brush fills only inside the outline, columns 2 to 4 and rows 2 to 3, which is 3 x 2
  // pixels; the outline stays black.
  EXPECT_EQ(canvas.Count(kRed), 3 * 2);
  EXPECT_EQ(canvas.At(2, 2), kRed);
  EXPECT_EQ(canvas.At(1, 1), kBlack);
}

TEST(GdiRectangle, ThreePixelPenIsCentredOnTheOutline) {
  Canvas canvas(12, 12);
  canvas.dc().SelectObject(CreatePen(PS_SOLID, 3, kBlack));
  canvas.dc().SelectObject(CreateSolidBrush(kRed));
  canvas.dc().Rectangle(2, 2, 10, 10);
  // Outline pixels run from 2 to 9; the pen reaches one pixel beyond on each side.
  EXPECT_EQ(canvas.InkBounds(), (RECT{1, 1, 11, 11}));
  // The bands along the top, bottom, left and right are all black, and the 4 x 4 middle is the red
  // fill.
  EXPECT_EQ(canvas.CountOther({1, 1, 11, 4}, kBlack), 0);
  EXPECT_EQ(canvas.CountOther({1, 8, 11, 11}, kBlack), 0);
  EXPECT_EQ(canvas.CountOther({1, 4, 4, 8}, kBlack), 0);
  EXPECT_EQ(canvas.CountOther({8, 4, 11, 8}, kBlack), 0);
  EXPECT_EQ(canvas.CountOther({4, 4, 8, 8}, kRed), 0);
  EXPECT_EQ(canvas.Count(kRed), 16);
}

TEST(GdiRectangle, InsideFramePenStaysWithinTheRectangle) {
  Canvas canvas(12, 12);
  canvas.dc().SelectObject(CreatePen(PS_INSIDEFRAME, 3, kBlack));
  canvas.dc().SelectObject(GetStockBrush(NULL_BRUSH));
  canvas.dc().Rectangle(2, 2, 10, 10);
  EXPECT_EQ(canvas.InkBounds(), (RECT{2, 2, 10, 10}));
  // The 3-pixel ring covers 2 to 4 and 7 to 9 on each axis, leaving only the 2 x 2 hole at 5 to 6
  // white, so 64 - 4 black.
  EXPECT_EQ(canvas.Count(kBlack), 64 - 4);
}

TEST(GdiRectangle, NullPenFillsOneRowAndColumnLess) {
  Canvas canvas(8, 8);
  canvas.dc().SelectObject(GetStockPen(NULL_PEN));
  canvas.dc().SelectObject(CreateSolidBrush(kRed));
  canvas.dc().Rectangle(1, 1, 6, 5);
  // Without a pen, the fill covers columns 1 to 4 and rows 1 to 3, one less than the 5 x 4
  // outlined shape.
  EXPECT_EQ(canvas.InkBounds(), (RECT{1, 1, 5, 4}));
  EXPECT_EQ(canvas.Count(kRed), 4 * 3);
}

TEST(GdiRectangle, PenWiderThanTheRectangleFillsItWithThePen) {
  Canvas canvas(10, 10);
  canvas.dc().SelectObject(CreatePen(PS_SOLID, 5, kBlue));
  canvas.dc().Rectangle(4, 4, 6, 6);
  // The outline pixels are 4 and 5, and a 5-wide pen reaches 2 beyond them, covering 2 to 7: 6 x 6
  // = 36.
  EXPECT_EQ(canvas.InkBounds(), (RECT{2, 2, 8, 8}));
  EXPECT_EQ(canvas.Count(kBlue), 36);
}

TEST(GdiLines, ExcludeTheEndPointInEveryDirection) {
  struct Case {
    POINT from;
    POINT to;
    const char* picture;
  };
  // Each line stops short of its end point, whichever way it runs; right to left from 4 draws 4,
  // 3, 2.
  const Case cases[] = {
      {{1, 1}, {4, 1}, ".....\n.###.\n.....\n.....\n.....\n"},
      {{4, 1}, {1, 1}, ".....\n..###\n.....\n.....\n.....\n"},
      {{1, 1}, {1, 4}, ".....\n.#...\n.#...\n.#...\n.....\n"},
      {{0, 0}, {4, 4}, "#....\n.#...\n..#..\n...#.\n.....\n"},
      {{4, 0}, {0, 4}, "....#\n...#.\n..#..\n.#...\n.....\n"},
  };
  for (const Case& c : cases) {
    Canvas canvas(5, 5);
    canvas.dc().MoveToEx(c.from.x, c.from.y, nullptr);
    canvas.dc().LineTo(c.to.x, c.to.y);
    EXPECT_EQ(canvas.Picture(), c.picture) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
}

TEST(GdiLines, ShallowLineHasOnePixelPerColumnNearTheIdealLine) {
  Canvas canvas(10, 5);
  canvas.dc().MoveToEx(0, 0, nullptr);
  canvas.dc().LineTo(8, 4);
  for (int x = 0; x < 10; ++x) {
    int inked = 0;
    for (int y = 0; y < 5; ++y) {
      if (canvas.At(x, y) != kBlack) continue;
      ++inked;
      // The ideal y is x / 2, so |2y - x| <= 1 keeps each pixel within half a pixel of it.
      EXPECT_LE(std::abs(2 * y - x), 1) << x << "," << y;
    }
    // Column 8 holds the excluded end point, and column 9 lies beyond it.
    EXPECT_EQ(inked, x < 8 ? 1 : 0) << "column " << x;
  }
}

TEST(GdiLines, CurrentPositionFollowsAndWidePensThicken) {
  Canvas canvas(12, 8);
  POINT previous{-1, -1};
  canvas.dc().SelectObject(CreatePen(PS_SOLID, 3, kBlack));
  canvas.dc().MoveToEx(2, 3, &previous);
  // A new context starts at (0, 0), and MoveToEx reports the position it replaces.
  EXPECT_EQ(previous, (POINT{0, 0}));
  canvas.dc().LineTo(9, 3);
  canvas.dc().MoveToEx(0, 0, &previous);
  EXPECT_EQ(previous, (POINT{9, 3}));
  // Points 2..8 each stamp a 3 x 3 square.
  EXPECT_EQ(canvas.InkBounds(), (RECT{1, 2, 10, 5}));
  // The squares overlap into columns 1 to 9 of rows 2 to 4: 9 x 3 = 27.
  EXPECT_EQ(canvas.Count(kBlack), 27);
}

TEST(GdiLines, NullPenDrawsNothingButMoves) {
  Canvas canvas(6, 6);
  canvas.dc().SelectObject(GetStockPen(NULL_PEN));
  canvas.dc().LineTo(5, 5);
  POINT position;
  canvas.dc().MoveToEx(0, 0, &position);
  // The null pen paints nothing, but LineTo still moves the position to (5, 5).
  EXPECT_EQ(position, (POINT{5, 5}));
  EXPECT_EQ(canvas.Count(kWhite), 36);
}

TEST(GdiPolyline, JoinsPointsAndLeavesTheCurrentPosition) {
  Canvas canvas(5, 5);
  const POINT points[] = {{0, 0}, {3, 0}, {3, 3}};
  canvas.dc().MoveToEx(1, 1, nullptr);
  // Drawing starts at the first point rather than the current position, so (1, 1) stays white.
  EXPECT_TRUE(canvas.dc().Polyline(points));
  EXPECT_EQ(canvas.Picture(),
            "####.\n"
            "...#.\n"
            "...#.\n"
            ".....\n"
            ".....\n");
  POINT position;
  canvas.dc().MoveToEx(0, 0, &position);
  // Unlike LineTo, Polyline leaves the current position where it was.
  EXPECT_EQ(position, (POINT{1, 1}));
}

TEST(GdiDrawFocusRect, InvertsEveryOtherFramePixelAndTwiceRestores) {
  Canvas canvas(9, 7);
  // The frame lines at x 1 and 7 and at y 1 and 5 miss this square, so every dot lands on white
  // and turns black.
  canvas.dc().FillSolidRect({2, 2, 5, 5}, kRed);
  const std::string original = canvas.Picture(kRed);
  const RECT frame{1, 1, 8, 6};
  canvas.dc().DrawFocusRect(frame);
  // Dots only on the frame, where (x + y) is even, each frame pixel touched once.
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const bool onFrame = PtInRect(frame, {x, y}) && (x == 1 || x == 7 || y == 1 || y == 5);
      const bool dotted = onFrame && (x + y) % 2 == 0;
      const COLORREF expected = dotted ? kBlack : (PtInRect({2, 2, 5, 5}, {x, y}) ? kRed : kWhite);
      EXPECT_EQ(canvas.At(x, y), expected) << x << "," << y;
    }
  }
  canvas.dc().DrawFocusRect(frame);
  // Picture(kRed) maps red to '#', so a black dot left behind would show as '?'.
  EXPECT_EQ(canvas.Picture(kRed), original);
}

TEST(GdiFrameAndInvert, FrameRectIsOnePixelAndInvertRectFlipsBits) {
  Canvas canvas(5, 4);
  canvas.dc().FrameRect({0, 0, 5, 4}, GetStockBrush(BLACK_BRUSH));
  EXPECT_EQ(canvas.Picture(),
            "#####\n"
            "#...#\n"
            "#...#\n"
            "#####\n");
  // Rows 0 and 1 flip: black turns white and white turns black.
  canvas.dc().InvertRect({0, 0, 5, 2});
  EXPECT_EQ(canvas.Picture(),
            ".....\n"
            ".###.\n"
            "#...#\n"
            "#####\n");
  canvas.dc().FillSolidRect({0, 0, 1, 1}, RGB(0x12, 0x34, 0x56));
  canvas.dc().InvertRect({0, 0, 1, 1});
  // Each channel becomes 255 minus itself: 0x12 becomes 0xED, 0x34 becomes 0xCB, 0x56 becomes
  // 0xA9.
  EXPECT_EQ(canvas.At(0, 0), RGB(0xED, 0xCB, 0xA9));
}

TEST(GdiPixels, SetAndGetHonourTheClip) {
  Canvas canvas(4, 4);
  // SetPixel answers the colour it set; a point outside the bitmap gives CLR_INVALID.
  EXPECT_EQ(canvas.dc().SetPixel(1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc().GetPixel(1, 2), RGB(1, 2, 3));
  EXPECT_EQ(canvas.At(1, 2), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc().GetPixel(4, 0), CLR_INVALID);
  EXPECT_EQ(canvas.dc().SetPixel(-1, 0, kBlack), CLR_INVALID);
  canvas.dc().IntersectClipRect(0, 0, 1, 1);
  EXPECT_EQ(canvas.dc().GetPixel(1, 2), CLR_INVALID);
  EXPECT_EQ(canvas.dc().SetPixel(1, 2, kBlack), CLR_INVALID);
  // Under the clip both calls refuse (1, 2), and the bitmap still holds the earlier colour.
  EXPECT_EQ(canvas.At(1, 2), RGB(1, 2, 3));
}

TEST(GdiPatBlt, UsesTheBrushAndRefusesSourceOperations) {
  Canvas canvas(4, 4);
  canvas.dc().SelectObject(CreateSolidBrush(kBlue));
  EXPECT_TRUE(canvas.dc().PatBlt(0, 0, 2, 2, PATCOPY));
  EXPECT_EQ(canvas.Count(kBlue), 4);
  EXPECT_TRUE(canvas.dc().PatBlt(0, 0, 4, 1, PATINVERT));
  // PATINVERT XORs the brush into the pixels: blue over blue gives black, and blue over white
  // gives yellow.
  EXPECT_EQ(canvas.At(0, 0), kBlack);
  EXPECT_EQ(canvas.At(3, 0), RGB(255, 255, 0));
  // SRCCOPY needs a source, which PatBlt has none of, so it is refused.
  EXPECT_FALSE(canvas.dc().PatBlt(0, 0, 4, 4, SRCCOPY));
}

}  // namespace
