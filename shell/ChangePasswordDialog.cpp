/*
 * Runs the change-password dialog on the skin frame: three masked edits for the old, new and
 * retyped password, with a strength meter under them. ComputeContentLayout sizes the label column
 * to the widest label and places the rows, the meter and its label, and CreateControls makes the
 * edits there. Each change to the new-password field recomputes the strength level and repaints.
 * Done, or Return once both new fields are filled, reads all three fields, asks the engine to
 * change the card file's password and shows the engine's message. The dialog ends only when the
 * engine says that result ends it.
 */
#include "shell/ChangePasswordDialog.h"

#include <algorithm>

#include "platform/core/Wipe.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"
#include "shell/CardEditDialogResources.h"
#include "shell/DialogResources.h"
#include "shell/DialogText.h"
#include "shell/PasswordStrength.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

constexpr std::u16string_view kLabels[] = {u"Old Password :", u"New Password :", u"Retype Password :"};
constexpr std::u16string_view kStrengthLabel = u"Strong of password: ";

// Content placement in scale units: three rows below the header, each label left of its field,
// all fields starting at one column; the strength label and meter under the last field.
constexpr int kFirstRowGap = 12;
constexpr int kRowPitch = 26;
constexpr int kMargin = 6;
constexpr int kLabelFieldGap = 4;
constexpr int kFieldHeight = 20;
constexpr int kStrengthLabelGap = 12;
constexpr int kStrengthLabelHeight = 16;
constexpr int kMeterTop = 34;
constexpr int kMeterBottom = 44;
constexpr int kStrengthWordLeft = 123;
constexpr int kPortraitWidth = 240;
constexpr int kLandscapeWidth = 320;

const SkinFrameSettings kFrameSettings{kDoneCancelMenuBarId, {6, 7}, kDialogTitleTop, kDoneCommand, kCancelCommand};

}  // namespace

// cardFilePath_ is not set here; callers give it with SetCardFilePath before running the dialog.
CChangePasswordDialog::CChangePasswordDialog(CWindowBase* parent, const Device& device,
                                             DialogMessageShower showMessage)
    : CSkinFrame(kChangePasswordTemplateId, parent, kFrameSettings),
      device_(device),
      showMessage_(std::move(showMessage)) {}

CChangePasswordDialog::~CChangePasswordDialog() = default;

const MessageMap* CChangePasswordDialog::GetMessageMap() const {
  using R = Routes<CChangePasswordDialog>;
  // Only edits to the new-password field drive the strength meter.
  static const MessageMap map{
      CSkinFrame::ThisMessageMap(),
      {R::ControlCommand(kNewPasswordFieldId, EN_CHANGE, &CChangePasswordDialog::OnNewPasswordChange)}};
  return &map;
}

BOOL CChangePasswordDialog::OnInitDialog() {
  CSkinFrame::OnInitDialog();
  SetFocus(fields_[kOldRow]);
  // FALSE tells the frame that the focus has already been placed, here on the old-password field.
  return FALSE;
}

void CChangePasswordDialog::OnOK() {
  HideInputPanel();
  SetFocus(*this);
  const engine::PasswordChange result = TryChange();
  // A message is shown for every result, success included, before deciding whether to close.
  showMessage_(this, engine::MessageOf(result));
  if (engine::EndsPasswordDialog(result)) {
    CSkinFrame::OnOK();
    return;
  }
  // Empty or wrong fields get the focus back; any other refusal leaves the focus on the dialog.
  switch (result) {
    case engine::PasswordChange::OldEmpty:
    case engine::PasswordChange::OldInvalid:
      SetFocus(fields_[kOldRow]);
      break;
    case engine::PasswordChange::NewEmpty:
      SetFocus(fields_[kNewRow]);
      break;
    case engine::PasswordChange::RetypeEmpty:
      SetFocus(fields_[kRetypeRow]);
      break;
    default:
      break;  // the user decides which field to correct
  }
}

engine::PasswordChange CChangePasswordDialog::TryChange() const {
  std::u16string oldPassword;
  ReadSecret(fields_[kOldRow], oldPassword);
  std::u16string newPassword;
  ReadSecret(fields_[kNewRow], newPassword);
  std::u16string retyped;
  ReadSecret(fields_[kRetypeRow], retyped);
  // Each copy is held by a WipeOnExit guard until the engine call returns.
  const WipeOnExit wipeOld(oldPassword);
  const WipeOnExit wipeNew(newPassword);
  const WipeOnExit wipeRetyped(retyped);
  return engine::ChangeCardPassword(device_, cardFilePath_, oldPassword, newPassword, retyped);
}

