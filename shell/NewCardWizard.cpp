#include "shell/NewCardWizard.h"

#include <algorithm>

#include "engine/CardEditing.h"
#include "platform/core/Wipe.h"
#include "platform/files/DiskSpace.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/shell/MenuBar.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"
#include "shell/DialogText.h"
#include "shell/NewCardWizardResources.h"
#include "shell/NewCardWizardRules.h"
#include "shell/PasswordStrength.h"
#include "skin/ScreenDetection.h"

using namespace platform;

namespace {

constexpr std::u16string_view kFirstLabels[] = {u"Card name:", u"Size:", u"Position:", u"Encryption: ",
                                                u"Auto dismount after unused time:"};
constexpr std::u16string_view kPasswordLabels[] = {u"Password :", u"Retype password:"};
constexpr std::u16string_view kStrengthLabel = u"Strong of password: ";
constexpr std::u16string_view kUnits[] = {new_card::kMegabytes};
constexpr std::u16string_view kEncryptions[] = {new_card::kNoEncryption, new_card::kCast128};

// Content placement in scale units: rows below the header, each label left of its control; the
// first four controls start at one column, the time-out list stands at the right edge of its
// row. On the password page the strength label and meter lie under the retype field, as in the
// change-password dialog.
constexpr int kFirstRowGap = 12;
constexpr int kRowPitch = 26;
constexpr int kMargin = 6;
constexpr int kLabelFieldGap = 4;
constexpr int kFieldHeight = 20;
constexpr int kSizeFieldWidth = 56;  // the spin's arrows included
constexpr int kUnitListWidth = 48;
constexpr int kEncryptionListWidth = 96;
constexpr int kTimeoutListWidth = 68;
constexpr int kStrengthLabelGap = 12;
constexpr int kStrengthLabelHeight = 16;
constexpr int kMeterTop = 34;
constexpr int kMeterBottom = 44;
constexpr int kStrengthWordLeft = 123;
constexpr int kPortraitWidth = 240;
constexpr int kLandscapeWidth = 320;

// The spin's range; its own position is never used, only the direction of each step.
constexpr int kSpinMinimum = 0;
constexpr int kSpinMaximum = 256;

// No command of the bars is the frame's: the wizard routes Next, Finish and both Cancels itself.
const SkinFrameSettings kFrameSettings{kNextCancelMenuBarId, {2, 3}, kDialogTitleTop, 0, 0};

constexpr int kControlIds[] = {kNewCardNameFieldId,   kNewCardSizeFieldId,      kNewCardSizeSpinId,
                               kNewCardUnitListId,    kNewCardPositionListId,   kNewCardEncryptionListId,
                               kNewCardTimeoutListId, kNewCardPasswordFieldId, kNewCardRetypeFieldId};

void MoveControl(HWND control, const RECT& at) {
  if (control) MoveWindow(control, at.left, at.top, RectWidth(at), RectHeight(at), TRUE);
}

void ReplaceMenuBar(HWND window, int menuBarId) {
  SHMENUBARINFO menuBar;
  menuBar.hwndParent = window;
  menuBar.nToolBarId = static_cast<UINT>(menuBarId);
  menuBar.hInstRes = GetModuleHandleW(nullptr);
  SHCreateMenuBar(&menuBar);
}

}  // namespace

FreeSpaceQuery FreeSpaceOnDevice(const Device& device) {
  return [&device](std::u16string_view folder) -> std::optional<std::uint64_t> {
    const std::optional<DiskSpace> space = GetDiskFreeSpaceEx(device, folder);
    if (!space) return std::nullopt;
    return space->totalFreeBytes;
  };
}

CNewCardWizard::CNewCardWizard(CWindowBase* parent, const engine::CardListStore& store, FreeSpaceQuery freeSpace,
                               DialogMessageShower showMessage)
    : CSkinFrame(kNewCardTemplateId, parent, kFrameSettings),
      store_(store),
      freeSpace_(std::move(freeSpace)),
      showMessage_(std::move(showMessage)) {}

CNewCardWizard::~CNewCardWizard() = default;

const MessageMap* CNewCardWizard::GetMessageMap() const {
  using R = Routes<CNewCardWizard>;
  static const MessageMap map{
      CSkinFrame::ThisMessageMap(),
      {
          R::Command(kNextCommand, &CNewCardWizard::OnNext),
          R::Command(kFinishCommand, &CNewCardWizard::OnFinish),
          R::Command(kNextCancelCommand, &CNewCardWizard::OnCancelKey),
          R::Command(kFinishCancelCommand, &CNewCardWizard::OnCancelKey),
          R::ControlCommand(kNewCardEncryptionListId, CBN_SELCHANGE, &CNewCardWizard::OnEncryptionChange),
          R::ControlCommand(kNewCardPositionListId, CBN_SELCHANGE, &CNewCardWizard::OnPositionChange),
          R::ControlCommand(kNewCardPasswordFieldId, EN_CHANGE, &CNewCardWizard::OnPasswordChange),
          R::Notify(kNewCardSizeSpinId, UDN_DELTAPOS, &CNewCardWizard::OnSizeStep),
          R::Message(WM_LBUTTONDOWN, &CNewCardWizard::OnStylusDown),
      }};
  return &map;
}

