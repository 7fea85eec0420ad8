/*
 * Implements the shared frame of the skinned dialogs. Initialisation sizes the dialog to full
 * screen, loads the header images, computes the header and then the member's content layout,
 * creates the member's controls and adds the menu bar. The mapped messages repaint through an
 * off-screen buffer, redo the layout on a screen reset and release images and controls at
 * WM_DESTROY, while OnWndMsg catches edit focus and the configured Done and Cancel commands.
 * Layout and painting read the process-wide screen values.
 */
#include "skin/SkinFrame.h"

#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/Paint.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinConfig.h"

using namespace platform;

CSkinFrame::CSkinFrame(int templateId, CWindowBase* parent, const SkinFrameSettings& settings)
    : CDialogBase(templateId, parent), settings_(settings) {}

CSkinFrame::~CSkinFrame() = default;

const MessageMap* CSkinFrame::ThisMessageMap() {
  using R = Routes<CSkinFrame>;
  // Built once on the first call, with the dialog base's map given ahead of the frame's eight
  // routes.
  static const MessageMap map{CDialogBase::ThisMessageMap(),
                              {
                                  R::Message(WM_PAINT, &CSkinFrame::OnPaint),
                                  R::Message(WM_ERASEBKGND, &CSkinFrame::OnEraseBackground),
                                  R::Message(WM_TIMER, &CSkinFrame::OnTimer),
                                  R::Message(WM_SETTINGCHANGE, &CSkinFrame::OnSettingChange),
                                  R::Message(WM_ACTIVATE, &CSkinFrame::OnActivate),
                                  R::Message(WM_INITMENUPOPUP, &CSkinFrame::OnInitMenuPopup),
                                  R::Message(WM_DESTROY, &CSkinFrame::OnDestroy),
                                  R::Message(WM_LBUTTONDOWN, &CSkinFrame::OnStylusDown),
                              }};
  return &map;
}

BOOL CSkinFrame::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // As the device's framework does for its dialogs: full screen between the task bar and the
  // menu bar, following the screen when it turns.
  SHINITDLGINFO fullScreen;
  fullScreen.hDlg = *this;
  fullScreen.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
  SHInitDialog(&fullScreen);
  // Images come before the layout, which sizes header, title and icon from the bar height and
  // image widths; controls come after it, so the content rectangles exist when they are made.
  LoadHeaderImages();
  ComputeLayout();
  CreateControls();
  SHMENUBARINFO menuBar;
  menuBar.hwndParent = *this;
  menuBar.nToolBarId = static_cast<UINT>(settings_.menuBarId);
  menuBar.hInstRes = GetModuleHandleW(nullptr);
  SHCreateMenuBar(&menuBar);
  return TRUE;
}

void CSkinFrame::OnOK() {
  HideInputPanel();
  CDialogBase::OnOK();
}

void CSkinFrame::OnCancel() {
  HideInputPanel();
  CDialogBase::OnCancel();
}

// The menu bar's commands differ per window, and any edit field asks for the input panel, so
// these are matched here rather than in the map.
bool CSkinFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_COMMAND) {
    // Done and Cancel are matched only when non-zero, so 0 stands for none.
    const UINT id = LOWORD(wParam);
    // An edit field gaining focus shows the panel and then still falls through to the base
    // handling.
    if (HIWORD(wParam) == EN_SETFOCUS) {
      ShowInputPanel();
    } else if (settings_.doneCommand != 0 && id == settings_.doneCommand) {
      OnOK();
      result = 0;
      // Handled here, so the base class never sees these commands.
      return true;
    } else if (settings_.cancelCommand != 0 && id == settings_.cancelCommand) {
      OnCancel();
      result = 0;
      return true;
    }
  }
  return CDialogBase::OnWndMsg(message, wParam, lParam, result);
}

void CSkinFrame::LoadHeaderImages() {
  CSkinConfig& skin = ThisSkinConfig();
  const FrameHeaderSources sources = FrameHeaderSourcesFor(HighResolution(), ScreenLayoutClass(), settings_.title);
  // A missing image or mask stays empty and is skipped when drawing.
  LoadSkinImage(bar_, skin.SkinPath(kBarIndex), sources.barNumber, skin.SkinPath(kBarData));
  LoadSkinImage(icon_, skin.SkinPath(sources.iconIndex), sources.iconNumber, skin.SkinPath(sources.iconData));
  LoadSkinMask(skin.SkinPath(sources.iconMaskIndex), sources.iconNumber, skin.SkinPath(sources.iconMaskData),
               iconMask_);
  LoadSkinImage(title_, skin.SkinPath(kTitleIndex), sources.titleNumber, skin.SkinPath(kTitleData));
  LoadSkinMask(skin.SkinPath(kTitleMaskIndex), sources.titleNumber, skin.SkinPath(kTitleMaskData), titleMask_);
}

