// CSkinFrame: the frame every full-screen skinned window of the main program shares. A member
// derives from it, names its template, menu bar and title element, and adds only its own
// controls, content rectangles and drawing through the hooks below.
//
// The frame keeps the header images from initialisation to WM_DESTROY, paints double-buffered
// (white body, header, grey separator), lays itself out again on every screen reset, and shows
// the input panel for edit fields.
#pragma once
#include <cstdint>

#include "platform/ui/framework/DialogBase.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinFrameLayout.h"
#include "skin/SkinImages.h"

// Places the controls once more after a rotation into the landscape or square class.
inline constexpr platform::UINT_PTR kPlaceControlsTimer = 789;
inline constexpr platform::UINT kPlaceControlsDelay = 50;
inline constexpr platform::COLORREF kSeparatorColour = 0x797979;

struct SkinFrameSettings {
  int menuBarId = 0;
  FrameTitleElement title;
  int titleTopUnits = kDialogTitleTop;
  platform::UINT doneCommand = 0;  // the menu bar's "Done", 0 for none
  platform::UINT cancelCommand = 0;
};

class CSkinFrame : public platform::CDialogBase {
 public:
  CSkinFrame(int templateId, platform::CWindowBase* parent, const SkinFrameSettings& settings);
  ~CSkinFrame() override;

  const FrameHeaderLayout& headerLayout() const { return header_; }
  // B: the bar image's height, 0 without one.
  int barHeight() const { return bar_.height(); }

  const platform::MessageMap* GetMessageMap() const override { return ThisMessageMap(); }
  static const platform::MessageMap* ThisMessageMap();

 protected:
  platform::BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnWndMsg(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                platform::LRESULT& result) override;

  // The window's own part. Content layout runs after the header's; controls are created once
  // and placed at every layout; destruction runs in WM_DESTROY.
  virtual void ComputeContentLayout() {}
  virtual void CreateControls() {}
  virtual void PlaceControls() {}
  virtual void DestroyControls() {}
  virtual void DrawBackground(platform::HDC) {}
  virtual void DrawForeground(platform::HDC) {}

  // The frame's own handling, for members that add to a message the frame already takes.
  void ComputeLayout();
  void PlaceControlsWithoutScrollBars();
  platform::LRESULT OnTimer(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnSettingChange(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnActivate(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnDestroy(platform::WPARAM, platform::LPARAM);

 private:
  void LoadHeaderImages();
  void DrawHeader(platform::HDC dc);
  void ReleaseImages();

  platform::LRESULT OnPaint(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnEraseBackground(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnInitMenuPopup(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnStylusDown(platform::WPARAM, platform::LPARAM);

  const SkinFrameSettings settings_;
  CSkinBitmap bar_;
  CSkinBitmap icon_;
  SkinMask iconMask_;
  CSkinBitmap title_;
  SkinMask titleMask_;
  FrameHeaderLayout header_{};
};

// The input panel (the window of class "SipWndClass") shown or hidden; nothing without one.
void ShowInputPanel();
void HideInputPanel();
