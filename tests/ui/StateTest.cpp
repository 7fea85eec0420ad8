/*
 * Tests the state a DeviceContext keeps and how that state steers painting. The cases cover what
 * SelectObject answers and refuses, the lifetime of selected bitmaps, SaveDC and RestoreDC levels,
 * the viewport origin, clipping set in logical versus context coordinates, and contexts that paint
 * into an outside Surface through an origin and a visible region. Most cases paint into a Canvas
 * and then read its bitmap, which ignores the context's state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::Canvas;
using gdi_testing::kBlack;
using gdi_testing::kBlue;
using gdi_testing::kRed;
using gdi_testing::kWhite;

TEST(GdiSelectObject, AnswersThePreviousObjectOfEachKind) {
  Canvas canvas(4, 4);
  DeviceContext& dc = canvas.dc();
  const HPEN pen = CreatePen(PS_SOLID, 2, kRed);
  // A new context starts with the stock black pen, white brush, system font and its own bitmap,
  // and each SelectObject answers the previous object of the same kind.
  const HPEN defaultPen = dc.SelectObject(pen);
  EXPECT_EQ(defaultPen, GetStockPen(BLACK_PEN));
  EXPECT_EQ(dc.SelectObject(defaultPen), pen);

  const HBRUSH brush = CreateSolidBrush(kBlue);
  EXPECT_EQ(dc.SelectObject(brush), GetStockBrush(WHITE_BRUSH));
  EXPECT_EQ(dc.GetCurrentBrush(), brush);

  const HFONT font = gdi_testing::MakeFont(u"Tahoma", -12);
  // Asserted, because selecting a null font would be refused and the later checks would be
  // meaningless.
  ASSERT_TRUE(font);
  EXPECT_EQ(dc.SelectObject(font), GetStockFont(SYSTEM_FONT));
  EXPECT_EQ(dc.GetCurrentFont(), font);

  const HBITMAP other = CreateCompatibleBitmap(nullptr, 2, 2);
  EXPECT_EQ(dc.SelectObject(other), canvas.bitmap());
  // Selecting the canvas bitmap back keeps the canvas drawing into the bitmap it reads.
  EXPECT_EQ(dc.SelectObject(canvas.bitmap()), other);
}

TEST(GdiSelectObject, MissingObjectsAreRefusedAndChangeNothing) {
  Canvas canvas(4, 4);
  DeviceContext& dc = canvas.dc();
  // Null handles are refused with nullptr and leave the selection unchanged, as the two checks
  // that follow confirm.
  EXPECT_EQ(dc.SelectObject(HPEN()), nullptr);
  EXPECT_EQ(dc.SelectObject(HBRUSH()), nullptr);
  EXPECT_EQ(dc.SelectObject(HFONT()), nullptr);
  EXPECT_EQ(dc.SelectObject(HBITMAP()), nullptr);
  EXPECT_EQ(dc.GetCurrentPen(), GetStockPen(BLACK_PEN));
  EXPECT_EQ(dc.GetCurrentBitmap(), canvas.bitmap());
  EXPECT_EQ(CreatePen(42, 1, kBlack), nullptr);
  // A stock id of the wrong kind gives nullptr rather than some other object.
  EXPECT_EQ(GetStockBrush(NULL_PEN), nullptr);
  EXPECT_EQ(GetStockPen(WHITE_BRUSH), nullptr);
}

TEST(GdiSelectObject, NewMemoryContextStartsWithATinyBitmapOfItsOwn) {
  auto dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  BITMAP info;
  ASSERT_TRUE(GetObject(dc->GetCurrentBitmap(), &info));
  // Even before any selection, a memory context already has a 1 x 1 bitmap.
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmHeight, 1);
  auto other = CreateCompatibleDC(dc.get());
  EXPECT_NE(other->GetCurrentBitmap(), dc->GetCurrentBitmap());
  EXPECT_TRUE(DeleteDC(other));
  // DeleteDC empties the owning pointer it is given, so a second call on it fails.
  EXPECT_FALSE(other);
  EXPECT_FALSE(DeleteDC(other));
}

TEST(GdiSelectObject, SelectedBitmapOutlivesItsCreatorsHandle) {
  auto dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc.get(), 3, 3);
  const HBITMAP initial = dc->SelectObject(bitmap);
  // A weak_ptr built from the handle shows that the handle shares ownership of the Bitmap.
  std::weak_ptr<Bitmap> watch = bitmap;
  EXPECT_TRUE(DeleteObject(bitmap));
  // The context's selection still owns the bitmap after the creator's handle is deleted, so
  // painting keeps working.
  EXPECT_FALSE(watch.expired());
  dc->FillSolidRect({0, 0, 3, 3}, kRed);
  EXPECT_EQ(dc->GetPixel(2, 2), kRed);
  dc->SelectObject(initial);
  // Selecting the kept initial bitmap drops the last owner, and the bitmap goes away.
  EXPECT_TRUE(watch.expired());
}

TEST(GdiSaveDC, RestoresEveryPartOfTheState) {
  Canvas canvas(10, 10);
  DeviceContext& dc = canvas.dc();
  const int level = dc.SaveDC();
  EXPECT_EQ(level, 1);
  dc.SelectObject(CreatePen(PS_SOLID, 3, kRed));
  dc.SelectObject(CreateSolidBrush(kBlue));
  dc.SetTextColor(kRed);
  dc.SetBkColor(kBlue);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
  dc.SetStretchBltMode(HALFTONE);
  dc.SetViewportOrgEx(3, 4, nullptr);
  dc.IntersectClipRect(0, 0, 2, 2);
  dc.MoveToEx(7, 7, nullptr);
  // Every setting changed above, including the clip and current position, returns to its value at
  // the save.
  EXPECT_TRUE(dc.RestoreDC(level));

  EXPECT_EQ(dc.GetCurrentPen(), GetStockPen(BLACK_PEN));
  EXPECT_EQ(dc.GetCurrentBrush(), GetStockBrush(WHITE_BRUSH));
  EXPECT_EQ(dc.GetTextColor(), kBlack);
  EXPECT_EQ(dc.GetBkColor(), kWhite);
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
  EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);
  POINT origin;
  dc.GetViewportOrgEx(&origin);
  EXPECT_EQ(origin, (POINT{0, 0}));
  RECT box;
  EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
  // The clip is gone again, so the box is the whole 10 x 10 bitmap.
  EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
  POINT position;
  dc.MoveToEx(0, 0, &position);
  EXPECT_EQ(position, (POINT{0, 0}));
}

TEST(GdiSaveDC, LevelsNestAndBadLevelsFail) {
  Canvas canvas(4, 4);
  DeviceContext& dc = canvas.dc();
  EXPECT_FALSE(dc.RestoreDC(-1));
  std::vector<COLORREF> colors{RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)};
  for (COLORREF color : colors) {
    dc.SetTextColor(color);
    // Each save stores the text colour current at that moment, so levels 1 to 3 hold colours 1, 2
    // and 3.
    dc.SaveDC();
  }
  dc.SetTextColor(RGB(9, 0, 0));
  EXPECT_FALSE(dc.RestoreDC(0));
  EXPECT_FALSE(dc.RestoreDC(4));
  // Only three levels exist, so 0, 4 and -4 all fail and change nothing.
  EXPECT_FALSE(dc.RestoreDC(-4));
  EXPECT_TRUE(dc.RestoreDC(-1));  // the last save
  EXPECT_EQ(dc.GetTextColor(), RGB(3, 0, 0));
  // The restore drops level 2 as well, leaving no saved levels.
  EXPECT_TRUE(dc.RestoreDC(1));  // drops level 2 too
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 0, 0));
  EXPECT_FALSE(dc.RestoreDC(1));
  // With the stack empty, the next save is level 1 again.
  EXPECT_EQ(dc.SaveDC(), 1);
}

TEST(GdiViewport, MovesLogicalCoordinates) {
  Canvas canvas(8, 8);
  DeviceContext& dc = canvas.dc();
  POINT previous{-1, -1};
  dc.SetViewportOrgEx(5, 4, &previous);
  EXPECT_EQ(previous, (POINT{0, 0}));
  dc.FillSolidRect({0, 0, 2, 2}, kRed);
  // Logical {0, 0, 2, 2} plus origin (5, 4) lands on context pixels {5, 4, 7, 6}.
  EXPECT_EQ(canvas.InkBounds(), (RECT{5, 4, 7, 6}));
  dc.OffsetViewportOrgEx(-5, -4, &previous);
  EXPECT_EQ(previous, (POINT{5, 4}));
  // Back at origin (0, 0), logical (5, 4) is the same pixel that was painted.
  EXPECT_EQ(dc.GetPixel(5, 4), kRed);
}

TEST(GdiClip, IntersectExcludeAndRemove) {
  Canvas canvas(10, 10);
  DeviceContext& dc = canvas.dc();
  EXPECT_EQ(dc.IntersectClipRect(2, 2, 8, 8), SIMPLEREGION);
  // Excluding a hole from a rectangle makes the clip complex.
  EXPECT_EQ(dc.ExcludeClipRect(4, 4, 6, 6), COMPLEXREGION);
  dc.FillSolidRect({0, 0, 10, 10}, kRed);
  EXPECT_EQ(canvas.InkBounds(), (RECT{2, 2, 8, 8}));
  // The 6 x 6 clip minus the 2 x 2 hole leaves 32 red pixels.
  EXPECT_EQ(canvas.Count(kRed), 36 - 4);
  EXPECT_EQ(canvas.At(4, 4), kWhite);
  RECT box;
  dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{2, 2, 8, 8}));

  // Intersecting with a disjoint rectangle leaves nothing to paint into.
  EXPECT_EQ(dc.IntersectClipRect(20, 20, 30, 30), NULLREGION);
  dc.FillSolidRect({0, 0, 10, 10}, kBlue);
  EXPECT_EQ(canvas.Count(kBlue), 0);

  // A null region removes the clip entirely, so the next fill reaches all 100 pixels.
  EXPECT_EQ(dc.SelectClipRgn(nullptr), SIMPLEREGION);
  dc.FillSolidRect({0, 0, 10, 10}, kBlue);
  EXPECT_EQ(canvas.Count(kBlue), 100);
}

TEST(GdiClip, RectanglesAreLogicalButTheRegionStaysPut) {
  Canvas canvas(10, 10);
  DeviceContext& dc = canvas.dc();
  dc.SetViewportOrgEx(4, 4, nullptr);
  dc.IntersectClipRect(0, 0, 2, 2);  // context pixels 4..5
  // The clip was stored in context pixels, so moving the origin afterwards does not move it.
  dc.SetViewportOrgEx(0, 0, nullptr);
  dc.FillSolidRect({0, 0, 10, 10}, kRed);
  EXPECT_EQ(canvas.InkBounds(), (RECT{4, 4, 6, 6}));
  RECT box;
  dc.SetViewportOrgEx(1, 1, nullptr);
  dc.GetClipBox(&box);
  // GetClipBox answers in logical coordinates: context {4, 4, 6, 6} minus origin (1, 1) gives {3,
  // 3, 5, 5}.
  EXPECT_EQ(box, (RECT{3, 3, 5, 5}));

  const Region region = CreateRectRgn(0, 0, 1, 10);
  dc.SelectClipRgn(&region);  // context coordinates: the viewport does not move it
  // The region replaces the earlier clip rather than intersecting it; the fill maps to context {0,
  // 0, 10, 10}, so column 0 gets 10 pixels.
  dc.FillSolidRect({-1, -1, 9, 9}, kBlue);
  EXPECT_EQ(canvas.Count(kBlue), 10);
  EXPECT_EQ(canvas.At(0, 9), kBlue);
}

TEST(GdiSurfaceContext, DrawsFromItsOriginWithinItsVisibleRegion) {
  // A 12 x 8 top-down backing store; the context stands for a window at (2, 1) of 8 x 6 whose
  // child covers its (3, 2, 6, 4).
  std::vector<std::uint8_t> pixels(12 * 3 * 8, 0xFF);
  // Twelve pixels in 36 bytes means 3 bytes per pixel, and the 0xFF fill reads as white.
  const Surface surface(pixels.data(), 12, 8, 36, Surface::Rows::TopDown);
  Region visible = CreateRectRgn(0, 0, 8, 6);
  visible.Subtract(RECT{3, 2, 6, 4});
  auto dc = DeviceContext::CreateForSurface(surface, {2, 1}, visible);
  EXPECT_FALSE(dc->IsMemory());
  // Only memory contexts take bitmaps, so the selection is refused.
  EXPECT_EQ(dc->SelectObject(CreateCompatibleBitmap(nullptr, 2, 2)), nullptr);

  dc->FillSolidRect({-5, -5, 50, 50}, kBlack);
  int black = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inWindow = x >= 2 && x < 10 && y >= 1 && y < 7;
      // The child at window {3, 2, 6, 4} sits at surface columns 5 to 7 and rows 3 to 4 once the
      // window's (2, 1) origin is added.
      const bool inChild = x >= 5 && x < 8 && y >= 3 && y < 5;
      const COLORREF expected = inWindow && !inChild ? kBlack : kWhite;
      EXPECT_EQ(surface.GetPixel(x, y), expected) << x << "," << y;
      black += surface.GetPixel(x, y) == kBlack ? 1 : 0;
    }
  }
  // The window's 8 x 6 = 48 pixels minus the child's 3 x 2 = 6.
  EXPECT_EQ(black, 48 - 6);
  EXPECT_EQ(dc->GetPixel(0, 0), kBlack);
  // Window point (4, 3) falls inside the child, which lies outside the visible region.
  EXPECT_EQ(dc->GetPixel(4, 3), CLR_INVALID);
  RECT box;
  EXPECT_EQ(dc->GetClipBox(&box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 8, 6}));
}

TEST(GdiSurfaceContext, VisibleRegionBeyondTheSurfaceIsCut) {
  std::vector<std::uint8_t> pixels(4 * 4 * 3, 0);
  const Surface surface(pixels.data(), 4, 4, 12, Surface::Rows::BottomUp);
  // The visible region reaches beyond the 4 x 4 surface, so only surface pixels 2 to 3 on each
  // axis remain.
  auto dc = DeviceContext::CreateForSurface(surface, {2, 2}, CreateRectRgn(0, 0, 10, 10));
  dc->FillSolidRect({0, 0, 10, 10}, kWhite);
  // The zero-filled surface reads as black, and (1, 1) is outside the window.
  EXPECT_EQ(surface.GetPixel(1, 1), kBlack);
  EXPECT_EQ(surface.GetPixel(3, 3), kWhite);
  RECT box;
  dc->GetClipBox(&box);
  EXPECT_EQ(box, (RECT{0, 0, 2, 2}));
}

}  // namespace