void CSkinFrame::ComputeLayout() {
  const int layoutClass = ScreenLayoutClass();
  header_ = ComputeFrameHeader(ScreenScale(), layoutClass, bar_.height(), title_.width(), icon_.width(),
                               settings_.titleTopUnits);
  ComputeContentLayout();
  const LONG_PTR style = GetWindowLongW(*this, GWL_STYLE);
  // Scroll bars are taken out of the style each time the layout is computed.
  SetWindowLongW(*this, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL));
  if (layoutClass == kLayoutLandscape || layoutClass == kLayoutSquare) {
    // In landscape or square the controls are placed again 50 ms later; OnTimer kills the timer at
    // its first tick, so it fires once.
    SetTimer(*this, kPlaceControlsTimer, kPlaceControlsDelay, nullptr);
  }
}

void CSkinFrame::PlaceControlsWithoutScrollBars() {
  PlaceControls();
  const LONG_PTR style = GetWindowLongW(*this, GWL_STYLE);
  SetWindowLongW(*this, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL));
}

void CSkinFrame::DrawHeader(HDC dc) {
  // The bar image is stretched over the whole header width, 240 or 320 times the scale, whatever
  // its own width.
  if (!bar_.IsEmpty()) {
    dc->StretchBlt(header_.header.left, header_.header.top, RectWidth(header_.header), RectHeight(header_.header),
                   bar_.DrawingContext(), 0, 0, bar_.width(), bar_.height(), SRCCOPY);
  }
  // Title and icon are drawn only with a mask; without one they are skipped.
  if (!title_.IsEmpty() && !titleMask_.empty()) BlendDraw(dc, header_.title.left, header_.title.top, title_, titleMask_);
  if (!icon_.IsEmpty() && !iconMask_.empty()) BlendDraw(dc, header_.icon.left, header_.icon.top, icon_, iconMask_);
}

void CSkinFrame::ReleaseImages() {
  bar_.Destroy();
  icon_.Destroy();
  iconMask_.clear();
  title_.Destroy();
  titleMask_.clear();
  DestroyControls();
}

LRESULT CSkinFrame::OnPaint(WPARAM, LPARAM) {
  PaintBuffered(*this, [this](HDC dc, const RECT& client) {
    // The body is white, the member's background and the header follow, and the separator and the
    // member's foreground come last, so they lie on top.
    dc->FillSolidRect(client, RGB(255, 255, 255));
    DrawBackground(dc);
    DrawHeader(dc);
    const int line = ScreenScale();
    const int barHeight = bar_.height();
    // With scale 2 and a 52-pixel bar the separator fills rows 54 and 55, leaving one line of
    // white under the bar.
    dc->FillSolidRect(RECT{client.left, barHeight + line, client.right, barHeight + 2 * line}, kSeparatorColour);
    DrawForeground(dc);
  });
  return 0;
}

// The whole client area is painted from the off-screen bitmap, so erasing would only flicker.
LRESULT CSkinFrame::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT CSkinFrame::OnTimer(WPARAM wParam, LPARAM lParam) {
  if (wParam == kPlaceControlsTimer) {
    KillTimer(*this, kPlaceControlsTimer);
    PlaceControlsWithoutScrollBars();
  }
  return DefWindowProc(WM_TIMER, wParam, lParam);
}

LRESULT CSkinFrame::OnSettingChange(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
  // Only a reset recomputes the layout, places the controls and repaints everything; other setting
  // changes get the default handling alone.
  if (wParam == SETTINGCHANGE_RESET) {
    ComputeLayout();
    PlaceControlsWithoutScrollBars();
    InvalidateRect(*this, nullptr, TRUE);
  }
  return result;
}

LRESULT CSkinFrame::OnActivate(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProc(WM_ACTIVATE, wParam, lParam);
  // Paints any pending region at once after activation.
  UpdateWindow(*this);
  return result;
}

LRESULT CSkinFrame::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProc(WM_INITMENUPOPUP, wParam, lParam);
  // After the default handling, the popup's first item is enabled by position.
  EnableMenuItem(reinterpret_cast<HMENU>(wParam), 0, MF_BYPOSITION | MF_ENABLED);
  return result;
}

LRESULT CSkinFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
  // The placement timer stops before the controls are destroyed below.
  KillTimer(*this, kPlaceControlsTimer);
  const LRESULT result = DefWindowProc(WM_DESTROY, wParam, lParam);
  ReleaseImages();
  return result;
}

// The stylus reaches the window itself only outside its controls, edit fields included.
LRESULT CSkinFrame::OnStylusDown(WPARAM wParam, LPARAM lParam) {
  // Tapping the bare window hides the input panel and takes focus from any edit field.
  HideInputPanel();
  SetFocus(*this);
  return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

namespace {

void ShowInputPanelWindow(int command) {
  // Looked up by class on each call; nothing happens when no such window exists.
  const HWND panel = FindWindowW(kInputPanelClass, nullptr);
  if (panel) ShowWindow(panel, command);
}

}  // namespace

void ShowInputPanel() { ShowInputPanelWindow(SW_SHOW); }
void HideInputPanel() { ShowInputPanelWindow(SW_HIDE); }
