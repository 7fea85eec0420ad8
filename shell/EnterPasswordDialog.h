// CEnterPasswordDialog: asks for a card's password before it is mounted. It only hands the text
// back; the caller checks it against the key file.
//
// Done (and IDOK) ends it with IDOK and keeps the field's text as the password, an empty one
// included; Cancel clears the field and ends it with IDCANCEL, leaving the password empty.
// Return in an empty field puts the focus back into it; otherwise Return is Done.
#pragma once

#include <string>

#include "platform/ui/gdi/Gdi.h"
#include "skin/SkinFrame.h"

inline constexpr int kPasswordFieldId = 13380;

class CEnterPasswordDialog : public CSkinFrame {
 public:
  explicit CEnterPasswordDialog(platform::CWindowBase* parent);
  // The password is a secret: its copy here is wiped when the dialog object goes.
  ~CEnterPasswordDialog() override;

  // The field's text when the dialog ended with IDOK; empty otherwise.
  const std::u16string& password() const { return password_; }

 protected:
  platform::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool PreTranslateMessage(platform::MSG& message) override;

  void ComputeContentLayout() override;
  void CreateControls() override;
  void PlaceControls() override;
  void DestroyControls() override;
  void DrawForeground(platform::HDC dc) override;

 private:
  bool FieldIsEmpty() const;
  void ForgetPassword();

  std::u16string password_;
  platform::HFONT labelFont_;
  platform::RECT labelRect_{};
  platform::RECT fieldRect_{};
  platform::HWND field_;
};
