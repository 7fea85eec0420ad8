// The frame shared by the skinned windows: its header layout per screen, and a window with the
// frame painting, rotating and handling the input panel on the headless backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/PngWriter.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/Screen.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinFrame.h"
#include "tests/uiwindow/UiTestSupport.h"

namespace {

using namespace platform;

struct HeaderCase {
  int scale;
  int layoutClass;
  int titleTop;
  FrameHeaderLayout expected;
};

// In the expected rectangles, the icon always ends 5 units from the right edge (235 of 240, 315 of
// 320, 630 of 640). The main window's title starts 2 units higher than a dialog's.
TEST(SkinFrameLayout, HeaderRectanglesPerScaleAndLayoutClass) {
  // Bar 30s high, title 100s wide, icon 20s wide.
  const HeaderCase cases[] = {
      {1, kLayoutPortrait, kDialogTitleTop, {{0, 0, 240, 30}, {25, 6, 125, 24}, {215, 2, 235, 28}}},
      {1, kLayoutSquare, kDialogTitleTop, {{0, 0, 240, 30}, {25, 6, 125, 24}, {215, 2, 235, 28}}},
      {1, kLayoutLandscape, kDialogTitleTop, {{0, 0, 320, 30}, {35, 6, 135, 24}, {295, 3, 315, 28}}},
      {1, kLayoutPortrait, kMainWindowTitleTop, {{0, 0, 240, 30}, {25, 4, 125, 24}, {215, 2, 235, 28}}},
      {2, kLayoutPortrait, kDialogTitleTop, {{0, 0, 480, 60}, {50, 12, 250, 48}, {430, 4, 470, 56}}},
      {2, kLayoutSquare, kDialogTitleTop, {{0, 0, 480, 60}, {50, 12, 250, 48}, {430, 4, 470, 56}}},
      {2, kLayoutLandscape, kDialogTitleTop, {{0, 0, 640, 60}, {70, 12, 270, 48}, {590, 6, 630, 56}}},
      {2, kLayoutLandscape, kMainWindowTitleTop, {{0, 0, 640, 60}, {70, 8, 270, 48}, {590, 6, 630, 56}}},
  };
  for (const HeaderCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << test.scale << " class " << test.layoutClass);
    const FrameHeaderLayout layout =
        ComputeFrameHeader(test.scale, test.layoutClass, 30 * test.scale, 100 * test.scale, 20 * test.scale, test.titleTop);
    EXPECT_EQ(layout.header, test.expected.header);
    EXPECT_EQ(layout.title, test.expected.title);
    EXPECT_EQ(layout.icon, test.expected.icon);
  }
}

TEST(SkinFrameLayout, WithoutImagesTheHeaderIsEmpty) {
  // With no images the header keeps the full screen width but has no height, and the title and
  // icon have no width.
  const FrameHeaderLayout layout = ComputeFrameHeader(1, kLayoutPortrait, 0, 0, 0, kDialogTitleTop);
  EXPECT_EQ(layout.header, (RECT{0, 0, 240, 0}));
  EXPECT_EQ(RectWidth(layout.title), 0);
  EXPECT_EQ(RectWidth(layout.icon), 0);
}

// Resolution 0 selects the 24-pixel icon and the title element's first number. Resolution 1
// selects the 48-pixel icon and the second number. The bar number adds 2 for landscape, and square
// counts as portrait.
TEST(SkinFrameLayout, HeaderImagesPerResolutionAndLayoutClass) {
  const FrameTitleElement title{8, 9};
  const FrameHeaderSources normal = FrameHeaderSourcesFor(0, kLayoutPortrait, title);
  EXPECT_EQ(std::u16string_view(normal.iconData), u"ICON24");
  EXPECT_EQ(std::u16string_view(normal.iconMaskIndex), u"ICON24_ALPHA_INDEX");
  EXPECT_EQ(normal.titleNumber, 8u);
  EXPECT_EQ(normal.barNumber, 0u);
  EXPECT_EQ(FrameHeaderSourcesFor(0, kLayoutLandscape, title).barNumber, 2u);
  EXPECT_EQ(FrameHeaderSourcesFor(0, kLayoutSquare, title).barNumber, 0u);
  const FrameHeaderSources high = FrameHeaderSourcesFor(1, kLayoutPortrait, title);
  EXPECT_EQ(std::u16string_view(high.iconData), u"ICON48");
  EXPECT_EQ(std::u16string_view(high.iconMaskData), u"ICON48_ALPHA");
  EXPECT_EQ(high.titleNumber, 9u);
  EXPECT_EQ(high.barNumber, 1u);
  EXPECT_EQ(FrameHeaderSourcesFor(1, kLayoutLandscape, title).barNumber, 3u);
}