BOOL CNewCardWizard::OnInitDialog() {
  // Frame, layout, controls with their contents, and the Next bar that the default "CAST-128"
  // asks for.
  CSkinFrame::OnInitDialog();
  SetFocus(controls_[kName]);
  ReadFreeSpace();
  return FALSE;
}

// Finish, and IDOK from anywhere: the page shown is checked and, when it passes, the wizard
// ends with the request complete.
void CNewCardWizard::OnOK() {
  HideInputPanel();
  if (!(page_ == Page::First ? CheckFirstPage() : CheckPasswordPage())) return;
  CSkinFrame::OnOK();
}

void CNewCardWizard::OnNext() {
  if (CheckFirstPage()) TurnToPasswordPage();
}

void CNewCardWizard::OnFinish() { OnOK(); }

void CNewCardWizard::OnCancelKey() { OnCancel(); }

// Return is the wizard's alone: Next on the first page, whatever the encryption; on the
// password page it fills the retype field first, then acts as Finish.
bool CNewCardWizard::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
      (message.hwnd == GetSafeHwnd() || IsChild(*this, message.hwnd))) {
    if (page_ == Page::First) {
      OnNext();
    } else if (GetWindowTextLengthW(controls_[kRetype]) == 0) {
      SetFocus(controls_[kRetype]);
    } else {
      OnOK();
    }
    return true;
  }
  return CSkinFrame::PreTranslateMessage(message);
}

bool CNewCardWizard::CheckFirstPage() {
  HideInputPanel();
  const std::u16string typedName = ControlText(kName);
  const std::u16string sizeText = ControlText(kSize);
  const new_card::FirstPage page{.typedName = typedName,
                                 .sizeText = sizeText,
                                 .megabytes = SendMessageW(controls_[kUnit], CB_GETCURSEL, 0, 0) == 0,
                                 .positionFolder = request_.positionFolder,
                                 .freeBytes = freeBytes_};
  const new_card::FirstPageAnswer answer =
      new_card::CheckFirstPage(page, [this](std::u16string_view name, std::u16string_view cardFile) {
        return store_.IsCardListed(name, cardFile);
      }, creationCheck_);
  if (answer.check != new_card::Check::Passed) {
    Tell(new_card::MessageOf(answer.check, freeBytes_));
    return false;
  }
  request_.name = answer.name;
  request_.size = answer.sizeBytes;
  request_.sizeUnit = SelectedText(kUnit);
  request_.timeout = new_card::TimeoutOf(SelectedText(kTimeout));
  return true;
}

bool CNewCardWizard::CheckPasswordPage() {
  HideInputPanel();
  platform::WipeContents(request_.password);
  ReadSecret(controls_[kPassword], request_.password);
  std::u16string retyped;
  ReadSecret(controls_[kRetype], retyped);
  const WipeOnExit wipeRetyped(retyped);
  const new_card::Check check = new_card::CheckPasswordPage(request_.password, retyped);
  if (check == new_card::Check::Passed) return true;
  platform::WipeContents(request_.password);
  request_.password.clear();
  Tell(new_card::MessageOf(check, freeBytes_));
  return false;
}

void CNewCardWizard::TurnToPasswordPage() {
  page_ = Page::Password;
  ReplaceMenuBar(*this, kFinishCancelMenuBarId);
  for (Control hidden : {kName, kSize, kSpin, kUnit, kPosition, kEncryption, kTimeout}) {
    ShowWindow(controls_[hidden], SW_HIDE);
  }
  ShowWindow(controls_[kPassword], SW_SHOW);
  ShowWindow(controls_[kRetype], SW_SHOW);
  InvalidateRect(*this, nullptr, FALSE);
  SetFocus(controls_[kPassword]);
}

void CNewCardWizard::OnEncryptionChange() {
  const bool encrypted = SelectedText(kEncryption) != new_card::kNoEncryption;
  encryptionFlag_ = encrypted ? 1 : 0;
  ReplaceMenuBar(*this, encrypted ? kNextCancelMenuBarId : kFinishCancelMenuBarId);
}

void CNewCardWizard::OnPositionChange() {
  request_.positionFolder = new_card::PositionFolderOf(SelectedText(kPosition));
  ReadFreeSpace();
}

