/*
 * Lays out and runs the card properties dialog on the skin frame. ComputeContentLayout first fixes
 * a label rectangle and a value rectangle for each of five rows. CreateControls then puts the name
 * edit, the change-password button and the time-out list in the value rectangles of their rows,
 * and PlaceControls moves them back to those rectangles. DrawForeground paints the labels plus the
 * size and encryption values, which have no control. OnOK reads the edit and the list back through
 * the engine's name check and time-out parsing.
 */
#include "shell/CardPropertiesDialog.h"

#include <algorithm>

#include "engine/CardEditing.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/window/User.h"
#include "shell/CardEditDialogResources.h"
#include "shell/ChangePasswordDialog.h"
#include "shell/DialogResources.h"
#include "shell/DialogText.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

// Indexed by Row, so the order must stay name, size, password, encryption, time-out.
constexpr std::u16string_view kLabels[] = {u"Card name :", u"Size :", u"Password :", u"Encryption :", u"Time out :"};
constexpr std::u16string_view kChangePasswordText = u"Change Password";
constexpr std::u16string_view kEncrypted = u"CAST-128";
constexpr std::u16string_view kNotEncrypted = u"None";

// Content placement in scale units: five rows below the header, labels near the left edge (the
// longest nearly reaches the values), values from one column.
constexpr int kFirstRowGap = 12;
constexpr int kRowPitch = 26;
constexpr int kLabelLeft = 4;
constexpr int kMargin = 6;
constexpr int kValueLeft = 68;
constexpr int kRowHeight = 20;
constexpr int kButtonWidth = 100;
constexpr int kListWidth = 100;
constexpr int kPortraitWidth = 240;
constexpr int kLandscapeWidth = 320;

const SkinFrameSettings kFrameSettings{kDoneCancelMenuBarId, {8, 9}, kDialogTitleTop, kDoneCommand, kCancelCommand};

// Every control gets the child, visible and tab-stop styles on top of `style`. The id travels in
// the menu parameter, as child windows take it, and the font is sent only when creation succeeded.
HWND CreateControl(HWND parent, const char16_t* windowClass, std::u16string_view text, DWORD style, int id,
                   const RECT& at, const HFONT& font) {
  const std::u16string caption(text);
  const HWND control = CreateWindowExW(0, windowClass, caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                       at.left, at.top, RectWidth(at), RectHeight(at), parent,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(&font), FALSE);
  return control;
}

void MoveControl(HWND control, const RECT& at) { MoveWindow(control, at.left, at.top, RectWidth(at), RectHeight(at), TRUE); }

// The buffer holds one more unit for the terminator and is then cut to the count actually copied,
// so an empty field gives an empty string.
std::u16string WindowText(HWND window) {
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

// card_ is a const copy of the record, so the dialog shows the values as they were when it was
// built, whatever later happens to the caller's record.
CCardPropertiesDialog::CCardPropertiesDialog(CWindowBase* parent, const engine::CardRecord& card, const Device& device,
                                             const engine::CardListStore& store, DialogMessageShower showMessage)
    : CSkinFrame(kCardPropertiesTemplateId, parent, kFrameSettings),
      card_(card),
      device_(device),
      store_(store),
      showMessage_(std::move(showMessage)) {}

CCardPropertiesDialog::~CCardPropertiesDialog() = default;

// Adds the change-password button's command to the frame's own routes.
const MessageMap* CCardPropertiesDialog::GetMessageMap() const {
  using R = Routes<CCardPropertiesDialog>;
  static const MessageMap map{CSkinFrame::ThisMessageMap(),
                              {R::Command(kChangePasswordButtonId, &CCardPropertiesDialog::OnChangePassword)}};
  return &map;
}

void CCardPropertiesDialog::OnOK() {
  // A mounted card's name and time-out controls are disabled, so its own values are answered
  // without reading the controls.
  if (card_.mounted) {
    newName_ = card_.name;
    newTimeout_ = card_.timeout;
    CSkinFrame::OnOK();
    return;
  }
  const std::u16string typed = WindowText(nameField_);
  const engine::NameCheck check = engine::CheckCardName(device_, store_, typed, card_.name);
  // A refused name shows the engine's message and returns without ending the dialog, so the user
  // can correct it.
  if (check != engine::NameCheck::Usable) {
    showMessage_(this, engine::MessageOf(check));
    return;
  }
  // The check ran on the typed text; the stored name is its trimmed form.
  newName_ = engine::TrimmedName(typed);
  newTimeout_ = ChosenTimeout();
  CSkinFrame::OnOK();
}

// Return neither closes the dialog nor moves the focus.
bool CCardPropertiesDialog::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == GetSafeHwnd() || IsChild(*this, message.hwnd))) {
    return true;
  }
  return CSkinFrame::PreTranslateMessage(message);
}