// Return fills the next empty field of the new password first; the old one is left to Done. The
// key then goes on to the focused control only: the standard handling would make it IDOK and run
// Done a second time.
bool CChangePasswordDialog::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == GetSafeHwnd() || IsChild(*this, message.hwnd))) {
    // Example: with the new field filled and the retype field empty, Return moves to the retype
    // field; a later Return with both filled runs OnOK.
    if (FieldIsEmpty(kNewRow)) {
      SetFocus(fields_[kNewRow]);
    } else if (FieldIsEmpty(kRetypeRow)) {
      SetFocus(fields_[kRetypeRow]);
    } else {
      OnOK();
    }
    return false;
  }
  return CSkinFrame::PreTranslateMessage(message);
}

void CChangePasswordDialog::ComputeContentLayout() {
  const int s = ScreenScale();
  // The font must exist before WidestText measures the labels with it.
  if (!labelFont_) labelFont_ = CreateDialogFont(s, FW_NORMAL);
  const int width = (ScreenLayoutClass() == kLayoutLandscape ? kLandscapeWidth : kPortraitWidth) * s;
  const int left = kMargin * s;
  const int right = width - kMargin * s;
  // The label column is as wide as the widest of the three labels, so every field starts at one
  // column.
  const int labelRight = left + WidestText(labelFont_, {kLabels[0], kLabels[1], kLabels[2]});
  const int fieldLeft = labelRight + kLabelFieldGap * s;
  for (std::size_t row = 0; row < kRowCount; ++row) {
    // Example at scale 2 in portrait: width 480, left 12, right 468. The retype row ends at
    // barHeight()+168, the strength label runs from +192 to +224 and the meter from +236 to +256.
    const int top = barHeight() + (kFirstRowGap + static_cast<int>(row) * kRowPitch) * s;
    labelRects_[row] = RECT{left, top, labelRight, top + kFieldHeight * s};
    fieldRects_[row] = RECT{fieldLeft, top, right, top + kFieldHeight * s};
  }
  const int lastBottom = fieldRects_[kRetypeRow].bottom;
  const int labelTop = lastBottom + kStrengthLabelGap * s;
  strengthLabelRect_ = RECT{left, labelTop, right, labelTop + kStrengthLabelHeight * s};
  meterRect_ = RECT{left, lastBottom + kMeterTop * s, right, lastBottom + kMeterBottom * s};
}

void CChangePasswordDialog::CreateControls() {
  constexpr int kIds[] = {kOldPasswordFieldId, kNewPasswordFieldId, kRetypePasswordFieldId};
  for (std::size_t row = 0; row < kRowCount; ++row) {
    const RECT& at = fieldRects_[row];
    // Masked edits get their ids in row order, so kIds[row] matches fields_[row].
    fields_[row] = CreateWindowExW(0, WC_EDITW, u"",
                                   WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                                   at.left, at.top, RectWidth(at), RectHeight(at), *this,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIds[row])), nullptr, nullptr);
    if (fields_[row]) SendMessageW(fields_[row], WM_SETFONT, reinterpret_cast<WPARAM>(&dialogFont()), FALSE);
  }
}

void CChangePasswordDialog::PlaceControls() {
  for (std::size_t row = 0; row < kRowCount; ++row) {
    const RECT& at = fieldRects_[row];
    // Moves the edits to the rectangles of the last layout.
    MoveWindow(fields_[row], at.left, at.top, RectWidth(at), RectHeight(at), TRUE);
  }
}

void CChangePasswordDialog::DestroyControls() {
  for (HWND& field : fields_) {
    if (field) platform::DestroyWindow(field);
    // Handles are cleared so a later CreateControls starts empty, and the font is reset so the
    // next layout measures again.
    field = {};
  }
  labelFont_.reset();
}

void CChangePasswordDialog::DrawForeground(HDC dc) {
  if (labelFont_) dc->SelectObject(labelFont_);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  constexpr std::uint32_t kLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  for (std::size_t row = 0; row < kRowCount; ++row) {
    RECT label = labelRects_[row];
    dc->DrawText(kLabels[row], &label, kLine);
  }
  // Top-aligned: the meter's word is drawn from the top of the same line.
  RECT strengthLabel = strengthLabelRect_;
  dc->DrawText(kStrengthLabel, &strengthLabel, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  // The strength word starts a fixed kStrengthWordLeft scale units from the dialog's left, at the
  // label's top.
  const POINT wordOrigin{kStrengthWordLeft * ScreenScale(), strengthLabelRect_.top};
  DrawPasswordStrengthMeter(dc, strengthLevel_, meterRect_, wordOrigin);
}

void CChangePasswordDialog::OnNewPasswordChange() {
  std::u16string typed;
  // The text is read into a local that is wiped when the handler returns; only the level is kept.
  ReadSecret(fields_[kNewRow], typed);
  const WipeOnExit wipe(typed);
  strengthLevel_ = PasswordStrengthLevel(typed);
  // The whole client area is invalidated without erasing, so DrawForeground paints the new meter.
  InvalidateRect(*this, nullptr, FALSE);
}

// Only the length is checked, so a field holding only spaces counts as filled.
bool CChangePasswordDialog::FieldIsEmpty(Row row) const { return GetWindowTextLengthW(fields_[row]) == 0; }
