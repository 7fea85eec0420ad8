/*
 * Asks for one password in an edit field that the dialog makes itself, and lays out a drawn label
 * and the field below the frame's bar at the screen's scale. CreateControls and PlaceControls use
 * the rectangles that ComputeContentLayout sets, so it must run first. DestroyControls drops the
 * field and the label font, so the next layout makes them again. Done reads the field into
 * password_ and Cancel empties it; each earlier copy is wiped before it is dropped.
 */
#include "shell/EnterPasswordDialog.h"

#include "platform/core/Wipe.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/User.h"
#include "shell/DialogResources.h"
#include "shell/DialogText.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

constexpr std::u16string_view kLabelText = u"Enter Password:";

// Content placement in scale units: one row below the header, the label left of the field.
constexpr int kRowGap = 16;
constexpr int kMargin = 6;
constexpr int kLabelFieldGap = 4;
constexpr int kFieldHeight = 20;
constexpr int kPortraitWidth = 240;
constexpr int kLandscapeWidth = 320;

const SkinFrameSettings kFrameSettings{kDoneCancelMenuBarId, {14, 15}, kDialogTitleTop, kDoneCommand, kCancelCommand};

}  // namespace

CEnterPasswordDialog::CEnterPasswordDialog(CWindowBase* parent)
    : CSkinFrame(kEnterPasswordTemplateId, parent, kFrameSettings) {}

CEnterPasswordDialog::~CEnterPasswordDialog() { ForgetPassword(); }

BOOL CEnterPasswordDialog::OnInitDialog() {
  CSkinFrame::OnInitDialog();
  // Returning FALSE keeps the focus just set on the field instead of the default one.
  SetFocus(field_);
  return FALSE;
}

void CEnterPasswordDialog::OnOK() {
  // Wipes the previous copy first, as the read may reallocate the string and leave that copy
  // behind.
  ForgetPassword();
  ReadSecret(field_, password_);
  CSkinFrame::OnOK();
}

void CEnterPasswordDialog::OnCancel() {
  // Empties the control too, so the typed text does not stay in it.
  SetWindowTextW(field_, u"");
  ForgetPassword();
  CSkinFrame::OnCancel();
}

// The standard handling turns Return into IDOK, which would end the dialog right after an empty
// field took the focus back; so Return is handled here only and then goes on to the field.
bool CEnterPasswordDialog::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == GetSafeHwnd() || IsChild(*this, message.hwnd))) {
    if (FieldIsEmpty()) {
      SetFocus(field_);
    } else {
      OnOK();
    }
    return false;
  }
  return CSkinFrame::PreTranslateMessage(message);
}

void CEnterPasswordDialog::ComputeContentLayout() {
  const int s = ScreenScale();
  if (!labelFont_) labelFont_ = CreateDialogFont(s, FW_NORMAL);
  // At scale 2 in portrait the width is 480, the margin 12 and the row 40 high, and the field runs
  // from 8 past the label to 468.
  const int width = (ScreenLayoutClass() == kLayoutLandscape ? kLandscapeWidth : kPortraitWidth) * s;
  const int top = barHeight() + kRowGap * s;
  const int labelLeft = kMargin * s;
  const int labelRight = labelLeft + WidestText(labelFont_, {kLabelText});
  labelRect_ = RECT{labelLeft, top, labelRight, top + kFieldHeight * s};
  fieldRect_ = RECT{labelRight + kLabelFieldGap * s, top, width - kMargin * s, top + kFieldHeight * s};
}

void CEnterPasswordDialog::CreateControls() {
  field_ = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                           fieldRect_.left, fieldRect_.top, RectWidth(fieldRect_), RectHeight(fieldRect_), *this,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kPasswordFieldId)), nullptr, nullptr);
  // The field uses the frame's dialog font, not the label font.
  if (field_) SendMessageW(field_, WM_SETFONT, reinterpret_cast<WPARAM>(&dialogFont()), FALSE);
}

void CEnterPasswordDialog::PlaceControls() {
  MoveWindow(field_, fieldRect_.left, fieldRect_.top, RectWidth(fieldRect_), RectHeight(fieldRect_), TRUE);
}

void CEnterPasswordDialog::DestroyControls() {
  if (field_) platform::DestroyWindow(field_);
  field_ = {};
  // Resetting the font lets the next layout create it again at the scale then current.
  labelFont_.reset();
}

void CEnterPasswordDialog::DrawForeground(HDC dc) {
  if (labelFont_) dc->SelectObject(labelFont_);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // This is a copy, as DrawText takes a rectangle that it may change.
  RECT label = labelRect_;
  dc->DrawText(kLabelText, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Checks the length only, without reading the text out.
bool CEnterPasswordDialog::FieldIsEmpty() const { return GetWindowTextLengthW(field_) == 0; }

void CEnterPasswordDialog::ForgetPassword() {
  // The contents are overwritten before clear, which keeps the buffer and its bytes.
  platform::WipeContents(password_);
  password_.clear();
}
