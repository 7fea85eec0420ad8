// CAboutDialog: the box the Tools menu's "About" shows: the product's icon, version line and
// logo, and how to reach its makers. Not a skinned frame: no header, its own paint, its own
// place on the screen per layout class.
#pragma once

#include <string>

#include "platform/ui/framework/DialogBase.h"
#include "platform/ui/gdi/Gdi.h"
#include "skin/SkinBitmap.h"

// "Velnor v1.0 Build 1".
std::u16string AboutVersionLine();

// Where the box sits: below the task bar, as wide as the layout class, above the menu bar.
platform::RECT AboutBoxPlacement(int screenScale, int layoutClass);

class CAboutDialog : public platform::CDialogBase {
 public:
  explicit CAboutDialog(platform::CWindowBase* parent);
  ~CAboutDialog() override;

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  platform::BOOL OnInitDialog() override;
  void OnCancel() override;

 private:
  void CreateMenuBar();
  void CreateFonts();
  void LoadImages();
  void PlaceWindow();
  void ReleaseResources();
  void DrawContent(platform::HDC dc, const platform::RECT& client);
  void DrawContactLines(platform::HDC dc, const platform::RECT& client);

  platform::LRESULT OnPaint(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnDestroy(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnSettingChange(platform::WPARAM, platform::LPARAM);

  CSkinBitmap icon_;
  CSkinBitmap logo_;
  platform::HFONT textFont_;
  platform::HFONT headingFont_;
};