// A query that fails counts as no room at all: a volume that cannot be measured is no place
// for a new card, and the user is told the 0 MB it offers.
void CNewCardWizard::ReadFreeSpace() {
  const std::optional<std::uint64_t> measured = freeSpace_(new_card::FreeSpaceFolderOf(SelectedText(kPosition)));
  freeBytes_ = static_cast<double>(measured.value_or(0));
}

void CNewCardWizard::OnPasswordChange() {
  std::u16string typed;
  ReadSecret(controls_[kPassword], typed);
  const WipeOnExit wipe(typed);
  strengthLevel_ = PasswordStrengthLevel(typed);
  InvalidateRect(*this, nullptr, FALSE);
}

// The spin never writes the field itself; each step is worked out from the field's text.
LRESULT CNewCardWizard::OnSizeStep(NMHDR* header) {
  const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
  if (const std::optional<std::u16string> text = new_card::SizeAfterStep(ControlText(kSize), step->iDelta)) {
    SetWindowTextW(controls_[kSize], text->c_str());
  }
  return 0;
}

// The stylus reaches the wizard itself only outside its controls. On the first page the focus
// stays where it was, so the user goes on typing there after putting the panel away.
LRESULT CNewCardWizard::OnStylusDown(WPARAM wParam, LPARAM lParam) {
  HideInputPanel();
  if (page_ == Page::Password) SetFocus(*this);
  return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

// The box takes the focus while it is open; the user comes back to the control they left.
void CNewCardWizard::Tell(const engine::UserMessage& message) {
  const HWND focused = GetFocus();
  showMessage_(this, message);
  if (focused && IsWindow(focused)) SetFocus(focused);
}

void CNewCardWizard::ComputeContentLayout() {
  const int s = ScreenScale();
  if (!labelFont_) labelFont_ = CreateDialogFont(s, FW_NORMAL);
  const int width = (ScreenLayoutClass() == kLayoutLandscape ? kLandscapeWidth : kPortraitWidth) * s;
  const int left = kMargin * s;
  const int right = width - kMargin * s;
  const auto rowTop = [&](int row) { return barHeight() + (kFirstRowGap + row * kRowPitch) * s; };
  const auto rowRect = [&](int row, int from, int to) {
    return RECT{from, rowTop(row), to, rowTop(row) + kFieldHeight * s};
  };

  const int labelRight =
      left + WidestText(labelFont_, {kFirstLabels[kNameRow], kFirstLabels[kSizeRow], kFirstLabels[kPositionRow],
                                     kFirstLabels[kEncryptionRow]});
  const int column = labelRight + kLabelFieldGap * s;
  for (int row = 0; row < kFirstRowCount; ++row) {
    firstLabels_[static_cast<std::size_t>(row)] = rowRect(row, left, labelRight);
  }
  const int timeoutLabelRight = left + WidestText(labelFont_, {kFirstLabels[kTimeoutRow]});
  firstLabels_[kTimeoutRow].right = timeoutLabelRight;

  places_[kName] = rowRect(kNameRow, column, right);
  places_[kSize] = rowRect(kSizeRow, column, column + kSizeFieldWidth * s);
  places_[kSpin] = rowRect(kSizeRow, places_[kSize].right - kUpDownWidth * s, places_[kSize].right);
  const int unitLeft = places_[kSize].right + kLabelFieldGap * s;
  places_[kUnit] = rowRect(kSizeRow, unitLeft, std::min(right, unitLeft + kUnitListWidth * s));
  places_[kPosition] = rowRect(kPositionRow, column, right);
  places_[kEncryption] = rowRect(kEncryptionRow, column, std::min(right, column + kEncryptionListWidth * s));
  // At the right edge; a label too long for the row narrows the list rather than run under it.
  places_[kTimeout] =
      rowRect(kTimeoutRow, std::max(timeoutLabelRight + kLabelFieldGap * s, right - kTimeoutListWidth * s), right);

  const int passwordLabelRight = left + WidestText(labelFont_, {kPasswordLabels[0], kPasswordLabels[1]});
  const int passwordColumn = passwordLabelRight + kLabelFieldGap * s;
  for (int row = 0; row < kPasswordRowCount; ++row) {
    passwordLabels_[static_cast<std::size_t>(row)] = rowRect(row, left, passwordLabelRight);
  }
  places_[kPassword] = rowRect(kPasswordRow, passwordColumn, right);
  places_[kRetype] = rowRect(kRetypeRow, passwordColumn, right);
  const int lastBottom = places_[kRetype].bottom;
  const int strengthTop = lastBottom + kStrengthLabelGap * s;
  strengthLabel_ = RECT{left, strengthTop, right, strengthTop + kStrengthLabelHeight * s};
  meter_ = RECT{left, lastBottom + kMeterTop * s, right, lastBottom + kMeterBottom * s};
}

HWND CNewCardWizard::MakeControl(Control control, const char16_t* windowClass, DWORD style, int id) {
  const RECT& at = places_[control];
  const HWND made = CreateWindowExW(0, windowClass, u"", WS_CHILD | style, at.left, at.top, RectWidth(at),
                                    RectHeight(at), *this, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                    nullptr, nullptr);
  if (made) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(&dialogFont()), FALSE);
  controls_[control] = made;
  return made;
}

