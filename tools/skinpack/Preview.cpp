// skinpreview INSTALL OUTPUT.png: the installed skin as the windows use it (header bar with
// title and icon, card rows, message boxes, the About logo) at both screen scales, read back
// through the skin toolkit's own loaders, in one picture for looking at.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Text.h"
#include "platform/ui/window/Screen.h"
#include "skin/IconSet.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinConfig.h"
#include "skin/SkinImages.h"

namespace {

using namespace platform;

// Builds a new font for each call. Callers pass heights already multiplied by the scale, as in 13
// * s, and the height is stored negated in lfHeight.
HFONT Tahoma(int height, int weight) {
  LOGFONT request;
  request.lfHeight = -height;
  request.lfWeight = weight;
  request.lfQuality = CLEARTYPE_QUALITY;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = u"Tahoma";
  return CreateFontIndirect(request);
}

// A picture with its coverage mask. The mask stays empty when no mask pack is named.
struct Element {
  CSkinBitmap image;
  SkinMask mask;
};

// Both pack names are resolved through SkinPath. An empty maskData skips the mask, which is how
// the header bar is loaded without one.
void Load(CSkinConfig& skin, const Device& device, Element& element, std::u16string_view data, std::u16string_view index,
          std::u16string_view maskData, std::u16string_view maskIndex, std::uint32_t number) {
  LoadSkinImage(element.image, skin.SkinPath(index), number, skin.SkinPath(data), device);
  if (!maskData.empty()) LoadSkinMask(skin.SkinPath(maskIndex), number, skin.SkinPath(maskData), element.mask, device);
}

// An empty image, such as a number the pack lacks, draws nothing and leaves the background.
// Otherwise the whole image is scaled into `to` and copied with no blending.
void Stretch(HDC dc, CSkinBitmap& image, const RECT& to) {
  if (image.IsEmpty()) return;
  dc->StretchBlt(to.left, to.top, to.right - to.left, to.bottom - to.top, image.DrawingContext(), 0, 0, image.width(),
                 image.height(), SRCCOPY);
}

// A message box as the product draws it, at (x, y).
void DrawMessageBox(HDC dc, CSkinConfig& skin, const Device& device, int x, int y, int s, std::uint32_t iconNumber,
                    std::u16string_view text, std::u16string_view first, std::u16string_view second) {
  // The message packs hold normal pictures at even numbers and high-resolution ones at odd
  // numbers. With s == 2, the header is read as 1, the button as 3 and the pressed button as 5.
  const int high = s == 2 ? 1 : 0;
  const std::u16string frameIndex = skin.ResolutionSkinPath(u"bmsb24_index", u"");
  const std::u16string frameData = skin.ResolutionSkinPath(u"bmsb24", u"");
  CSkinBitmap header, button;
  // Frame numbers 0, 2 and 4 are the header, the button and the pressed button, the order in which
  // skinpack's WriteMessageBox adds them.
  LoadSkinImage(header, frameIndex, 0 + high, frameData, device);
  LoadSkinImage(button, frameIndex, 2 + high, frameData, device);
  CSkinBitmap pressed;
  LoadSkinImage(pressed, frameIndex, 4 + high, frameData, device);
  Element icon;
  // Message icons are stored at 2 × i, in the order Question, Information, Warning, Error. So 0 is
  // the question icon and 6 the error icon.
  LoadSkinImage(icon.image, skin.ResolutionSkinPath(u"bmsb32_index", u""), iconNumber + high,
                skin.ResolutionSkinPath(u"bmsb32", u""), device);
  LoadSkinMask(skin.ResolutionSkinPath(u"bmsb32_alpindex", u""), iconNumber + high,
               skin.ResolutionSkinPath(u"bmsb32_alp", u""), icon.mask, device);
  const int w = 236 * s;
  const int hh = header.height();
  const int hb = button.height();
  // Header, a 10 gap, 30 of text, a 5 gap, the button row and a 10 margin, each scaled. If hh were
  // 20 and hb 25 at s = 1, h would be 100.
  const int h = hh + 10 * s + 30 * s + 5 * s + hb + 10 * s;
  dc->FillSolidRect(RECT{x, y, x + w, y + h}, RGB(255, 255, 255));
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  dc->FrameRect(RECT{x, y, x + w, y + h}, black);
  Stretch(dc, header, RECT{x, y, x + w, y + hh});
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(0x4E4E4E);
  dc->SelectObject(Tahoma(13 * s, 700));
  RECT caption{x, y, x + w, y + hh};
  dc->DrawText(u"Velnor", &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Centres the icon vertically in the header, 2 × s in from the left edge.
  BlendDraw(dc, x + 2 * s, y + (hh - icon.image.height()) / 2, icon.image, icon.mask);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SelectObject(Tahoma(13 * s, 400));
  // The text box spans the 10 gap and the 30 of text counted in h, with 15 × s of inset on the
  // left and 5 × s on the right.
  RECT body{x + 15 * s, y + hh + 10 * s, x + 231 * s, y + hh + 40 * s};
  dc->DrawText(text, &body, DT_CENTER | DT_WORDBREAK);
  // Buttons start after the 10 + 30 + 5 above, which leaves the final 10 × s as the bottom margin.
  const int top = y + hh + 45 * s;
  dc->SelectObject(Tahoma(15 * s, 700));
  dc->SetTextColor(0x4E4E4E);
  const auto drawButton = [&](int left, std::u16string_view label, CSkinBitmap& picture) {
    RECT r{left, top, left + 77 * s, top + hb};
    Stretch(dc, picture, r);
    dc->DrawText(label, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  // One button is centred: at s = 1, 159/2 truncates to 79, so the 77-wide button covers 79 to 156
  // of 236.
  if (second.empty()) {
    drawButton(x + 159 * s / 2, first, button);
  } else {
    // Two buttons: the first starts at 38 × s and the second 83 × s further on. At s = 1 that is
    // 38–115 and 121–198. The second is drawn with the pressed picture.
    drawButton(x + (82 * s - 6 * s) / 2, first, button);
    drawButton(x + (82 * s - 6 * s) / 2 + 83 * s, second, pressed);
  }
}

// The screen size is set before the skin configuration is built and HighResolution is asked, once
// for each scale.
void DrawScreen(HDC dc, int originX, int s, const Device& device) {
  SetScreenSize({240 * s, 320 * s});
  CSkinConfig skin(kInstallationFolder, device);
  // Used as a 0/1 offset. It picks bar image 0 or 1 (portrait normal or high), title 102 or 103,
  // and ICON24 or ICON48.
  const int high = HighResolution();
  const int w = 240 * s;
  dc->FillSolidRect(RECT{originX, 0, originX + w, 320 * s}, RGB(255, 255, 255));
  Element bar, title, icon;
  Load(skin, device, bar, u"BAR", u"BAR_INDEX", u"", u"", high);
  Load(skin, device, title, u"Img_Nimbrel_Text_Data", u"Img_Nimbrel_Text_Index", u"Img_Nimbrel_Text_Alpha_Data",
       u"Img_Nimbrel_Text_Alpha_Index", 102 + high);
  // Image 0 in the 24 and 48 packs is the product icon.
  const std::u16string pack = high ? u"ICON48" : u"ICON24";
  Load(skin, device, icon, pack, pack + u"_INDEX", pack + u"_ALPHA", pack + u"_ALPHA_INDEX", 0);
  const int b = bar.image.height();
  Stretch(dc, bar.image, RECT{originX, 0, originX + w, b});
  BlendDraw(dc, originX + 25 * s, 4 * s, title.image, title.mask);
  BlendDraw(dc, originX + w - 25 * s, 2 * s, icon.image, icon.mask);
  // A grey rule, s pixels thick, one s below the bar.
  dc->FillSolidRect(RECT{originX, b + s, originX + w, b + 2 * s}, 0x797979);

  CIconSet cards;
  const std::uint32_t numbers[] = {1, 0};
  cards.Load(high ? 32 : 16, numbers, skin, device);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SelectObject(Tahoma(12 * s, 400));
  const char16_t* names[] = {u"Photos", u"Work files", u"Travel"};
  for (int row = 0; row < 3; ++row) {
    const int y = b + 8 * s + row * 22 * s;
    // Row 1, listed as Mounted, draws the icon set's second picture; the other rows draw its
    // first.
    cards.Draw(dc, row == 1 ? 1 : 0, originX + 4 * s, y + 2 * s);
    dc->TextOut(originX + 26 * s, y + 3 * s, names[row]);
    dc->TextOut(originX + 150 * s, y + 3 * s, row == 1 ? u"Mounted" : u"32 MB");
  }
  DrawMessageBox(dc, skin, device, originX + 2 * s, 110 * s, s, 0, u"Dismount the card \"Work files\"?", u"Yes",
                 u"No");
  DrawMessageBox(dc, skin, device, originX + 2 * s, 215 * s, s, 6, u"The password is not correct.", u"OK", u"");
}

// Every title element on the bar, every icon, the message icons and the logo, on a grey sheet.
void DrawSheet(HDC dc, int top, const Device& device) {
  // Drawn at scale 1. Bar image 2 is the 320-wide landscape bar, squeezed into 178-wide cells.
  SetScreenSize({240, 320});
  CSkinConfig skin(kInstallationFolder, device);
  dc->FillSolidRect(RECT{0, top, 720, top + 200}, RGB(236, 238, 241));
  Element bar;
  Load(skin, device, bar, u"BAR", u"BAR_INDEX", u"", u"", 2);
  // Even numbers are the normal-resolution title elements, in skinpack's kTitles order.
  const std::uint32_t titles[] = {2, 4, 6, 8, 10, 12, 14, 102};
  for (int i = 0; i < 8; ++i) {
    // Four columns 180 apart and two rows 34 apart: i = 5 gives x = 180, y = top + 34.
    const int x = (i % 4) * 180;
    const int y = top + (i / 4) * 34;
    Stretch(dc, bar.image, RECT{x, y, x + 178, y + bar.image.height()});
    Element title;
    Load(skin, device, title, u"Img_Nimbrel_Text_Data", u"Img_Nimbrel_Text_Index", u"Img_Nimbrel_Text_Alpha_Data",
         u"Img_Nimbrel_Text_Alpha_Index", titles[i]);
    BlendDraw(dc, x + 8, y + 6, title.image, title.mask);
  }
  int x = 4;
  const int y = top + 80;
  // Numbers a pack lacks load empty and are skipped without moving x. So the 24, 48 and 64 packs
  // show only images 0 and 20, and x advances by size + 6 for each shown icon.
  for (const int size : {16, 24, 32, 48, 64}) {
    const std::u16string pack = u"ICON" + Utf8ToUtf16(std::to_string(size));
    for (const std::uint32_t number : {0u, 1u, 2u, 20u}) {
      Element icon;
      Load(skin, device, icon, pack, pack + u"_INDEX", pack + u"_ALPHA", pack + u"_ALPHA_INDEX", number);
      if (icon.image.IsEmpty()) continue;
      BlendDraw(dc, x, y, icon.image, icon.mask);
      x += size + 6;
    }
  }
  // The four message icons at normal resolution, 34 apart.
  for (const std::uint32_t number : {0u, 2u, 4u, 6u}) {
    Element icon;
    Load(skin, device, icon, u"bmsb32", u"bmsb32_index", u"bmsb32_alp", u"bmsb32_alpindex", number);
    BlendDraw(dc, x, y, icon.image, icon.mask);
    x += 34;
  }
  CSkinBitmap logo;
  // Logo image 0 is the scale-1 logo. Image 2 of ICON32, loaded next, is the product icon that
  // sits beside the card icons.
  LoadSkinImage(logo, skin.SkinPath(u"LOGO_DATA_INDEX"), 0, skin.SkinPath(u"LOGO_DATA"), device);
  logo.Draw(dc, 4, top + 140);
  CSkinBitmap about;
  LoadSkinImage(about, skin.SkinPath(u"ICON32_INDEX"), 2, skin.SkinPath(u"ICON32"), device);
  about.Draw(dc, 220, top + 150);
}

}  // namespace

// Exit 2 for wrong usage, 1 when the temporary folder or the PNG fails, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skinpreview INSTALL OUTPUT.png\n");
    return 2;
  }
  ::setenv("VELNOR_BIN", std::filesystem::absolute(argv[1]).c_str(), 1);
  // mkdtemp replaces the XXXXXX in place. The folder serves as the Device's folder and is removed
  // at the end, whether the PNG was saved or not.
  char folder[] = "/tmp/skinpreview-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  int result = 1;
  {
    const Device device(folder);
    std::unique_ptr<DeviceContext> dc = CreateCompatibleDC(nullptr);
    // The width holds the s = 1 screen (240) beside the s = 2 screen (480). The height is 640 for
    // the s = 2 screen and 200 for the sheet, which starts at y = 640.
    HBITMAP picture = CreateCompatibleBitmap(dc.get(), 720, 640 + 200);
    dc->SelectObject(picture);
    dc->FillSolidRect(RECT{0, 0, 720, 840}, RGB(60, 60, 60));
    DrawScreen(dc.get(), 0, 1, device);
    DrawScreen(dc.get(), 240, 2, device);
    DrawSheet(dc.get(), 640, device);
    // The inner scope ends the Device and the drawing context before remove_all runs.
    result = SavePng(picture, argv[2]) ? 0 : 1;
  }
  std::filesystem::remove_all(folder);
  return result;
}
