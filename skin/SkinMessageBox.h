// CSkinMessageBox and SkinMessageBox: the one way the main program shows a message. A skinned
// box 236s wide (s the screen scale) with an image header carrying the caption and an icon, the
// text, and one or two image buttons. It zooms open from the screen centre, plays the sound of
// its kind of message, can be dragged by its header, and shrinks away when a button is
// released. The caller gets the button's id, as from the system's message box.
//
// One instance serves the process: made by the first call, reused by later ones, deleted by
// DeleteSharedMessageBox when the main window goes. Each program lists kMessageBoxTemplate
// under kMessageBoxTemplateId in its own ResourceModule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/framework/DialogBase.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinImages.h"
#include "skin/SkinMessageBoxLayout.h"

inline constexpr int kMessageBoxTemplateId = 151;
extern const platform::DialogTemplate kMessageBoxTemplate;

// Answer of a box whose images are missing; its low 4 bits, which the caller sees, are 0.
inline constexpr platform::INT_PTR kMessageBoxImagesMissing = 48;

inline constexpr platform::UINT_PTR kOpeningTimer = 9999;
inline constexpr platform::UINT_PTR kClosingTimer = 9998;
inline constexpr platform::UINT kAnimationPeriod = 1;

class CSkinMessageBox : public platform::CDialogBase {
 public:
  explicit CSkinMessageBox(platform::CWindowBase* parent);
  ~CSkinMessageBox() override;

  const platform::MessageMap* GetMessageMap() const override { return ThisMessageMap(); }
  static const platform::MessageMap* ThisMessageMap();
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

  // Runs one message to its end; answers the released button's id (1, 2, 4, 6 or 7), 1 or 2
  // for the hardware OK and cancel keys, 0 when the skin lacks the box's images. Type bits
  // above bit 7 are ignored.
  int Show(std::u16string_view text, std::u16string_view caption, std::uint32_t type);

  platform::CWindowBase* owner() const { return owner_; }
  bool IsRunning() const { return running_; }
  const MessageBoxLayout& layout() const { return layout_; }

 protected:
  platform::BOOL OnInitDialog() override;

 private:
  static constexpr int kNoButton = -1;

  bool LoadImages();
  void ReleaseImages();
  void CreateFonts();
  void ComputeLayout();
  void RenderContent();
  void DrawButton(platform::HDC dc, const MessageBoxButton& button, CSkinBitmap& image);
  // Where the window's client area sits in the content bitmap: the box shows its centre part.
  platform::POINT ContentOffset() const;
  void MoveBox(platform::BOOL repaint);
  void Recentre();

  platform::LRESULT OnPaint(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnEraseBackground(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnTimer(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnStylusDown(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnStylusMove(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnStylusUp(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnDestroy(platform::WPARAM, platform::LPARAM);

  platform::CWindowBase* const owner_;
  std::u16string text_;
  std::u16string caption_;
  std::uint32_t type_ = 0;

  // Resolved once, for this screen's resolution.
  const std::u16string frameIndexPath_;
  const std::u16string framePath_;
  const std::u16string iconIndexPath_;
  const std::u16string iconPath_;
  const std::u16string iconMaskIndexPath_;
  const std::u16string iconMaskPath_;

  CSkinBitmap icon_;
  SkinMask iconMask_;
  CSkinBitmap header_;
  CSkinBitmap button_;
  CSkinBitmap pressedButton_;

  platform::HFONT textFont_;
  platform::HFONT buttonFont_;
  platform::HFONT captionFont_;

  MessageBoxLayout layout_;
  CSkinBitmap content_;
  BoxPlacement box_;

  bool running_ = false;
  bool animating_ = false;
  int pressed_ = kNoButton;
  bool dragging_ = false;
  platform::POINT dragOrigin_;
};

// Shows a message in the process's shared box (see CSkinMessageBox::Show). `parent` is the
// window that waits while the box is open; it may be null.
int SkinMessageBox(platform::CWindowBase* parent, std::u16string_view text, std::u16string_view caption,
                   std::uint32_t type);

// Deletes the shared box; the main window calls it when it is destroyed.
void DeleteSharedMessageBox();