constexpr int kEditId = 1001;
constexpr UINT kDone = 32783;
constexpr UINT kCancel = 32786;
constexpr UINT kRunScript = WM_APP + 1;
constexpr DialogTemplate kFrameTemplate{0, 0, 0, 0, 160, 200, u"Velnor"};
constexpr ResourceEntry<DialogTemplate> kDialogs[] = {{143, &kFrameTemplate}};
// The module holds only the frame's dialog under id 143, the template id that CProbeFrame passes
// to CSkinFrame.
constexpr ResourceModule kModule{.dialogs = kDialogs};

// A member window with one edit field under the header; the test's script runs inside its
// modal loop once it shows.
class CProbeFrame : public CSkinFrame {
 public:
  CProbeFrame() : CSkinFrame(143, nullptr, {130, {6, 7}, kDialogTitleTop, kDone, kCancel}) {}
  // Runs inside the modal loop, because OnInitDialog posts kRunScript.
  std::function<void(CProbeFrame&)> script;
  // Counts the PlaceControls calls, so a test can see when a rotation has been handled.
  int placements = 0;
  HWND edit;
  RECT editRect{};

  const MessageMap* GetMessageMap() const override {
    using R = Routes<CProbeFrame>;
    static const MessageMap map{CSkinFrame::ThisMessageMap(), {R::Message(kRunScript, &CProbeFrame::OnRunScript)}};
    return &map;
  }

 protected:
  BOOL OnInitDialog() override {
    CSkinFrame::OnInitDialog();
    PostMessageW(*this, kRunScript, 0, 0);
    return TRUE;
  }
  void ComputeContentLayout() override {
    const int s = ScreenScale();
    editRect = RECT{10 * s, barHeight() + 10 * s, 150 * s, barHeight() + 30 * s};
  }
  void CreateControls() override {
    edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, editRect.left, editRect.top,
                           RectWidth(editRect), RectHeight(editRect), *this, reinterpret_cast<HMENU>(kEditId), nullptr,
                           nullptr);
    // Placing the controls here means creation counts as the first placement and the frame is
    // full-screen from the start.
    PlaceControls();
  }
  void PlaceControls() override {
    ++placements;
    const ScreenSize screen = GetScreenSize();
    // The frame is resized to the current screen, so after a rotation it covers the new width and
    // height.
    MoveWindow(*this, 0, 0, screen.width, screen.height, FALSE);
    MoveWindow(edit, editRect.left, editRect.top, RectWidth(editRect), RectHeight(editRect), TRUE);
  }
  void DestroyControls() override {
    if (edit) platform::DestroyWindow(edit);
    edit = {};
  }

 private:
  LRESULT OnRunScript(WPARAM, LPARAM) {
    if (script) script(*this);
    return 0;
  }
};

