// Painting into window backing stores: erase with the class brush, parents under children,
// clipping of children, and the composed screen.
#include <gtest/gtest.h>

#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;
using testing_support::PumpUntil;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Counts WM_PAINT calls whose PAINTSTRUCT asks the painter to erase, which happens when no class
// brush did the erase.
int gErasesLeftToPainter = 0;

// Windows titled "red" paint themselves red; the others leave the class brush's white.
LRESULT PaintedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (paint.fErase) ++gErasesLeftToPainter;
    // Eight characters hold "red" plus its terminator. Longer titles are cut short but still never
    // equal "red".
    char16_t title[8] = {};
    GetWindowTextW(window, title, 8);
    RECT client;
    GetClientRect(window, &client);
    if (std::u16string(title) == u"red") dc->FillSolidRect(client, kRed);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW painted;
    painted.lpfnWndProc = PaintedProcedure;
    // A white background brush, so windows of this class are erased to white before WM_PAINT.
    painted.hbrBackground = CreateSolidBrush(kWhite);
    painted.lpszClassName = u"Painted";
    RegisterClassW(&painted);
    WNDCLASSW bare;
    bare.lpfnWndProc = PaintedProcedure;
    // No background brush, so the erase is left to the window's own painter.
    bare.lpszClassName = u"Bare";
    RegisterClassW(&bare);
  }
  void TearDown() override {
    for (HWND window : windows_) DestroyWindow(window);
  }
  HWND Make(const char16_t* className, const char16_t* title, DWORD style, int x, int y, int size, HWND parent) {
    HWND window = CreateWindowExW(0, className, title, style | WS_VISIBLE, x, y, size, size, parent, nullptr,
                                  nullptr, nullptr);
    // Only top-level windows are tracked for TearDown; children are made inside a parent that the
    // test keeps.
    if (!parent) windows_.push_back(window);
    return window;
  }
  static void PaintAll() {
    PumpUntil([] {
      MSG message;
      // Waits until no WM_PAINT is pending. PM_NOREMOVE leaves a pending one in place so that it
      // still gets handled.
      return !PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE);
    });
  }
  static COLORREF ScreenPixel(int x, int y) {
    // Composes the whole screen again on every call, so a pixel reflects the windows as they are
    // at that moment. Returns CLR_INVALID if no screen bitmap comes back.
    const HBITMAP screen = ComposeScreen();
    return screen ? screen->surface().GetPixel(x, y) : CLR_INVALID;
  }
  std::vector<HWND> windows_;
};

TEST_F(PaintTest, TheComposedScreenShowsEachWindowWhereItIs) {
  HWND main = Make(u"Painted", u"main", WS_POPUP, 20, 20, 100, nullptr);
  Make(u"Painted", u"red", WS_CHILD, 10, 10, 50, main);
  PaintAll();
  EXPECT_EQ(ScreenPixel(0, 0), kBlack);     // the desktop
  // main covers screen 20 to 119; the red child at (10, 10) in it covers screen 30 to 79.
  EXPECT_EQ(ScreenPixel(25, 25), kWhite);   // main, erased with its brush
  EXPECT_EQ(ScreenPixel(35, 35), kRed);     // the child, on top of it
  EXPECT_EQ(ScreenPixel(79, 79), kRed);
  // One pixel past the child's edge, which is still inside main.
  EXPECT_EQ(ScreenPixel(80, 80), kWhite);
  EXPECT_EQ(ScreenPixel(120, 120), kBlack);

  // A window above covers the one below; hiding it shows the lower one again.
  HWND cover = Make(u"Painted", u"red", WS_POPUP, 0, 0, 30, nullptr);
  PaintAll();
  EXPECT_EQ(ScreenPixel(25, 25), kRed);
  ShowWindow(cover, SW_HIDE);
  // No repaint is needed: composing reads each window's backing store, and the hidden cover is
  // simply left out.
  EXPECT_EQ(ScreenPixel(25, 25), kWhite);
}

TEST_F(PaintTest, WithoutABrushTheEraseIsLeftToThePainter) {
  gErasesLeftToPainter = 0;
  Make(u"Bare", u"bare", WS_POPUP, 0, 0, 10, nullptr);
  PaintAll();
  // The Bare class has no brush, so its first paint carries the erase.
  EXPECT_EQ(gErasesLeftToPainter, 1);
  Make(u"Painted", u"white", WS_POPUP, 0, 0, 10, nullptr);
  PaintAll();
  // The Painted class's brush did the erase, so the count stays at 1.
  EXPECT_EQ(gErasesLeftToPainter, 1);
}

