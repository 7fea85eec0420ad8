// CAddExistingDialog: lets the user pick a card file that is not in the card list, from the
// device's folders and card files, and looks whether its key file lies beside it. It adds
// nothing itself: the caller reads chosenPath() and keyFileFound() afterwards and acts only on
// a chosen path (its return code carries no meaning).
//
// Add (and IDOK) takes the tree's selection: nothing, a folder or a file not ending in "nbl"
// gives "Invalid data file!" and the dialog stays; a card file ends it with its path kept.
// Cancel ends it with the path left empty.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/Device.h"
#include "shell/DialogMessage.h"
#include "shell/FolderBrowser.h"
#include "skin/SkinFrame.h"

inline constexpr std::u16string_view kInvalidDataFileText = u"Invalid data file!";

class CAddExistingDialog : public CSkinFrame {
 public:
  // The tree shows `device`, the program's own device outside tests; it must outlive the dialog.
  CAddExistingDialog(platform::CWindowBase* parent, const platform::Device& device,
                     DialogMessageShower showMessage = ShowDialogMessage);
  ~CAddExistingDialog() override;

  // The picked card file's full path; empty unless Add succeeded.
  const std::u16string& chosenPath() const { return chosenPath_; }
  // Set when a file named exactly as the card's key file lies in the card file's folder.
  bool keyFileFound() const { return keyFileFound_; }

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  void OnOK() override;
  void OnCancel() override;

  void ComputeContentLayout() override;
  void CreateControls() override;
  void PlaceControls() override;

 private:
  platform::LRESULT OnSize(platform::WPARAM wParam, platform::LPARAM lParam);
  bool KeyFileBeside(std::u16string_view cardFilePath) const;

  const platform::Device& device_;
  const DialogMessageShower showMessage_;
  CFolderBrowser browser_;
  platform::RECT treeRect_{};
  std::u16string chosenPath_;
  bool keyFileFound_ = false;
};
