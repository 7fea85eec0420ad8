/*
 * Places a dialog that asks for a card's new size, turns the field text into megabytes, and runs
 * the resize questions. OnInitDialog places the dialog and focuses the field with its text
 * selected. Each arrow step rewrites the field through SteppedSizeText, working from the text in
 * the field at that moment. Resize or Return asks for confirmation, then has the card engine plan
 * the resize from the parsed field. newSize_ is stored before the dialog ends with IDOK only when
 * the plan fits, or when it cuts data and that question is answered with IDOK.
 */
#include "shell/ResizeDialog.h"

#include <limits>
#include <utility>

#include "engine/CardEditing.h"
#include "engine/CardOperations.h"
#include "platform/core/Format.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"
#include "shell/CardFileDialogResources.h"
#include "skin/ScreenDetection.h"
#include "skin/SkinFrame.h"

using namespace platform;

namespace {

// Placement in scale units.
constexpr int kTop = 78;
constexpr int kHeight = 104;
constexpr int kLeft = 10;
constexpr int kWidth = 220;
constexpr int kLandscapeLeft = 40;
constexpr int kLandscapeWidth = 240;

constexpr std::int64_t kMinMegabytes = engine::kMinResizeMegabytes;
constexpr std::int64_t kMaxMegabytes = engine::kMaxResizeMegabytes;

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

// Each unit is multiplied by the screen scale. At scale 2 in portrait this gives left 20, top 156,
// right 460, bottom 364; at scale 1 in landscape it gives left 40, top 78, right 280, bottom 182.
RECT ResizeDialogPlacement(int screenScale, int layoutClass) {
  const int s = screenScale;
  const bool landscape = layoutClass == kLayoutLandscape;
  const int left = (landscape ? kLandscapeLeft : kLeft) * s;
  const int width = (landscape ? kLandscapeWidth : kWidth) * s;
  return RECT{left, kTop * s, left + width, (kTop + kHeight) * s};
}

// Blanks are a space and the control range from tab to carriage return. The text "  -12x" skips
// two blanks, reads the minus, takes 12, stops at x and gives -12. An empty text, or one with no
// leading digits, gives 0.
std::int64_t ResizeMegabytesOf(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  // Past this every answer is refused as too large (or too small) alike.
  constexpr std::int64_t kCeiling = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    // Once value reaches kCeiling, further digits are dropped. For any value below it, value*10+9
    // stays under the int64 maximum, so a long run of digits ends at or just above kCeiling
    // instead of overflowing.
    if (value < kCeiling) value = value * 10 + (text[at] - u'0');
  }
  return negative ? -value : value;
}

std::optional<std::u16string> SteppedSizeText(std::u16string_view text, int delta) {
  if (text.empty()) return std::nullopt;
  std::int64_t megabytes = ResizeMegabytesOf(text);
  // A delta of 0 or less steps up, so "100" with delta -1 becomes "101". Text with no digits
  // parses as 0 and steps up to "1". At a bound the number is written back unchanged.
  if (delta <= 0) {
    if (megabytes < kMaxMegabytes) ++megabytes;
  } else if (megabytes > kMinMegabytes) {
    --megabytes;
  }
  return Format(u"%d", megabytes);
}

CResizeDialog::CResizeDialog(CWindowBase* parent, const Device& device, std::u16string cardFilePath,
                             std::uint32_t usedBytes, DialogMessageShower showMessage)
    : CDialogBase(kResizeTemplateId, parent),
      device_(device),
      showMessage_(std::move(showMessage)),
      cardFilePath_(std::move(cardFilePath)),
      usedBytes_(usedBytes) {}

CResizeDialog::~CResizeDialog() = default;

const MessageMap* CResizeDialog::GetMessageMap() const {
  using R = Routes<CResizeDialog>;
  static const MessageMap map{CDialogBase::ThisMessageMap(),
                              {
                                  R::Command(kResizeButtonId, &CResizeDialog::OnResize),
                                  R::Command(kResizeCancelButtonId, &CResizeDialog::OnCancelButton),
                                  R::ControlCommand(kResizeSizeFieldId, EN_SETFOCUS, &CResizeDialog::OnFieldFocus),
                                  R::Notify(kResizeStepperId, UDN_DELTAPOS, &CResizeDialog::OnStep),
                                  R::Message(WM_LBUTTONDOWN, &CResizeDialog::OnStylusDown),
                                  R::Message(WM_PAINT, &CResizeDialog::OnPaint),
                                  R::Message(WM_SETTINGCHANGE, &CResizeDialog::OnSettingChange),
                              }};
  return &map;
}

