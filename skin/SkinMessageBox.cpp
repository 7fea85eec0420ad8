/*
 * Shows a skinned modal message. Show stores the text, caption and type and runs the dialog.
 * OnInitDialog loads the skin images, lays the box out with the layout helpers and renders it once
 * into the content bitmap. Painting only copies the centre of that bitmap into the window, so the
 * growing and shrinking driven by the two timers needs no redrawing. The stylus handlers press a
 * button or drag by the header, and do nothing while animating_ is set; releasing a pressed button
 * starts the closing timer, which ends the dialog with that button's id. SkinMessageBox gives each
 * call to the shared instance or, when that one is already showing, to a nested one.
 */
#include "skin/SkinMessageBox.h"

#include <memory>

#include "platform/sound/Sound.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/Screen.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinConfig.h"
#include "skin/SoundCues.h"

using namespace platform;

// The size given here does not last: OnInitDialog moves the window to zero size at the screen
// centre, and the timers then grow it to the layout's size.
const DialogTemplate kMessageBoxTemplate{WS_POPUP | DS_SETFONT, 0, 0, 0, 186, 90, u"", u"Tahoma", 8};

namespace {

// No caption, no border: the box draws every pixel itself.
constexpr LONG_PTR kBoxStyle = 0x00010000;
constexpr COLORREF kLabelColour = 0x4E4E4E;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Only height, weight, quality, family and face are set; the height is in pixels and already
// multiplied by the screen scale in CreateFonts.
HFONT TahomaFont(int height, int weight) {
  LOGFONT request;
  request.lfHeight = height;
  request.lfWeight = weight;
  request.lfQuality = CLEARTYPE_QUALITY;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = u"Tahoma";
  return CreateFontIndirect(request);
}

// Font creation can fail; a null font leaves the context's current font selected.
void SelectFont(HDC dc, const HFONT& font) {
  if (font) dc->SelectObject(font);
}

// Function-local static: empty until the first SkinMessageBox call fills it, and emptied again by
// DeleteSharedMessageBox.
std::shared_ptr<CSkinMessageBox>& SharedBox() {
  static std::shared_ptr<CSkinMessageBox> box;
  return box;
}

std::u16string ResolvedSkinPath(std::u16string_view key) { return ThisSkinConfig().ResolutionSkinPath(key, u""); }

}  // namespace

CSkinMessageBox::CSkinMessageBox(CWindowBase* parent)
    : CDialogBase(kMessageBoxTemplateId, parent),
      owner_(parent),
      frameIndexPath_(ResolvedSkinPath(u"bmsb24_index")),
      framePath_(ResolvedSkinPath(u"bmsb24")),
      iconIndexPath_(ResolvedSkinPath(u"bmsb32_index")),
      iconPath_(ResolvedSkinPath(u"bmsb32")),
      iconMaskIndexPath_(ResolvedSkinPath(u"bmsb32_alpindex")),
      iconMaskPath_(ResolvedSkinPath(u"bmsb32_alp")) {}

CSkinMessageBox::~CSkinMessageBox() = default;

const MessageMap* CSkinMessageBox::ThisMessageMap() {
  using R = Routes<CSkinMessageBox>;
  // Messages not listed here fall through to the CDialogBase map given as the base.
  static const MessageMap map{CDialogBase::ThisMessageMap(),
                              {
                                  R::Message(WM_PAINT, &CSkinMessageBox::OnPaint),
                                  R::Message(WM_ERASEBKGND, &CSkinMessageBox::OnEraseBackground),
                                  R::Message(WM_TIMER, &CSkinMessageBox::OnTimer),
                                  R::Message(WM_LBUTTONDOWN, &CSkinMessageBox::OnStylusDown),
                                  R::Message(WM_LBUTTONDBLCLK, &CSkinMessageBox::OnStylusDown),
                                  R::Message(WM_MOUSEMOVE, &CSkinMessageBox::OnStylusMove),
                                  R::Message(WM_LBUTTONUP, &CSkinMessageBox::OnStylusUp),
                                  R::Message(WM_DESTROY, &CSkinMessageBox::OnDestroy),
                              }};
  return &map;
}