LRESULT InputPanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A stand-in for the shell's input panel, hidden at first.
HWND MakeInputPanel() {
  // The static local registers the class once per process, however many tests create a panel.
  static const bool registered = [] {
    WNDCLASSW windowClass;
    windowClass.lpfnWndProc = InputPanelProcedure;
    windowClass.lpszClassName = kInputPanelClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  // The window has no WS_VISIBLE, so the panel starts hidden. It sits below the header at y 200.
  return CreateWindowExW(0, kInputPanelClass, u"", WS_POPUP, 0, 200, 240, 80, {}, nullptr, nullptr, nullptr);
}

HBITMAP Screenshot(const std::string& name) {
  HBITMAP screen = ComposeScreen();
  // The picture is saved only when VELNOR_SHOTS is set, and it is returned either way for pixel
  // checks.
  if (const char* folder = std::getenv("VELNOR_SHOTS"); folder != nullptr && screen) {
    SavePng(screen, std::filesystem::path(folder) / (name + ".png"));
  }
  return screen;
}

COLORREF PixelAt(const HBITMAP& screen, int x, int y) { return screen->surface().GetPixel(x, y); }

class SkinFrameWindow : public ::testing::TestWithParam<ScreenSize> {
 protected:
  void SetUp() override {
    // VELNOR_BIN must point at an installed skin, because the bar height and colours come from it.
    ASSERT_NE(std::getenv("VELNOR_BIN"), nullptr);
    SetProgramModule(kModule);
    SetScreenSize(GetParam());
    DetectScreenAndPlatform();
  }
  void TearDown() override {
    // Restores the 240 x 320 screen, so tests run after this suite do not see a changed screen.
    SetScreenSize({240, 320});
    DetectScreenAndPlatform();
  }
};

TEST_P(SkinFrameWindow, PaintsTheHeaderAndSeparatorAndFollowsARotation) {
  // s is 1 for 240 x 320 and 2 for 480 x 640. At VGA the bar is 60 high, so the separator row is
  // at y 62 and white begins by y 64.
  const int s = ScreenScale();
  const ScreenSize size = GetParam();
  const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
  CProbeFrame frame;
  frame.script = [&](CProbeFrame& self) {
    testing_support::PumpFor(std::chrono::milliseconds(100));
    const int b = self.barHeight();
    EXPECT_EQ(b, 30 * s);  // the installed skin's bar
    HBITMAP portrait = Screenshot("frame-" + name);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(PixelAt(portrait, 5, b + s), kSeparatorColour);
    EXPECT_EQ(PixelAt(portrait, 5, b + 2 * s), RGB(255, 255, 255));
    // The bar's bottom row has the same colour at x 5 and far to the right, which shows it is
    // stretched across the width.
    EXPECT_EQ(PixelAt(portrait, 5, b - 1 - 0), PixelAt(portrait, 100 * s, b - 1));  // the bar, stretched across
    EXPECT_NE(PixelAt(portrait, 5, b / 2), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(portrait, 5, size.height - 5), RGB(255, 255, 255));
    EXPECT_EQ(self.headerLayout().header, (RECT{0, 0, 240 * s, b}));

    // A quarter turn: laid out and placed at once, and in the landscape class once more a
    // moment later.
    const int placedBefore = self.placements;
    // Rotating lays out and places the frame once at once. A second placement follows shortly. The
    // 150 ms wait then checks that no third placement comes.
    RotateScreen();
    EXPECT_EQ(self.placements, placedBefore + 1);
    EXPECT_EQ(self.headerLayout().header, (RECT{0, 0, 320 * s, b}));
    EXPECT_TRUE(testing_support::PumpUntil([&] { return self.placements == placedBefore + 2; }));
    testing_support::PumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(self.placements, placedBefore + 2);
    HBITMAP landscape = Screenshot("frame-" + name + "-rotated");
    ASSERT_TRUE(landscape);
    // After the quarter turn the screen is as wide as it was high.
    EXPECT_EQ(landscape->width(), size.height);
    EXPECT_NE(PixelAt(landscape, 300 * s, b / 2), RGB(255, 255, 255));  // the bar reaches the new width
    EXPECT_EQ(PixelAt(landscape, 300 * s, b + s), kSeparatorColour);
    // Turning back before closing leaves the screen in portrait for the next test.
    RotateScreen();
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(kCancel, 0), 0);
  };
  EXPECT_EQ(frame.DoModal(), IDCANCEL);
  // DestroyControls cleared the handle when the window ended.
  EXPECT_FALSE(frame.edit);  // released with the window
}

TEST_P(SkinFrameWindow, AnEditFieldShowsTheInputPanelAndATapOutsideHidesIt) {
  const HWND panel = MakeInputPanel();
  CProbeFrame frame;
  frame.script = [&](CProbeFrame& self) {
    SetFocus(self.edit);
    EXPECT_TRUE(IsWindowVisible(panel));
    // At 240 x 320 the edit spans y 40 to 60 from x 10, so a tap at (5, 200) falls outside it, as
    // it does at 480 x 640. The tap should hide the panel and move focus to the frame.
    SendMessageW(self, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 200));
    EXPECT_FALSE(IsWindowVisible(panel));
    EXPECT_EQ(GetFocus(), self.GetSafeHwnd());
    SetFocus(self.edit);
    EXPECT_TRUE(IsWindowVisible(panel));
    SendMessageW(self, WM_COMMAND, MAKEWPARAM(kDone, 0), 0);  // the menu bar's "Done"
  };
  EXPECT_EQ(frame.DoModal(), IDOK);
  EXPECT_FALSE(IsWindowVisible(panel));  // put away before the window ended
  DestroyWindow(panel);
}

// Each window test runs once at 240 x 320 and once at 480 x 640. The name function labels the runs
// QVGA and VGA.
INSTANTIATE_TEST_SUITE_P(Screens, SkinFrameWindow, ::testing::Values(ScreenSize{240, 320}, ScreenSize{480, 640}),
                         [](const ::testing::TestParamInfo<ScreenSize>& param) {
                           return param.param.width == 240 ? std::string("QVGA") : std::string("VGA");
                         });

}  // namespace
