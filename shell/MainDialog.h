// CMainDialog: the card manager's main window. It shows the header and the card list, routes
// every card command (Tools menu, the list's popup, notices from the dismount program) to the
// card engine, enables the Tools menu by the selected card's state, and keeps the card
// information current.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardOperations.h"
#include "engine/CardTable.h"
#include "engine/CardTableSync.h"
#include "platform/ui/framework/WaitCursor.h"
#include "engine/CardEngine.h"
#include "shell/ListCardRows.h"
#include "shell/MainLayout.h"
#include "shell/SkinListCtrl.h"
#include "skin/SkinFrame.h"

// Resource ids of the window's template, menu bar and icon; the menu bar and icon share 128 as
// resources of different types.
inline constexpr int kMainDialogTemplate = 102;
inline constexpr int kMainMenuBar = 128;
inline constexpr int kProgramIcon = 128;
// Control id of the card list, used when CreateControls makes it.
inline constexpr int kCardListId = 1001;
// Refreshes the used space of mounted cards.
inline constexpr platform::UINT_PTR kRefreshTimer = 792;
// In milliseconds: 30000 gives one usage refresh every 30 seconds.
inline constexpr platform::UINT kRefreshPeriod = 30000;

// Tools menu and menu bar commands.
namespace command {
// These ids are what the message map routes; kUnusedA and kUnusedB are routed to OnIgnoredCommand,
// so choosing them does nothing.
inline constexpr platform::UINT kExit = 32774;
inline constexpr platform::UINT kNewCard = 32777;
inline constexpr platform::UINT kAddExistingCard = 32778;
inline constexpr platform::UINT kOptions = 32780;
inline constexpr platform::UINT kAbout = 32782;
inline constexpr platform::UINT kMount = 32815;
inline constexpr platform::UINT kDismount = 32816;
inline constexpr platform::UINT kChangePassword = 32817;
inline constexpr platform::UINT kUnusedA = 32818;
inline constexpr platform::UINT kDelete = 32819;
inline constexpr platform::UINT kProperties = 32820;
inline constexpr platform::UINT kResize = 32821;
inline constexpr platform::UINT kUnusedB = 32826;
inline constexpr platform::UINT kExplore = 32833;
}  // namespace command

// The private base lets only CMainDialog hand itself to CardOperations as that window interface.
class CMainDialog : public CSkinFrame, private engine::CardOperationsWindow {
 public:
  explicit CMainDialog(engine::CardEngine& engine);
  ~CMainDialog() override;

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  platform::BOOL OnInitDialog() override;
  void ComputeContentLayout() override;
  void CreateControls() override;
  void PlaceControls() override;
  void DestroyControls() override;
  void DrawBackground(platform::HDC dc) override;

 private:
  // What the card operations ask of the window.
  int ShowMessage(std::u16string_view text, std::uint32_t style) override;
  std::u16string AskPassword() override;
  void BeginWait() override;
  void EndWait() override;
  void RunChangePasswordDialog(std::u16string_view cardFilePath) override;
  std::optional<engine::CardProperties> RunPropertiesDialog(const engine::CardRecord& record) override;
  std::optional<std::uint32_t> RunResizeDialog(std::u16string_view cardFilePath, std::uint32_t usedBytes) override;
  std::u16string RunAddExistingDialog() override;
  std::optional<engine::NewCardRequest> RunNewCardWizard(const std::vector<std::u16string>& positions) override;
  bool AskRetry(std::u16string_view text, std::u16string_view caption) override;
  void HideInputPanel() override;

  // Passes the three widths to the list in the order card, size, used.
  void SetColumnWidths(const ColumnWidths& widths);

  platform::LRESULT OnInitMenuPopup(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMainTimer(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMainActivate(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMainSettingChange(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMainDestroy(platform::WPARAM, platform::LPARAM);

  void OnNewCard();
  void OnAddExistingCard();
  void OnOptions();
  void OnAbout();
  void OnMount();
  void OnDismount();
  void OnExplore();
  void OnChangePassword();
  void OnDelete();
  void OnProperties();
  void OnResize();
  void OnIgnoredCommand() {}
  void OnExit();
  platform::LRESULT OnCardMessage(platform::UINT message, platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMountChangeNotice(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnMountsChanged(platform::WPARAM, platform::LPARAM);

  // Commands of dialogs this version does not have yet.
  void TellNotAvailable();

  // The engine must outlive the window; its device and card list are handed to the helpers and
  // dialogs.
  engine::CardEngine& engine_;
  // Owned here; sync_ and operations_ keep references to it, and OnMainDestroy resets them before
  // emptying it.
  engine::CardTable table_;
  platform::HICON icon_ = nullptr;
  // Set by ComputeContentLayout and read when the list is created, moved and outlined.
  platform::RECT list_{};
  // Declared in dependency order, so default destruction frees operations_ first and cardList_
  // last, as DestroyControls does.
  std::unique_ptr<CSkinListCtrl> cardList_;
  std::unique_ptr<ListCardRows> rows_;
  std::unique_ptr<engine::CardTableSync> sync_;
  std::unique_ptr<engine::CardOperations> operations_;
  // Engaged only between BeginWait and EndWait.
  std::optional<platform::CWaitCursor> waitCursor_;
};
