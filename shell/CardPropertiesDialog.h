// CCardPropertiesDialog: one card's name, size, encryption and idle time-out. While the card is
// not mounted the user may rename it and pick another time-out: Done checks the new name with
// the card engine (engine::CheckCardName), shows a refusal and stays, or ends with IDOK and
// answers the trimmed name and the time-out in milliseconds. A mounted card's Done answers its
// name and time-out unchanged, without a check. The caller writes the changes; IDCANCEL leaves
// everything as it was. "Change Password" runs the change-password dialog for the card's file
// and leaves this dialog as it was. Return does nothing here.
//
// Modal, on the user-interface thread; the device and the card list store must outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/CardListStore.h"
#include "engine/CardRecord.h"
#include "platform/files/Device.h"
#include "platform/ui/gdi/Gdi.h"
#include "shell/DialogMessage.h"
#include "skin/SkinFrame.h"

inline constexpr int kChangePasswordButtonId = 837;
inline constexpr int kCardNameFieldId = 839;
inline constexpr int kTimeoutListId = 840;

class CCardPropertiesDialog : public CSkinFrame {
 public:
  CCardPropertiesDialog(platform::CWindowBase* parent, const engine::CardRecord& card, const platform::Device& device,
                        const engine::CardListStore& store, DialogMessageShower showMessage = ShowDialogMessage);
  ~CCardPropertiesDialog() override;

  // Valid after IDOK.
  const std::u16string& newName() const { return newName_; }
  std::uint32_t newTimeout() const { return newTimeout_; }

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  void OnOK() override;
  bool PreTranslateMessage(platform::MSG& message) override;

  void ComputeContentLayout() override;
  void CreateControls() override;
  void PlaceControls() override;
  void DestroyControls() override;
  void DrawForeground(platform::HDC dc) override;

 private:
  enum Row { kNameRow, kSizeRow, kPasswordRow, kEncryptionRow, kTimeoutRow, kRowCount };

  void OnChangePassword();
  void PreselectTimeout();
  // The chosen entry's milliseconds; the card's own time-out while no entry is chosen.
  std::uint32_t ChosenTimeout() const;

  const engine::CardRecord card_;
  const platform::Device& device_;
  const engine::CardListStore& store_;
  const DialogMessageShower showMessage_;
  std::u16string newName_;
  std::uint32_t newTimeout_ = 0;

  platform::HFONT labelFont_;
  platform::HFONT valueFont_;
  std::array<platform::RECT, kRowCount> labelRects_{};
  std::array<platform::RECT, kRowCount> valueRects_{};
  platform::HWND nameField_;
  platform::HWND passwordButton_;
  platform::HWND timeoutList_;
};