void CCardPropertiesDialog::ComputeContentLayout() {
  // The fonts are made once and kept until DestroyControls releases them.
  const int s = ScreenScale();
  if (!labelFont_) labelFont_ = CreateDialogFont(s, FW_NORMAL);
  if (!valueFont_) valueFont_ = CreateDialogFont(s, FW_BOLD);
  // Example at scale 2 in portrait: width 480, right edge 468, values from 136, and row 2 spans
  // barHeight()+128 to barHeight()+168.
  const int width = (ScreenLayoutClass() == kLayoutLandscape ? kLandscapeWidth : kPortraitWidth) * s;
  const int right = width - kMargin * s;
  const int valueLeft = kValueLeft * s;
  for (std::size_t row = 0; row < kRowCount; ++row) {
    const int top = barHeight() + (kFirstRowGap + static_cast<int>(row) * kRowPitch) * s;
    const int bottom = top + kRowHeight * s;
    labelRects_[row] = RECT{kLabelLeft * s, top, valueLeft, bottom};
    valueRects_[row] = RECT{valueLeft, top, right, bottom};
  }
  // The button and the list stop at a fixed width: at scale 2 both end at 336, short of the 468
  // edge. On a narrow screen the edge wins.
  valueRects_[kPasswordRow].right = std::min(right, valueLeft + kButtonWidth * s);
  valueRects_[kTimeoutRow].right = std::min(right, valueLeft + kListWidth * s);
}

// Made in this order, so the first to take the focus is the button, then the name field.
void CCardPropertiesDialog::CreateControls() {
  passwordButton_ = CreateControl(*this, WC_BUTTONW, kChangePasswordText, BS_PUSHBUTTON, kChangePasswordButtonId,
                                  valueRects_[kPasswordRow], dialogFont());
  nameField_ = CreateControl(*this, WC_EDITW, card_.name, WS_BORDER | ES_AUTOHSCROLL, kCardNameFieldId,
                             valueRects_[kNameRow], dialogFont());
  timeoutList_ = CreateControl(*this, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, kTimeoutListId, valueRects_[kTimeoutRow],
                               dialogFont());
  for (std::u16string_view choice : engine::kTimeoutChoices) {
    const std::u16string entry(choice);
    SendMessageW(timeoutList_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  // Selecting needs the entries in place, so this has to follow the fill loop.
  PreselectTimeout();
  // A mounted card keeps its name and time-out, and the password button is enabled only for a card
  // that needs a password.
  EnableWindow(nameField_, card_.mounted ? FALSE : TRUE);
  EnableWindow(timeoutList_, card_.mounted ? FALSE : TRUE);
  EnableWindow(passwordButton_, card_.passwordRequired != 0 ? TRUE : FALSE);
}

void CCardPropertiesDialog::PlaceControls() {
  MoveControl(nameField_, valueRects_[kNameRow]);
  MoveControl(passwordButton_, valueRects_[kPasswordRow]);
  MoveControl(timeoutList_, valueRects_[kTimeoutRow]);
}

void CCardPropertiesDialog::DestroyControls() {
  // Each handle is cleared after destruction, so a later CreateControls starts from empty handles
  // and a second call destroys nothing twice.
  for (HWND* control : {&nameField_, &passwordButton_, &timeoutList_}) {
    if (*control) platform::DestroyWindow(*control);
    *control = {};
  }
  // Releasing the fonts makes the next layout create them again at the scale in force then.
  labelFont_.reset();
  valueFont_.reset();
}

void CCardPropertiesDialog::DrawForeground(HDC dc) {
  constexpr std::uint32_t kLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // The labels use the normal font. Only the size and encryption values are drawn here, in bold,
  // because the other rows hold controls.
  if (labelFont_) dc->SelectObject(labelFont_);
  for (std::size_t row = 0; row < kRowCount; ++row) {
    RECT label = labelRects_[row];
    dc->DrawText(kLabels[row], &label, kLine);
  }
  if (valueFont_) dc->SelectObject(valueFont_);
  RECT size = valueRects_[kSizeRow];
  dc->DrawText(card_.sizeText, &size, kLine);
  RECT encryption = valueRects_[kEncryptionRow];
  // A card that needs a password shows as CAST-128; any other card shows as None.
  dc->DrawText(card_.passwordRequired != 0 ? kEncrypted : kNotEncrypted, &encryption, kLine);
}

void CCardPropertiesDialog::OnChangePassword() {
  // The child gets the same device and message shower, and its result is not read.
  CChangePasswordDialog dialog(this, device_, showMessage_);
  dialog.SetCardFilePath(card_.file);
  dialog.DoModal();
}

// The entry that begins with the time-out's text, in any letter case; none when no entry does.
void CCardPropertiesDialog::PreselectTimeout() {
  const std::u16string text = engine::TimeoutText(card_.timeout);
  // Passing -1 makes the search start at the first entry. CB_ERR, meaning nothing matched, becomes
  // -1, which leaves no entry selected.
  const LRESULT found = SendMessageW(timeoutList_, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(timeoutList_, CB_SETCURSEL, static_cast<WPARAM>(found == CB_ERR ? -1 : found), 0);
}

std::uint32_t CCardPropertiesDialog::ChosenTimeout() const {
  // No selection, or a failed length query, falls back to the card's own time-out.
  const LRESULT index = SendMessageW(timeoutList_, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return card_.timeout;
  const LRESULT length = SendMessageW(timeoutList_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return card_.timeout;
  // One more unit for the terminator the list writes; it is cut off again before parsing.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  SendMessageW(timeoutList_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return engine::TimeoutOfText(text);
}
