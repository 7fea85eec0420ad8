// CNewCardWizard: the two pages on which the user describes a new card before the New Card
// command creates it. The first page takes the name, the size in megabytes (with a spin), the
// unit, the encryption, the position (a storage card or main memory) and the idle time-out; the
// password page, reached with Next, takes the password twice under a strength meter. Each page
// is checked when the user goes on (new_card::CheckFirstPage, CheckPasswordPage): the first
// fault is told in one message box and the wizard stays as the user left it, page and focus
// included. Choosing "None" offers Finish on the first page instead of Next; Return there still
// goes on to the password page. There is no way back to the first page.
//
// The caller gives the storage positions (the storage cards' names, then "Main Memory") before
// DoModal and reads request() after IDOK; IDCANCEL leaves nothing to do. The wizard writes
// nothing: no file, no registry value. The password it read is wiped with the wizard.
//
// Modal, on the user-interface thread; the card list store must outlive the wizard.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/CardListStore.h"
#include "platform/files/Device.h"
#include "platform/ui/gdi/Gdi.h"
#include "shell/DialogMessage.h"
#include "shell/NewCardWizardRules.h"
#include "skin/SkinFrame.h"

inline constexpr int kNewCardNameFieldId = 4437;
inline constexpr int kNewCardSizeFieldId = 4440;
inline constexpr int kNewCardSizeSpinId = 4112;
inline constexpr int kNewCardUnitListId = 4128;
inline constexpr int kNewCardPositionListId = 4129;
inline constexpr int kNewCardEncryptionListId = 4130;
inline constexpr int kNewCardTimeoutListId = 4131;
inline constexpr int kNewCardPasswordFieldId = 4438;
inline constexpr int kNewCardRetypeFieldId = 4439;

// The free bytes of the volume that holds a device folder; nothing when it cannot be measured.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(std::u16string_view folder)>;

// The device's own answer (GetDiskFreeSpaceEx, all free bytes of the volume).
FreeSpaceQuery FreeSpaceOnDevice(const platform::Device& device);

class CNewCardWizard : public CSkinFrame {
 public:
  CNewCardWizard(platform::CWindowBase* parent, const engine::CardListStore& store, FreeSpaceQuery freeSpace,
                 DialogMessageShower showMessage = ShowDialogMessage);
  ~CNewCardWizard() override;

  // The storage cards' names as the storage-card list has them, then "Main Memory"; set before
  // DoModal.
  void SetPositions(std::vector<std::u16string> positions) { positions_ = std::move(positions); }
  // What card creation would refuse of a name at a position; checked on the first page so the
  // user can choose again. Without it only the card list is asked.
  void SetCreationCheck(new_card::CreationQuery check) { creationCheck_ = std::move(check); }

  // Complete after IDOK: the trimmed name, the position folder ("\" or "\<card>\"), the size in
  // bytes and its unit, the time-out in milliseconds and the password (empty when the password
  // page was never shown).
  const engine::NewCardRequest& request() const { return request_; }
  // 1 for "CAST-128", 0 for "None"; creation goes by the password alone.
  std::uint32_t encryptionFlag() const { return encryptionFlag_; }

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  platform::BOOL OnInitDialog() override;
  void OnOK() override;
  bool PreTranslateMessage(platform::MSG& message) override;

  void ComputeContentLayout() override;
  void CreateControls() override;
  void PlaceControls() override;
  void DestroyControls() override;
  void DrawForeground(platform::HDC dc) override;

 private:
  enum class Page { First, Password };
  enum Control {
    kName,
    kSize,
    kSpin,
    kUnit,
    kPosition,
    kEncryption,
    kTimeout,
    kPassword,
    kRetype,
    kControlCount
  };
  enum FirstRow { kNameRow, kSizeRow, kPositionRow, kEncryptionRow, kTimeoutRow, kFirstRowCount };
  enum PasswordRow { kPasswordRow, kRetypeRow, kPasswordRowCount };

  void OnNext();
  void OnFinish();
  void OnCancelKey();
  void OnEncryptionChange();
  void OnPositionChange();
  void OnPasswordChange();
  platform::LRESULT OnSizeStep(platform::NMHDR* header);
  platform::LRESULT OnStylusDown(platform::WPARAM wParam, platform::LPARAM lParam);

  // The checks of the page shown; each reads the fields afresh and puts the input panel away.
  bool CheckFirstPage();
  bool CheckPasswordPage();
  void TurnToPasswordPage();
  void ReadFreeSpace();
  void Tell(const engine::UserMessage& message);

  platform::HWND MakeControl(Control control, const char16_t* windowClass, platform::DWORD style, int id);
  std::u16string ControlText(Control control) const;
  std::u16string SelectedText(Control list) const;
  // Appends the entries in their order and selects the (last) one equal to `selected`.
  void AddEntries(Control list, std::span<const std::u16string_view> entries, std::u16string_view selected);

  const engine::CardListStore& store_;
  const FreeSpaceQuery freeSpace_;
  const DialogMessageShower showMessage_;
  std::vector<std::u16string> positions_;
  new_card::CreationQuery creationCheck_;

  Page page_ = Page::First;
  engine::NewCardRequest request_;
  std::uint32_t encryptionFlag_ = 1;
  double freeBytes_ = 0;
  // The meter's level: -1 (nothing drawn) until the password field first changes.
  int strengthLevel_ = -1;

  platform::HFONT labelFont_;
  std::array<platform::RECT, kFirstRowCount> firstLabels_{};
  std::array<platform::RECT, kPasswordRowCount> passwordLabels_{};
  platform::RECT strengthLabel_{};
  platform::RECT meter_{};
  std::array<platform::RECT, kControlCount> places_{};
  std::array<platform::HWND, kControlCount> controls_{};
};
