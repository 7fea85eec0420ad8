/*
 * Builds and paints the About box: a version line from the product constants, the product icon and
 * centred logo, a rule, and the home page and support lines anchored to the bottom edge.
 * OnInitDialog sets the box up in a fixed order (menu bar, fonts, images, placement), and every
 * paint reads those fonts and images. All sizes and positions are in scale units multiplied by
 * ScreenScale(), and the layout class picks the box size and the version line's alignment.
 * WM_SETTINGCHANGE with SETTINGCHANGE_RESET reloads the images and re-places the box; WM_DESTROY
 * frees the images and fonts after the default handling.
 */
#include "shell/AboutDialog.h"

#include <algorithm>
#include <string>

#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"
#include "shell/DialogResources.h"
#include "shell/ProductInfo.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinConfig.h"
#include "skin/SkinImages.h"

using namespace platform;

namespace {

constexpr int kFontHeight = 13;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kContactBlue = RGB(0, 0, 255);

// Placement in scale units.
constexpr int kTaskBarHeight = 26;
constexpr int kNarrowWidth = 240;
constexpr int kWideWidth = 320;
constexpr int kTallHeight = 268;
constexpr int kShortHeight = 188;

// Paint positions in scale units.
constexpr POINT kIconAt{4, 2};
constexpr int kRuleTop = 35;
constexpr int kRuleBottom = 36;
constexpr int kVersionTop = 3;
constexpr int kVersionBottom = 18;
constexpr int kVersionLeft = 40;
constexpr int kHomePageTop = 33;  // above the bottom edge
constexpr int kHomePageBottom = 19;
constexpr int kSupportTop = 17;
constexpr int kSupportBottom = 3;

constexpr std::u16string_view kHomePageLabel = u"Home page: ";
constexpr std::u16string_view kSupportLabel = u"Support: ";

HFONT CreateAboutFont(std::u16string_view face, int weight, int scale) {
  LOGFONT request;
  request.lfHeight = kFontHeight * scale;
  request.lfWeight = weight;
  request.lfQuality = CLEARTYPE_QUALITY;
  request.lfPitchAndFamily = FF_SWISS;
  request.lfFaceName = face;
  return CreateFontIndirect(request);
}

int TextWidth(HDC dc, std::u16string_view text) {
  SIZE size{};
  dc->GetTextExtentPoint32(text, &size);
  return size.cx;
}

void DrawLine(HDC dc, std::u16string_view text, COLORREF colour, RECT place, std::uint32_t alignment) {
  dc->SetTextColor(colour);
  dc->DrawText(text, &place, alignment | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

// Widening the build number one char at a time works because to_string yields only ASCII digits
// and a sign.
std::u16string AboutVersionLine() {
  const std::string build = std::to_string(kProductBuild);
  return std::u16string(kProductName) + u" v" + std::u16string(kProductVersion) + u" Build " +
         std::u16string(build.begin(), build.end());
}

// Landscape gets the wide width, portrait the tall height, and any other class gets narrow and
// short; for example, scale 2 in portrait gives {0, 52, 480, 588}.
RECT AboutBoxPlacement(int screenScale, int layoutClass) {
  const int s = screenScale;
  const int width = (layoutClass == kLayoutLandscape ? kWideWidth : kNarrowWidth) * s;
  const int height = (layoutClass == kLayoutPortrait ? kTallHeight : kShortHeight) * s;
  return RECT{0, kTaskBarHeight * s, width, kTaskBarHeight * s + height};
}

CAboutDialog::CAboutDialog(CWindowBase* parent) : CDialogBase(kAboutTemplateId, parent) {}

CAboutDialog::~CAboutDialog() = default;

const MessageMap* CAboutDialog::GetMessageMap() const {
  using R = Routes<CAboutDialog>;
  static const MessageMap map{CDialogBase::ThisMessageMap(),
                              {
                                  R::Message(WM_PAINT, &CAboutDialog::OnPaint),
                                  R::Message(WM_DESTROY, &CAboutDialog::OnDestroy),
                                  R::Message(WM_SETTINGCHANGE, &CAboutDialog::OnSettingChange),
                              }};
  return &map;
}

// Returning TRUE lets the dialog manager set the default focus.
BOOL CAboutDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  CreateMenuBar();
  CreateFonts();
  LoadImages();
  PlaceWindow();
  return TRUE;
}

// The box's only way out, whether by its key, the hardware cancel key or WM_CLOSE.
void CAboutDialog::OnCancel() { EndDialog(IDCANCEL); }

void CAboutDialog::CreateMenuBar() {
  SHMENUBARINFO menuBar;
  menuBar.hwndParent = *this;
  menuBar.nToolBarId = kAboutMenuBarId;
  menuBar.hInstRes = GetModuleHandleW(nullptr);
  // If the menu bar cannot be made, the box keeps no relabelled button.
  if (!SHCreateMenuBar(&menuBar)) return;
  // The label is copied because pszText takes a non-const pointer; the copy lives until the
  // synchronous SendMessageW returns.
  std::u16string label(kDoneLabel.text);
  TBBUTTONINFOW info;
  info.dwMask = TBIF_TEXT;
  info.pszText = label.data();
  SendMessageW(menuBar.hwndMB, TB_SETBUTTONINFOW, kAboutCloseCommand, reinterpret_cast<LPARAM>(&info));
}

void CAboutDialog::CreateFonts() {
  const int s = ScreenScale();
  textFont_ = CreateAboutFont(u"Tahoma", FW_NORMAL, s);
  headingFont_ = CreateAboutFont(u"Aria", FW_SEMIBOLD, s);
}

// A missing image stays empty and is left out of the paint.
void CAboutDialog::LoadImages() {
  CSkinConfig& skin = ThisSkinConfig();
  const bool high = HighResolution() != 0;
  if (high) {
    LoadSkinImage(icon_, skin.SkinPath(u"ICON64_INDEX"), 0, skin.SkinPath(u"ICON64"));
  } else {
    LoadSkinImage(icon_, skin.SkinPath(u"ICON32_INDEX"), 2, skin.SkinPath(u"ICON32"));
  }
  LoadSkinImage(logo_, skin.SkinPath(u"LOGO_DATA_INDEX"), high ? 1 : 0, skin.SkinPath(u"LOGO_DATA"));
}

void CAboutDialog::PlaceWindow() {
  const RECT place = AboutBoxPlacement(ScreenScale(), ScreenLayoutClass());
  MoveWindow(*this, place.left, place.top, RectWidth(place), RectHeight(place), TRUE);
  const LONG_PTR style = GetWindowLongW(*this, GWL_STYLE);
  // The scroll bar styles are cleared after the move.
  SetWindowLongW(*this, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL));
}

void CAboutDialog::ReleaseResources() {
  icon_.Destroy();
  logo_.Destroy();
  textFont_.reset();
  headingFont_.reset();
}

void CAboutDialog::DrawContent(HDC dc, const RECT& client) {
  const int s = ScreenScale();
  const int cx = (client.left + client.right) / 2;
  const int cy = (client.top + client.bottom) / 2;
  // The whole client area is filled first, and transparent text mode then keeps each DrawText from
  // painting its own background over the white.
  dc->FillSolidRect(client, kWhite);
  dc->SetBkMode(TRANSPARENT);
  if (!icon_.IsEmpty()) icon_.Draw(dc, kIconAt.x * s, kIconAt.y * s);
  if (!logo_.IsEmpty()) logo_.Draw(dc, cx - logo_.width() / 2, cy - logo_.height() / 2);
  // The rule is one scale unit high and spans the full client width below the icon row.
  dc->Rectangle(client.left, kRuleTop * s, client.right, kRuleBottom * s);

  if (headingFont_) dc->SelectObject(headingFont_);
  const bool landscape = ScreenLayoutClass() == kLayoutLandscape;
  // In landscape the version line is centred across the box; otherwise it starts at 40 scale
  // units, to the right of the icon.
  const RECT versionPlace{landscape ? client.left : kVersionLeft * s, kVersionTop * s, client.right, kVersionBottom * s};
  DrawLine(dc, AboutVersionLine(), kBlack, versionPlace, landscape ? DT_CENTER : DT_LEFT);
  DrawContactLines(dc, client);
}

// Label and value share a line; the two lines are one block centred on the box.
void CAboutDialog::DrawContactLines(HDC dc, const RECT& client) {
  // The font is selected before measuring, because text extents depend on the selected font;
  // without textFont_ the widths come from whatever font is still selected.
  if (textFont_) dc->SelectObject(textFont_);
  const int s = ScreenScale();
  const int homePageLabel = TextWidth(dc, kHomePageLabel);
  const int supportLabel = TextWidth(dc, kSupportLabel);
  const int blockWidth = std::max(homePageLabel + TextWidth(dc, kProductHomePage),
                                  supportLabel + TextWidth(dc, kProductSupportAddress));
  // For example, with a client width of 480, a home page line of 60 + 200 and a support line of 50
  // + 150, the block is 260 wide and starts at 110.
  const int left = (client.left + client.right - blockWidth) / 2;
  // Both rows are measured up from the bottom edge, so they stay anchored there whatever the box
  // height.
  const RECT homePage{left, client.bottom - kHomePageTop * s, client.right, client.bottom - kHomePageBottom * s};
  const RECT support{left, client.bottom - kSupportTop * s, client.right, client.bottom - kSupportBottom * s};
  DrawLine(dc, kHomePageLabel, kBlack, homePage, DT_LEFT);
  // Each value starts right after its own label, so the two values need not line up with each
  // other.
  DrawLine(dc, kProductHomePage, kContactBlue, RECT{left + homePageLabel, homePage.top, client.right, homePage.bottom},
           DT_LEFT);
  DrawLine(dc, kSupportLabel, kBlack, support, DT_LEFT);
  DrawLine(dc, kProductSupportAddress, kContactBlue, RECT{left + supportLabel, support.top, client.right, support.bottom},
           DT_LEFT);
}

LRESULT CAboutDialog::OnPaint(WPARAM, LPARAM) {
  PaintBuffered(*this, [this](HDC dc, const RECT& client) { DrawContent(dc, client); });
  return 0;
}

LRESULT CAboutDialog::OnDestroy(WPARAM wParam, LPARAM lParam) {
  // The default handling runs first, and the fonts and images are freed only after it.
  const LRESULT result = DefWindowProc(WM_DESTROY, wParam, lParam);
  ReleaseResources();
  return result;
}

LRESULT CAboutDialog::OnSettingChange(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
  // Only a reset reloads the images and re-places the box; the whole client area is invalidated
  // with erase so the new layout is repainted.
  if (wParam == SETTINGCHANGE_RESET) {
    LoadImages();
    PlaceWindow();
    InvalidateRect(*this, nullptr, TRUE);
  }
  return result;
}
