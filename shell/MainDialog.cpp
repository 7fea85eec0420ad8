/*
 * The card manager's main window: it builds the card list and the engine helpers that work on it,
 * routes menu commands, list-popup messages and engine notices to those helpers, and answers their
 * requests for dialogs and message boxes. CreateControls builds the list, a ListCardRows view over
 * it, then a CardTableSync and a CardOperations that share table_ and that view, and loads the
 * table. DestroyControls and OnMainDestroy release the helpers before the list or table they refer
 * to. A refresh timer and each activation ask the sync to refresh the used space. Command handlers
 * check operations_ first, so they do nothing while the controls do not exist.
 */
#include "shell/MainDialog.h"

#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/window/Paint.h"
#include "shell/AboutDialog.h"
#include "shell/AddExistingDialog.h"
#include "shell/CardListRules.h"
#include "shell/CardPropertiesDialog.h"
#include "shell/ChangePasswordDialog.h"
#include "shell/EnterPasswordDialog.h"
#include "shell/NewCardWizard.h"
#include "shell/ResizeDialog.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinMessageBox.h"

using namespace platform;

namespace {

// Caption of every box raised through ShowMessage; AskRetry takes its caption from the caller
// instead.
constexpr std::u16string_view kCaption = u"Velnor";
constexpr std::u16string_view kNotAvailableText = u"This command is not available in this version.";
constexpr std::uint32_t kMessageIconInformation = 0x40;  // MB_ICONINFORMATION
// A sector transfer on a storage card that keeps failing: Retry or Cancel, above everything.
constexpr std::uint32_t kSectorRetryStyle = 0x05 | 0x10 | 0x40000;  // MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST
// Zero-based position of the Card Operations submenu in the Tools menu; it is used both to gray
// that entry by position and to fetch its submenu.
constexpr int kCardOperationsPosition = 2;
// Text of the filler rows; ToolsMenuStateFor treats a selected name equal to "blank" as no card,
// so the two spellings must stay the same.
constexpr std::u16string_view kSeparatorText = u"blank";

}  // namespace

// The icon is loaded once here from the program's own module; OnInitDialog hands it to the window
// as both the big and the small icon.
CMainDialog::CMainDialog(engine::CardEngine& engine)
    : CSkinFrame(kMainDialogTemplate, nullptr,
                 SkinFrameSettings{.menuBarId = kMainMenuBar, .title = {102, 103}, .titleTopUnits = kMainWindowTitleTop}),
      engine_(engine),
      icon_(LoadIconW(GetModuleHandleW(nullptr), kProgramIcon)) {}

CMainDialog::~CMainDialog() = default;

const MessageMap* CMainDialog::GetMessageMap() const {
  using R = Routes<CMainDialog>;
  // Built on the first call and shared by every instance, with CSkinFrame's map named as its base;
  // the card message range covers offsets 0 to 10, which OnCardMessage decodes.
  static const MessageMap map{
      CSkinFrame::ThisMessageMap(),
      {
          R::Message(WM_INITMENUPOPUP, &CMainDialog::OnInitMenuPopup),
          R::Message(WM_TIMER, &CMainDialog::OnMainTimer),
          R::Message(WM_ACTIVATE, &CMainDialog::OnMainActivate),
          R::Message(WM_SETTINGCHANGE, &CMainDialog::OnMainSettingChange),
          R::Message(WM_DESTROY, &CMainDialog::OnMainDestroy),
          R::Command(command::kNewCard, &CMainDialog::OnNewCard),
          R::Command(command::kAddExistingCard, &CMainDialog::OnAddExistingCard),
          R::Command(command::kOptions, &CMainDialog::OnOptions),
          R::Command(command::kAbout, &CMainDialog::OnAbout),
          R::Command(command::kExit, &CMainDialog::OnExit),
          R::Command(command::kMount, &CMainDialog::OnMount),
          R::Command(command::kDismount, &CMainDialog::OnDismount),
          R::Command(command::kChangePassword, &CMainDialog::OnChangePassword),
          R::Command(command::kDelete, &CMainDialog::OnDelete),
          R::Command(command::kProperties, &CMainDialog::OnProperties),
          R::Command(command::kResize, &CMainDialog::OnResize),
          R::Command(command::kExplore, &CMainDialog::OnExplore),
          R::Command(command::kUnusedA, &CMainDialog::OnIgnoredCommand),
          R::Command(command::kUnusedB, &CMainDialog::OnIgnoredCommand),
          R::MessageRange(WM_USER + kFirstCardCommand, WM_USER + kFirstCardCommand + 10, &CMainDialog::OnCardMessage),
          R::Message(engine::kMountChangeNoticeMessage, &CMainDialog::OnMountChangeNotice),
          R::Message(engine::kMountsChangedMessage, &CMainDialog::OnMountsChanged),
      }};
  return &map;
}