void CNewCardWizard::AddEntries(Control list, std::span<const std::u16string_view> entries,
                                std::u16string_view selected) {
  for (std::u16string_view entry : entries) {
    const std::u16string text(entry);
    const LRESULT index = SendMessageW(controls_[list], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (entry == selected) SendMessageW(controls_[list], CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void CNewCardWizard::CreateControls() {
  constexpr DWORD kShown = WS_VISIBLE | WS_TABSTOP;
  MakeControl(kName, WC_EDITW, kShown | WS_BORDER | ES_AUTOHSCROLL, kNewCardNameFieldId);
  MakeControl(kSize, WC_EDITW, kShown | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER, kNewCardSizeFieldId);
  SetWindowTextW(controls_[kSize], u"1");
  // Made over the size field's right end, where it narrows the field by its own width.
  const HWND spin = MakeControl(kSpin, UPDOWN_CLASSW, WS_VISIBLE | UDS_WRAP | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                                kNewCardSizeSpinId);
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(kSpinMaximum, kSpinMinimum));
  SendMessageW(spin, UDM_SETBUDDY, static_cast<WPARAM>(controls_[kSize].ToParam()), 0);
  MakeControl(kUnit, WC_COMBOBOXW, kShown | CBS_DROPDOWNLIST, kNewCardUnitListId);
  AddEntries(kUnit, kUnits, new_card::kMegabytes);
  MakeControl(kPosition, WC_COMBOBOXW, kShown | CBS_DROPDOWNLIST, kNewCardPositionListId);
  std::vector<std::u16string> shown;
  for (const std::u16string& position : positions_) shown.push_back(new_card::ShownPosition(position));
  const std::vector<std::u16string_view> entries(shown.begin(), shown.end());
  AddEntries(kPosition, entries, new_card::kMainMemory);
  request_.positionFolder = new_card::PositionFolderOf(SelectedText(kPosition));
  MakeControl(kEncryption, WC_COMBOBOXW, kShown | CBS_DROPDOWNLIST, kNewCardEncryptionListId);
  AddEntries(kEncryption, kEncryptions, new_card::kCast128);
  MakeControl(kTimeout, WC_COMBOBOXW, kShown | CBS_DROPDOWNLIST, kNewCardTimeoutListId);
  AddEntries(kTimeout, engine::kTimeoutChoices, engine::kTimeoutChoices[0]);
  // The password page's fields wait hidden.
  MakeControl(kPassword, WC_EDITW, WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, kNewCardPasswordFieldId);
  MakeControl(kRetype, WC_EDITW, WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, kNewCardRetypeFieldId);
}

void CNewCardWizard::PlaceControls() {
  for (std::size_t control = 0; control < kControlCount; ++control) {
    if (control != kSpin) MoveControl(controls_[control], places_[control]);
  }
  // The spin takes its place from the field again, and narrows it once more.
  SendMessageW(controls_[kSpin], UDM_SETBUDDY, static_cast<WPARAM>(controls_[kSize].ToParam()), 0);
}

void CNewCardWizard::DestroyControls() {
  for (HWND& control : controls_) {
    if (control) platform::DestroyWindow(control);
    control = {};
  }
  labelFont_.reset();
}

void CNewCardWizard::DrawForeground(HDC dc) {
  if (labelFont_) dc->SelectObject(labelFont_);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  constexpr std::uint32_t kLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (page_ == Page::First) {
    for (std::size_t row = 0; row < kFirstRowCount; ++row) {
      RECT label = firstLabels_[row];
      dc->DrawText(kFirstLabels[row], &label, kLine);
    }
    return;
  }
  for (std::size_t row = 0; row < kPasswordRowCount; ++row) {
    RECT label = passwordLabels_[row];
    dc->DrawText(kPasswordLabels[row], &label, kLine);
  }
  // Top-aligned: the meter's word is drawn from the top of the same line.
  RECT strength = strengthLabel_;
  dc->DrawText(kStrengthLabel, &strength, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  DrawPasswordStrengthMeter(dc, strengthLevel_, meter_, POINT{kStrengthWordLeft * ScreenScale(), strengthLabel_.top});
}

std::u16string CNewCardWizard::ControlText(Control control) const {
  const HWND window = controls_[control];
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::u16string CNewCardWizard::SelectedText(Control list) const {
  const HWND window = controls_[list];
  const LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return {};
  const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}