BOOL CResizeDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  PlaceWindow();
  const HWND field = GetDlgItem(*this, kResizeSizeFieldId);
  SetFocus(field);
  // The "1" is a suggestion: typing replaces it.
  SendMessageW(field, EM_SETSEL, 0, -1);
  // Returning FALSE keeps the focus set on the field here, instead of letting the dialog manager
  // move it to its first control.
  return FALSE;
}

// Return is Resize, with its questions, never an unchecked IDOK.
void CResizeDialog::OnOK() { OnResize(); }

void CResizeDialog::OnCancel() {
  HideInputPanel();
  EndDialog(IDCANCEL);
}

void CResizeDialog::OnResize() {
  const engine::UserMessage confirmation{std::u16string(engine::kResizeConfirmText), engine::kMessageYesNo};
  // A No leaves the dialog open with the field as typed, and the engine is never consulted.
  if (showMessage_(this, confirmation) != engine::kAnswerYes) return;
  const engine::ResizePlan plan =
      engine::PlanResize(device_, cardFilePath_, usedBytes_, ResizeMegabytesOf(FieldText()));
  if (plan.check != engine::ResizeCheck::Fits) {
    const int answer = showMessage_(this, engine::MessageOf(plan));
    // Only the question about cutting data can be answered on; every other check refuses.
    if (plan.check != engine::ResizeCheck::CutsData || answer != IDOK) return;
  }
  // Set before EndDialog, so the caller can read it once the dialog has returned IDOK.
  newSize_ = plan.newSize;
  HideInputPanel();
  EndDialog(IDOK);
}

void CResizeDialog::OnCancelButton() { OnCancel(); }

void CResizeDialog::OnFieldFocus() { ShowInputPanel(); }

// The stylus reaches the dialog itself only outside its controls.
LRESULT CResizeDialog::OnStylusDown(WPARAM wParam, LPARAM lParam) {
  HideInputPanel();
  // Taking the focus off the field means the next tap on it sends EN_SETFOCUS again, which brings
  // the panel back through OnFieldFocus.
  SetFocus(*this);
  return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

// The arrows never write the field themselves; each step is worked out from its text.
LRESULT CResizeDialog::OnStep(NMHDR* header) {
  const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
  // An empty field gets nothing back and stays untouched.
  if (const std::optional<std::u16string> text = SteppedSizeText(FieldText(), step->iDelta)) {
    SetWindowTextW(GetDlgItem(*this, kResizeSizeFieldId), text->c_str());
  }
  return 0;
}

// Windows here have no caption or border of their own: a frame sets the box off from the
// white main window behind it.
LRESULT CResizeDialog::OnPaint(WPARAM, LPARAM) {
  const PaintDC painting(*this);
  const HDC dc = painting.dc();
  RECT client{};
  GetClientRect(*this, &client);
  // The frame is one scale unit thick on each edge: at scale 2, each of the four strips below is 2
  // pixels wide.
  const int line = ScreenScale();
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  dc->FillSolidRect(RECT{client.left, client.top, client.right, client.top + line}, frame);
  dc->FillSolidRect(RECT{client.left, client.bottom - line, client.right, client.bottom}, frame);
  dc->FillSolidRect(RECT{client.left, client.top, client.left + line, client.bottom}, frame);
  dc->FillSolidRect(RECT{client.right - line, client.top, client.right, client.bottom}, frame);
  return 0;
}

LRESULT CResizeDialog::OnSettingChange(WPARAM wParam, LPARAM lParam) {
  // The default handling runs first. The window is then placed again, because the scale or layout
  // class that PlaceWindow reads may differ after a setting change.
  const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
  PlaceWindow();
  return result;
}

void CResizeDialog::PlaceWindow() {
  const RECT place = ResizeDialogPlacement(ScreenScale(), ScreenLayoutClass());
  MoveWindow(*this, place.left, place.top, RectWidth(place), RectHeight(place), TRUE);
}

std::u16string CResizeDialog::FieldText() const {
  const HWND field = GetDlgItem(*this, kResizeSizeFieldId);
  const int length = GetWindowTextLengthW(field);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  // The buffer holds the reported length plus the terminator, and is cut back to the count
  // GetWindowTextW copied, so neither the terminator nor unused room stays in the string.
  text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), length + 1)));
  return text;
}
