// CChangePasswordDialog: asks for a card's old password, a new one and the new one again, and
// has the card engine rewrite the card's key file under the new one (engine::ChangeCardPassword
// holds the checks, their order and their messages). The dialog shows each answer, puts the
// focus where the user has to act, and ends with IDOK after every attempt that reached the key
// file, successful or not, or with IDCANCEL on Cancel; callers give the result no meaning.
//
// A meter under the retype field rates the new password at every change of its field; nothing
// refuses a password for its rating. The passwords read from the fields for an attempt are
// wiped before its message shows. Modal, on the user-interface thread; the device must outlive
// the dialog.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/files/Device.h"
#include "platform/ui/gdi/Gdi.h"
#include "shell/DialogMessage.h"
#include "skin/SkinFrame.h"

inline constexpr int kOldPasswordFieldId = 838;
inline constexpr int kNewPasswordFieldId = 839;
inline constexpr int kRetypePasswordFieldId = 840;

class CChangePasswordDialog : public CSkinFrame {
 public:
  CChangePasswordDialog(platform::CWindowBase* parent, const platform::Device& device,
                        DialogMessageShower showMessage = ShowDialogMessage);
  ~CChangePasswordDialog() override;

  // The card file whose key file is checked and rewritten; set before DoModal.
  void SetCardFilePath(std::u16string_view cardFilePath) { cardFilePath_ = cardFilePath; }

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
  enum Row { kOldRow, kNewRow, kRetypeRow, kRowCount };

  // Reads the three fields, has the engine check and rewrite, and wipes what it read.
  engine::PasswordChange TryChange() const;
  void OnNewPasswordChange();
  bool FieldIsEmpty(Row row) const;

  const platform::Device& device_;
  const DialogMessageShower showMessage_;
  std::u16string cardFilePath_;
  // The meter's level: -1 (nothing drawn) until the new password field first changes.
  int strengthLevel_ = -1;

  platform::HFONT labelFont_;
  std::array<platform::RECT, kRowCount> labelRects_{};
  std::array<platform::RECT, kRowCount> fieldRects_{};
  platform::RECT strengthLabelRect_{};
  platform::RECT meterRect_{};
  std::array<platform::HWND, kRowCount> fields_{};
};