BOOL CMainDialog::OnInitDialog() {
  SendMessageW(*this, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  SendMessageW(*this, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  CenterWindow();
  CSkinFrame::OnInitDialog();
  // Every kRefreshPeriod milliseconds (30 s) OnMainTimer refreshes the used space; until the first
  // tick the list shows what LoadCardTable produced.
  SetTimer(*this, kRefreshTimer, kRefreshPeriod, nullptr);
  return TRUE;
}

void CMainDialog::ComputeContentLayout() {
  // Only the list rectangle is kept, so the title and icon widths are passed as 0.
  list_ = ComputeMainLayout(ScreenScale(), ScreenLayoutClass(), barHeight(), 0, 0).list;
}

void CMainDialog::CreateControls() {
  // A second call keeps the existing list and helpers instead of building them again.
  if (cardList_) return;
  cardList_ = std::make_unique<CSkinListCtrl>();
  cardList_->Create(list_, this, kCardListId, 0, true);
  // For example, a list 228 pixels wide at scale 1 gets columns of 114, 57 and 56.
  SetColumnWidths(CreationColumnWidths(list_, ScreenScale()));
  // Order matters: rows_ wraps cardList_, and sync_ and operations_ keep references to rows_ and
  // table_, so they are built after them and reset before them.
  rows_ = std::make_unique<ListCardRows>(*cardList_);
  sync_ = std::make_unique<engine::CardTableSync>(table_, *rows_, engine_.protocol, engine_.cardList, engine_.device);
  // The cast picks the privately inherited CardOperationsWindow base, through which the operations
  // call ShowMessage, AskPassword and the Run…Dialog methods below.
  operations_ = std::make_unique<engine::CardOperations>(
      table_, *rows_, engine_, static_cast<engine::CardOperationsWindow&>(*this), platform::ThisBroadcast());
  // LoadCardTable fills table_ and the rows; its count tells the list how many rows are real
  // cards, so the rows after them are filler.
  const std::uint32_t cards = sync_->LoadCardTable();
  cardList_->SetRealRowCount(static_cast<int>(cards));
  cardList_->SetSeparatorText(kSeparatorText);
}

void CMainDialog::PlaceControls() {
  // Before CreateControls has run there is nothing to move.
  if (!cardList_) return;
  MoveWindow(*cardList_, list_.left, list_.top, RectWidth(list_), RectHeight(list_), TRUE);
  // For example, a list 456 pixels wide at scale 2 gets 228, 114 and 110: the used column loses
  // two scale units here against one at creation.
  SetColumnWidths(PlacementColumnWidths(list_, ScreenScale()));
  // After the move, so the filler rows match the list's new height.
  cardList_->FillPage();
}

void CMainDialog::DestroyControls() {
  // The reverse of the creation order, so no helper outlives the rows view or the list it points
  // into.
  operations_.reset();
  sync_.reset();
  rows_.reset();
  if (cardList_) cardList_->DestroyWindow();
  cardList_.reset();
}

void CMainDialog::SetColumnWidths(const ColumnWidths& widths) {
  cardList_->SetColumnWidths(widths.card, widths.size, widths.used);
}

void CMainDialog::DrawBackground(HDC dc) {
  // The outline scales with the screen; the null brush leaves the list's interior unpainted, and
  // both previous objects are put back afterwards.
  const HPEN pen = CreatePen(PS_SOLID, ScreenScale(), RGB(0, 0, 0));
  const HPEN previousPen = dc->SelectObject(pen);
  const HBRUSH previousBrush = dc->SelectObject(GetStockBrush(NULL_BRUSH));
  dc->Rectangle(list_.left, list_.top, list_.right, list_.bottom);
  dc->SelectObject(previousBrush);
  dc->SelectObject(previousPen);
}

int CMainDialog::ShowMessage(std::u16string_view text, std::uint32_t style) {
  return SkinMessageBox(this, text, kCaption, style);
}

// The dialog's result is not checked; the caller gets whatever password() holds once the dialog
// closes.
std::u16string CMainDialog::AskPassword() {
  CEnterPasswordDialog dialog(this);
  dialog.DoModal();
  return dialog.password();
}

// The optional holds the wait cursor only between BeginWait and EndWait; a second BeginWait
// replaces the first.
void CMainDialog::BeginWait() { waitCursor_.emplace(); }
void CMainDialog::EndWait() { waitCursor_.reset(); }

void CMainDialog::RunChangePasswordDialog(std::u16string_view cardFilePath) {
  CChangePasswordDialog dialog(this, engine_.device);
  dialog.SetCardFilePath(cardFilePath);
  dialog.DoModal();
}

std::optional<engine::CardProperties> CMainDialog::RunPropertiesDialog(const engine::CardRecord& record) {
  CCardPropertiesDialog dialog(this, record, engine_.device, engine_.cardList);
  // Anything but OK, including cancel, gives no properties; otherwise the new name and time-out.
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return engine::CardProperties{dialog.newName(), dialog.newTimeout()};
}

std::optional<std::uint32_t> CMainDialog::RunResizeDialog(std::u16string_view cardFilePath, std::uint32_t usedBytes) {
  CResizeDialog dialog(this, engine_.device, std::u16string(cardFilePath), usedBytes);
  // As with properties: a size only when the dialog ends with OK.
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.newSize();
}

std::u16string CMainDialog::RunAddExistingDialog() {
  CAddExistingDialog dialog(this, engine_.device);
  dialog.DoModal();
  return dialog.chosenPath();
}

std::optional<engine::NewCardRequest> CMainDialog::RunNewCardWizard(const std::vector<std::u16string>& positions) {
  // The free-space query and the creation check both use engine_.device; the lambda captures this
  // and is only called while the wizard is modal.
  CNewCardWizard wizard(this, engine_.cardList, FreeSpaceOnDevice(engine_.device));
  wizard.SetPositions(positions);
  wizard.SetCreationCheck([this](std::u16string_view name, std::u16string_view positionFolder) {
    return engine::CheckNewCardPlace(engine_.device, engine_.cardList, name, positionFolder);
  });
  if (wizard.DoModal() != IDOK) return std::nullopt;
  return wizard.request();
}

bool CMainDialog::AskRetry(std::u16string_view text, std::u16string_view caption) {
  // True only when the user picks Retry in the topmost Retry/Cancel box; Cancel or any other
  // result ends the retries.
  return SkinMessageBox(this, text, caption, kSectorRetryStyle) == kResultRetry;
}

// The global function is named explicitly, because an unqualified call here would be this member
// calling itself.
void CMainDialog::HideInputPanel() { ::HideInputPanel(); }

LRESULT CMainDialog::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
  // Default processing runs first, then the enable states are changed; its result is what the
  // message returns.
  const LRESULT result = DefWindowProc(WM_INITMENUPOPUP, wParam, lParam);
  const auto menu = reinterpret_cast<HMENU>(wParam);
  // The Card Operations submenu opens too; only the Tools menu itself is set up here.
  if (!cardList_ || GetMenuItemID(menu, 0) != command::kNewCard) return result;
  // The row value in column 0 is 1 for a mounted card, and -1 when no row is selected.
  const CSkinListCtrl::SelectedCard selected = cardList_->QuerySelectedCard();
  const int rowValue = cardList_->GetRowValue(selected.row, 0);
  const std::optional<engine::CardRecord> record = table_.FindRecordByName(selected.name);
  const ToolsMenuState state =
      ToolsMenuStateFor(table_.empty(), selected.name, rowValue, record && record->passwordRequired != 0);
  const auto enabled = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
  // The submenu's entry is grayed by position, since it carries no command id of its own.
  EnableMenuItem(menu, kCardOperationsPosition, MF_BYPOSITION | enabled(state.cardOperations));
  // The submenu's items are set only when it can be opened at all.
  if (state.cardOperations) {
    const HMENU operations = GetSubMenu(menu, kCardOperationsPosition);
    EnableMenuItem(operations, command::kChangePassword, MF_BYCOMMAND | enabled(state.changePassword));
    EnableMenuItem(operations, command::kMount, MF_BYCOMMAND | enabled(state.mount));
    EnableMenuItem(operations, command::kDismount, MF_BYCOMMAND | enabled(state.dismount));
  }
  return result;
}

LRESULT CMainDialog::OnMainTimer(WPARAM wParam, LPARAM lParam) {
  // Only the refresh timer is handled here; any other timer id goes to the frame's own OnTimer.
  if (wParam == kRefreshTimer) {
    if (sync_) sync_->RefreshUsage();
    return 0;
  }
  return OnTimer(wParam, lParam);
}

LRESULT CMainDialog::OnMainActivate(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = OnActivate(wParam, lParam);
  // Only WA_ACTIVE refreshes, not a click activation; the two UpdateWindow calls paint the new
  // figures at once instead of waiting for the next paint cycle.
  if (LOWORD(wParam) == WA_ACTIVE && sync_) {
    sync_->RefreshUsage();
    UpdateWindow(*cardList_);
    UpdateWindow(*this);
  }
  return result;
}

LRESULT CMainDialog::OnMainSettingChange(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
  if (wParam == SETTINGCHANGE_RESET) {
    // A dialog open over this window keeps the activation, the focus and its input panel.
    if (GetActiveWindow() == *this) {
      HideInputPanel();
      SetFocus(*this);
    }
    // Layout, then placement, then a full repaint with erase, so nothing from the old layout stays
    // on screen.
    ComputeLayout();
    PlaceControlsWithoutScrollBars();
    InvalidateRect(*this, nullptr, TRUE);
  }
  return result;
}

LRESULT CMainDialog::OnMainDestroy(WPARAM wParam, LPARAM lParam) {
  // The timer is killed before sync_ goes, so no refresh tick reaches a reset helper.
  DeleteSharedMessageBox();
  KillTimer(*this, kRefreshTimer);
  // The engine's helpers hold the table; they go before it is emptied.
  operations_.reset();
  sync_.reset();
  // The table is emptied here, while rows_ and the list remain until DestroyControls.
  table_ = engine::CardTable();
  return OnDestroy(wParam, lParam);
}

void CMainDialog::TellNotAvailable() { ShowMessage(kNotAvailableText, kMessageIconInformation); }

void CMainDialog::OnNewCard() {
  if (operations_) operations_->CreateNewCard();
}
void CMainDialog::OnAddExistingCard() {
  if (operations_) operations_->AddExistingCard();
}
void CMainDialog::OnOptions() { TellNotAvailable(); }

void CMainDialog::OnAbout() {
  CAboutDialog about(this);
  about.DoModal();
}

void CMainDialog::OnMount() {
  if (operations_) operations_->MountSelectedCard();
}

void CMainDialog::OnDismount() {
  if (operations_) operations_->DismountSelectedCard();
}

void CMainDialog::OnExplore() {
  if (operations_) operations_->ExploreSelectedCard();
}

void CMainDialog::OnChangePassword() {
  if (operations_) operations_->ChangePasswordOfSelectedCard();
}

void CMainDialog::OnDelete() {
  if (operations_) operations_->DeleteSelectedCard();
}

void CMainDialog::OnProperties() {
  if (operations_) operations_->EditPropertiesOfSelectedCard();
}

void CMainDialog::OnResize() {
  if (operations_) operations_->ResizeSelectedCard();
}

// Exit closes the window through the dialog's OK path.
void CMainDialog::OnExit() { OnOK(); }

// The list's popup forwards command n as WM_USER + n: the same handlers as the menu's.
LRESULT CMainDialog::OnCardMessage(UINT message, WPARAM, LPARAM) {
  // The routed range holds this difference between 0 and 10, so the unsigned subtraction cannot
  // wrap.
  switch (message - WM_USER - kFirstCardCommand) {
    case 0: OnMount(); break;
    case 1: OnDismount(); break;
    case 2: OnChangePassword(); break;
    case 4: OnDelete(); break;
    case 5: OnProperties(); break;
    case 6: OnResize(); break;
    case 8: OnExplore(); break;
    default: break;  // 3, 7 and 10 are accepted and do nothing
  }
  return 0;
}

LRESULT CMainDialog::OnMountChangeNotice(WPARAM, LPARAM) {
  // Both engine notices are dropped while the controls, and with them sync_, do not exist.
  if (sync_) sync_->TakeMountChangeNotice();
  return 0;
}

LRESULT CMainDialog::OnMountsChanged(WPARAM, LPARAM) {
  if (sync_) sync_->ResyncMountedFlags();
  return 0;
}
