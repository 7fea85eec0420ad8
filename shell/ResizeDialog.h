// CResizeDialog: asks for a card's new size in megabytes. A plain dialog from its template (no
// skinned frame) placed over the main window: a field with arrows beside it, "Resize" and
// "Cancel". It changes nothing itself: after IDOK the caller reads newSize() and resizes.
//
// Resize (and Return) asks for confirmation, then lets the card engine check the size (bounds,
// room on the card file's volume, data that a smaller card would cut off); a refusal is one
// message and the dialog stays with the user's text. Cancel and Escape end it with IDCANCEL.
//
// The input panel comes up when the field takes the focus and goes when the stylus goes down on
// the dialog outside its controls (in landscape the panel covers the buttons) and when the
// dialog ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/Device.h"
#include "platform/ui/framework/DialogBase.h"
#include "shell/DialogMessage.h"

// Where the dialog sits, in screen pixels, for the screen scale and layout class.
platform::RECT ResizeDialogPlacement(int screenScale, int layoutClass);

// The field's text as a number of megabytes: the decimal digits after any blanks and a sign, up
// to the first other character; 0 when there are none. Far too large numbers stay far too
// large rather than wrap.
std::int64_t ResizeMegabytesOf(std::u16string_view text);

// The field's text after one arrow step: `delta` 0 or less steps up (the arrows' range is left
// reversed, so the up arrow proposes -1), stopping at 4095; above 0 steps down, stopping at 1.
// Nothing for an empty field, which ignores the arrows.
std::optional<std::u16string> SteppedSizeText(std::u16string_view text, int delta);

class CResizeDialog : public platform::CDialogBase {
 public:
  // `cardFilePath`: its folder's volume must hold the growth. `usedBytes`: the bytes in use on
  // the card, which a smaller size would cut off. The device must outlive the dialog.
  CResizeDialog(platform::CWindowBase* parent, const platform::Device& device, std::u16string cardFilePath,
                std::uint32_t usedBytes, DialogMessageShower showMessage = ShowDialogMessage);
  ~CResizeDialog() override;

  // The new size in bytes; meaningful after IDOK.
  std::uint32_t newSize() const { return newSize_; }

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  platform::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnResize();
  void OnCancelButton();
  void OnFieldFocus();
  platform::LRESULT OnStep(platform::NMHDR* header);
  platform::LRESULT OnStylusDown(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnPaint(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnSettingChange(platform::WPARAM wParam, platform::LPARAM lParam);

  void PlaceWindow();
  std::u16string FieldText() const;

  const platform::Device& device_;
  const DialogMessageShower showMessage_;
  const std::u16string cardFilePath_;
  const std::uint32_t usedBytes_;
  std::uint32_t newSize_ = 0;
};