struct ClipCase {
  DWORD parentStyle;
  COLORREF childPixelAfterParentDraws;
};

TEST_F(PaintTest, AParentDrawsOverItsChildrenUnlessItClipsThem) {
  // With WS_CLIPCHILDREN, the parent's blue fill skips the child at 10 to 29, which stays red.
  // Without it, the fill covers the child too.
  for (const ClipCase& each : {ClipCase{WS_CLIPCHILDREN, kRed}, ClipCase{0, kBlue}}) {
    HWND main = Make(u"Painted", u"main", WS_POPUP | each.parentStyle, 0, 0, 100, nullptr);
    Make(u"Painted", u"red", WS_CHILD, 10, 10, 20, main);
    PaintAll();
    HDC dc = GetDC(main);
    dc->FillSolidRect({0, 0, 100, 100}, kBlue);
    ReleaseDC(main, dc);
    EXPECT_EQ(ScreenPixel(15, 15), each.childPixelAfterParentDraws);
    EXPECT_EQ(ScreenPixel(50, 50), kBlue);
    // Destroyed on each pass so that the next case's main is the only window at these points.
    DestroyWindow(main);
  }
}

// The scope owners give their context back once, when they go: it is no longer open after, and
// a window that is gone gives none.
TEST_F(PaintTest, ScopeOwnersGiveTheirContextBackWhenTheyGo) {
  HWND main = Make(u"Painted", u"main", WS_POPUP, 0, 0, 40, nullptr);
  PaintAll();
  HDC taken;
  {
    const WindowDC window(main);
    taken = window.get();
    ASSERT_NE(taken, nullptr);
    taken->FillSolidRect({0, 0, 40, 40}, kBlue);
  }
  // The scope owner already gave the context back, so a second release returns 0.
  EXPECT_EQ(ReleaseDC(main, taken), 0);
  EXPECT_EQ(ScreenPixel(5, 5), kBlue);

  // FALSE asks for no erase; the whole client area becomes the update region.
  InvalidateRect(main, nullptr, FALSE);
  {
    const PaintDC paint(main);
    taken = paint.dc();
    ASSERT_NE(taken, nullptr);
    // The paint area is the whole 40 by 40 client area, because InvalidateRect was given nullptr.
    EXPECT_EQ(paint.paint().rcPaint, (RECT{0, 0, 40, 40}));
    RECT left;
    EXPECT_FALSE(GetUpdateRect(main, &left, FALSE));  // validated as painting began
  }
  EXPECT_EQ(ReleaseDC(main, taken), 0);

  DestroyWindow(main);
  // For a window that has been destroyed, both owners hold null and give nothing back.
  const WindowDC gone(main);
  EXPECT_EQ(gone.get(), nullptr);
  const PaintDC late(main);
  EXPECT_EQ(late.dc(), nullptr);
}

TEST_F(PaintTest, AChildIsClippedToItsParent) {
  HWND main = Make(u"Painted", u"main", WS_POPUP, 0, 0, 50, nullptr);
  HWND child = Make(u"Painted", u"red", WS_CHILD, 40, 40, 30, main);
  PaintAll();
  EXPECT_EQ(ScreenPixel(45, 45), kRed);
  // The child spans 40 to 69, but the parent ends at 49, so the part outside the parent is not
  // drawn.
  EXPECT_EQ(ScreenPixel(55, 55), kBlack);  // outside the parent: not drawn
  (void)child;
}

}  // namespace

namespace {

struct ScreenCase {
  const char* text;
  std::optional<platform::ScreenSize> size;
};

TEST(ScreenSize, OnlyTheDevicesScreensAreAccepted) {
  const ScreenCase cases[] = {
      {"240x320", platform::ScreenSize{240, 320}}, {"480x640", platform::ScreenSize{480, 640}},
      {"320x240", platform::ScreenSize{320, 240}}, {"640x480", platform::ScreenSize{640, 480}},
      {"240x240", platform::ScreenSize{240, 240}}, {"480x480", platform::ScreenSize{480, 480}},
      {"800x600", std::nullopt},                   {"240x320 ", std::nullopt},
      {"", std::nullopt},                          {"240X320", std::nullopt},
  };
  // Only the six listed sizes are accepted, in both orientations and squares. The text must match
  // exactly: a trailing space, an uppercase X or an empty string give nullopt.
  for (const ScreenCase& each : cases) EXPECT_EQ(platform::ParseScreenSize(each.text), each.size) << each.text;
}

}  // namespace