// The screen reset reaches the box here, before any handling of its own.
LRESULT CSkinMessageBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only a box whose content has been rendered has a layout to centre, so a reset that arrives
  // before OnInitDialog has rendered it is passed on untouched.
  if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET && IsWindow(*this) && !content_.IsEmpty()) {
    Recentre();
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

int CSkinMessageBox::Show(std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  text_ = text;
  caption_ = caption;
  // Only the low byte is kept: bits 0 to 3 pick the buttons, and bits 4 to 7 pick the icon and the
  // sound. For example, 0x34 gives Yes and No with the warning icon.
  type_ = type & 0xFF;
  // running_ stays set for the whole modal loop; SkinMessageBox reads it to tell that this
  // instance is busy and makes a nested box instead.
  running_ = true;
  const INT_PTR result = DoModal();
  running_ = false;
  // A box that could not even be made showed nothing, like one without images.
  if (result < 0) return 0;
  // kMessageBoxImagesMissing is 48, and 48 & 0x0F = 0, so a skin without images answers 0 here.
  return static_cast<int>(result & 0x0F);
}

BOOL CSkinMessageBox::OnInitDialog() {
  CDialogBase::OnInitDialog();
  SHINITDLGINFO fullScreen;
  fullScreen.hDlg = *this;
  fullScreen.dwFlags = SHIDIF_FULLSCREENNOMENUBAR;
  // The dialog is made full screen without a menu bar, and a menu bar still found for it is hidden
  // as well.
  SHInitDialog(&fullScreen);
  if (const HWND menuBar = SHFindMenuBar(*this)) ShowWindow(menuBar, SW_HIDE);

  // Images come first because the layout needs the header and button heights. A failure ends the
  // dialog at once with an answer that Show turns into 0.
  if (!LoadImages()) {
    ReleaseImages();
    EndDialog(kMessageBoxImagesMissing);
    return TRUE;
  }
  // Played asynchronously, so the opening animation starts without waiting for the sound.
  PlaySoundW(SoundFileFor(type_).c_str(), nullptr, SND_FILENAME | SND_ASYNC);
  CreateFonts();
  pressed_ = kNoButton;
  dragging_ = false;
  SetWindowLongW(*this, GWL_STYLE, kBoxStyle);
  ComputeLayout();
  RenderContent();

  // The box starts as a zero-sized window at the screen centre; animating_ blocks the stylus until
  // GrowBox reports full size.
  box_ = BoxPlacement{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0};
  MoveBox(FALSE);
  animating_ = true;
  SetTimer(*this, kOpeningTimer, kAnimationPeriod, nullptr);
  return TRUE;
}

bool CSkinMessageBox::LoadImages() {
  ReleaseImages();
  // Each image sits twice in its pack: normal resolution at an even number and high resolution at
  // the next one. For example, the error icon is 6, or 7 at high resolution.
  const std::uint32_t high = HighResolution() != 0 ? 1 : 0;
  const std::uint32_t iconNumber = MessageIconNumberFor(type_) + high;
  // && stops at the first image that fails; OnInitDialog then releases whatever was loaded before
  // it.
  return LoadSkinImage(icon_, iconIndexPath_, iconNumber, iconPath_) &&
         LoadSkinMask(iconMaskIndexPath_, iconNumber, iconMaskPath_, iconMask_) &&
         LoadSkinImage(header_, frameIndexPath_, 0 + high, framePath_) &&
         LoadSkinImage(button_, frameIndexPath_, 2 + high, framePath_) &&
         LoadSkinImage(pressedButton_, frameIndexPath_, 4 + high, framePath_);
}

void CSkinMessageBox::ReleaseImages() {
  icon_.Destroy();
  iconMask_.clear();
  header_.Destroy();
  button_.Destroy();
  pressedButton_.Destroy();
  content_.Destroy();
}

void CSkinMessageBox::CreateFonts() {
  // Fonts are made once per instance and kept across later Show calls, since ReleaseImages leaves
  // them alone.
  if (textFont_) return;
  const int s = ScreenScale();
  textFont_ = TahomaFont(13 * s, FW_NORMAL);
  buttonFont_ = TahomaFont(15 * s, FW_BOLD);
  captionFont_ = TahomaFont(13 * s, FW_BOLD);
}

void CSkinMessageBox::ComputeLayout() {
  const int s = ScreenScale();
  // This memory context is used only for measuring and is destroyed when the method returns.
  const std::unique_ptr<DeviceContext> measuring = CreateCompatibleDC(nullptr);
  SelectFont(measuring.get(), textFont_);
  const int textTop = header_.height() + 10 * s;
  // The text is wrapped into 216s, from 15s to 231s; DT_CALCRECT only measures, moving the
  // rectangle's right and bottom to the wrapped size.
  RECT wrapped{15 * s, textTop, 231 * s, textTop};
  measuring->DrawText(text_, &wrapped, DT_CALCRECT | DT_WORDBREAK);
  SIZE oneLine;
  // The unwrapped width lets the layout recognise text that fits on one line: its wrapped width
  // then equals this width.
  measuring->GetTextExtentPoint32(text_, &oneLine);
  layout_ = ComputeMessageBoxLayout(s, type_, header_.height(), button_.height(),
                                    SIZE{RectWidth(wrapped), RectHeight(wrapped)}, oneLine.cx);
}

void CSkinMessageBox::RenderContent() {
  const int s = ScreenScale();
  const int width = layout_.width;
  const int headerHeight = header_.height();
  // On failure content_ stays empty, and OnPaint and WindowProc both check for that before using
  // it.
  if (!content_.Create(width, layout_.height)) return;
  const HDC dc = content_.DrawingContext();
  if (dc == nullptr) return;

  const RECT whole{0, 0, width, layout_.height};
  dc->FillSolidRect(whole, kWhite);
  dc->FrameRect(whole, CreateSolidBrush(kBlack));
  // The header image is stretched to the full box width but keeps its own height.
  dc->StretchBlt(0, 0, width, headerHeight, header_.DrawingContext(), 0, 0, header_.width(), header_.height(),
                 SRCCOPY);

  dc->SetBkMode(TRANSPARENT);
  SelectFont(dc, captionFont_);
  dc->SetTextColor(kLabelColour);
  RECT header{0, 0, width, headerHeight};
  dc->DrawText(caption_, &header, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The icon is blended through its mask 2s from the left edge and centred in the header's height.
  BlendDraw(dc, 2 * s, (headerHeight - icon_.height()) / 2, icon_, iconMask_);

  for (const MessageBoxButton& button : layout_.buttons) DrawButton(dc, button, button_);

  SelectFont(dc, textFont_);
  dc->SetTextColor(kBlack);
  // A single line is centred across the whole box width. Wrapped text is drawn left-aligned inside
  // the measured rectangle, which the layout has already centred.
  if (layout_.singleLine) {
    RECT line{0, layout_.text.top, width, layout_.text.bottom};
    dc->DrawText(text_, &line, DT_CENTER | DT_SINGLELINE);
  } else {
    RECT block = layout_.text;
    dc->DrawText(text_, &block, DT_LEFT | DT_WORDBREAK);
  }
}

// Draws both the first rendering into content_ and the pressed look painted straight onto the
// window; with an empty image only the label is drawn.
void CSkinMessageBox::DrawButton(HDC dc, const MessageBoxButton& button, CSkinBitmap& image) {
  const RECT& at = button.rect;
  if (!image.IsEmpty()) {
    dc->StretchBlt(at.left, at.top, RectWidth(at), RectHeight(at), image.DrawingContext(), 0, 0, image.width(),
                   image.height(), SRCCOPY);
  }
  dc->SetBkMode(TRANSPARENT);
  SelectFont(dc, buttonFont_);
  dc->SetTextColor(kLabelColour);
  RECT label = at;
  dc->DrawText(button.choice.label, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

POINT CSkinMessageBox::ContentOffset() const {
  RECT client;
  GetClientRect(*this, &client);
  // While the window is smaller than the layout, the client shows the bitmap's centre. For
  // example, a layout 236 wide and a client 16 wide give x = 110; at full size the offset is 0.
  return POINT{(layout_.width - RectWidth(client)) / 2, (layout_.height - RectHeight(client)) / 2};
}

void CSkinMessageBox::MoveBox(BOOL repaint) { MoveWindow(*this, box_.x, box_.y, box_.width, box_.height, repaint); }

void CSkinMessageBox::Recentre() {
  // Places the full-size box centred on the current screen; for example, a screen 240 wide gives x
  // = (240 - 236) / 2 = 2.
  box_ = BoxPlacement{(GetSystemMetrics(SM_CXSCREEN) - layout_.width) / 2,
                      (GetSystemMetrics(SM_CYSCREEN) - layout_.height) / 2, layout_.width, layout_.height};
  MoveBox(TRUE);
}

LRESULT CSkinMessageBox::OnPaint(WPARAM, LPARAM) {
  const PaintDC paint(*this);
  const HDC target = paint.dc();
  // Before content_ exists nothing is drawn, and because erasing is suppressed the area is left as
  // it was.
  if (target != nullptr && !content_.IsEmpty()) {
    RECT client;
    GetClientRect(*this, &client);
    const POINT offset = ContentOffset();
    target->BitBlt(0, 0, RectWidth(client), RectHeight(client), content_.DrawingContext(), offset.x, offset.y,
                   SRCCOPY);
  }
  return 0;
}

// Painting covers the whole client area from the content bitmap; erasing would only flicker.
LRESULT CSkinMessageBox::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT CSkinMessageBox::OnTimer(WPARAM wParam, LPARAM lParam) {
  if (wParam == kOpeningTimer) {
    // Each tick adds the step on every side until GrowBox reports full size; only then does the
    // stylus respond.
    const bool complete = GrowBox(box_, layout_.steps, layout_.width, layout_.height, GetSystemMetrics(SM_CXSCREEN));
    MoveBox(FALSE);
    if (complete) {
      KillTimer(*this, kOpeningTimer);
      animating_ = false;
    }
    return 0;
  }
  if (wParam == kClosingTimer) {
    // Once the box has shrunk away, the dialog ends with the pressed button's id; a pressed_
    // outside the button list answers OK.
    if (ShrinkBox(box_, layout_.steps)) {
      KillTimer(*this, kClosingTimer);
      const bool valid = pressed_ >= 0 && static_cast<std::size_t>(pressed_) < layout_.buttons.size();
      EndDialog(valid ? layout_.buttons[static_cast<std::size_t>(pressed_)].choice.resultId : kResultOk);
    } else {
      // The last, empty placement is never applied, because the dialog ends instead.
      MoveBox(FALSE);
    }
    return 0;
  }
  // Timers other than the box's two go to default handling.
  return DefWindowProc(WM_TIMER, wParam, lParam);
}

// While the box grows or shrinks its buttons are not where they will be, so the stylus waits.
LRESULT CSkinMessageBox::OnStylusDown(WPARAM, LPARAM lParam) {
  if (animating_) return 0;
  // Capture keeps the release and the drag moves coming to the box even after the stylus leaves
  // it.
  SetCapture(*this);
  const POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const POINT offset = ContentOffset();
  // Client coordinates become content-bitmap coordinates, which are the ones the layout's
  // rectangles use.
  const POINT point{client.x + offset.x, client.y + offset.y};
  if (point.y > header_.height()) {
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
      // A tap below the header that hits no button leaves pressed_ as it was.
      if (!PtInRect(layout_.buttons[i].rect, point)) continue;
      pressed_ = static_cast<int>(i);
      const WindowDC window(*this);
      if (window.get() != nullptr) {
        // Shifting the viewport by the offset lets DrawButton keep using content coordinates on
        // the window's own context.
        window.get()->SetViewportOrgEx(-offset.x, -offset.y, nullptr);
        DrawButton(window.get(), layout_.buttons[i], pressedButton_);
      }
      break;
    }
  } else {
    // The header drags the box, and the tap point is kept in client coordinates.
    dragging_ = true;
    dragOrigin_ = client;
  }
  return 0;
}

LRESULT CSkinMessageBox::OnStylusMove(WPARAM, LPARAM lParam) {
  if (!dragging_) return 0;
  // The client point is relative to the window, which moves along with it, so its distance from
  // the tap point is the move still to make, and dragOrigin_ is never updated.
  box_.x += GET_X_LPARAM(lParam) - dragOrigin_.x;
  box_.y += GET_Y_LPARAM(lParam) - dragOrigin_.y;
  MoveBox(TRUE);
  return 0;
}

LRESULT CSkinMessageBox::OnStylusUp(WPARAM, LPARAM) {
  if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
  dragging_ = false;
  // A release with no button pressed only ends a drag, and during an animation it does nothing
  // more.
  if (pressed_ == kNoButton || animating_) return 0;
  // The release need not land on the button: once a button is pressed, it is the answer.
  const RECT& at = layout_.buttons[static_cast<std::size_t>(pressed_)].rect;
  const WindowDC window(*this);
  if (window.get() != nullptr && !content_.IsEmpty()) {
    const POINT offset = ContentOffset();
    // The button's rectangle is copied back from content_ to undo the pressed look before the box
    // shrinks.
    window.get()->BitBlt(at.left - offset.x, at.top - offset.y, RectWidth(at), RectHeight(at),
                         content_.DrawingContext(), at.left, at.top, SRCCOPY);
  }
  animating_ = true;
  SetTimer(*this, kClosingTimer, kAnimationPeriod, nullptr);
  return 0;
}

LRESULT CSkinMessageBox::OnDestroy(WPARAM wParam, LPARAM lParam) {
  // Both timers are stopped, whichever of them is running.
  KillTimer(*this, kOpeningTimer);
  KillTimer(*this, kClosingTimer);
  if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
  const LRESULT result = DefWindowProc(WM_DESTROY, wParam, lParam);
  // Images are released after default handling, while the fonts stay with the instance for its
  // next Show.
  ReleaseImages();
  return result;
}

int SkinMessageBox(CWindowBase* parent, std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  std::shared_ptr<CSkinMessageBox>& shared = SharedBox();
  if (shared && shared->IsRunning()) {
    // A message raised while another is open (from a timer, say) gets a box of its own.
    CSkinMessageBox nested(parent);
    return nested.Show(text, caption, type);
  }
  // The box keeps its owner for the modal loop, so a call from another window needs a new one.
  if (!shared || shared->owner() != parent) shared = std::make_shared<CSkinMessageBox>(parent);
  // Held here too, so that deleting the shared box while it is open cannot pull it away.
  const std::shared_ptr<CSkinMessageBox> box = shared;
  return box->Show(text, caption, type);
}

void DeleteSharedMessageBox() { SharedBox().reset(); }
