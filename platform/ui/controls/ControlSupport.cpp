/*
 * Shared support for the control procedures: the screen scale and a default font per scale, a
 * fixed table of system colours, class registration with room for a state pointer, a font holder
 * that answers WM_SETFONT and WM_GETFONT, and notices to the parent by WM_COMMAND and WM_NOTIFY.
 * The drawing helpers build frames, arrows, ticks and scroll bars only from filled rectangles.
 * Frames, ticks and scroll bars take the scale as their line thickness.
 */
#include "platform/ui/controls/ControlSupport.h"

#include <algorithm>
#include <array>

#include "platform/ui/window/Screen.h"

namespace platform {

// DefaultControlFont indexes its table by this value minus one, so it expects 1 or 2.
int ControlScale() { return CurrentScreenScale(); }

HFONT DefaultControlFont() {
  // One font per scale; the screen may change size while the program runs.
  static const std::array<HFONT, 2> fonts = [] {
    std::array<HFONT, 2> made;
    for (int scale = 1; scale <= 2; ++scale) {
      LOGFONT request;
      // A negative height asks for the character height in pixels: 11 at scale 1, 22 at scale 2.
      request.lfHeight = -11 * scale;
      request.lfWeight = FW_NORMAL;
      request.lfPitchAndFamily = FF_SWISS;
      request.lfFaceName = u"Tahoma";
      made[static_cast<std::size_t>(scale - 1)] = CreateFontIndirect(request);
    }
    return made;
  }();
  return fonts[static_cast<std::size_t>(ControlScale() - 1)];
}

// Indices that share a colour are grouped. COLOR_WINDOWFRAME, COLOR_WINDOWTEXT and COLOR_BTNTEXT
// fall to the default, black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
    case COLOR_BTNFACE:
      return RGB(212, 208, 200);
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
      return RGB(128, 128, 128);
    default:
      return RGB(0, 0, 0);
  }
}

namespace controls {

void RegisterControlClass(const char16_t* name, WNDPROC procedure, UINT style) {
  WNDCLASSW windowClass;
  windowClass.style = style;
  windowClass.lpfnWndProc = procedure;
  // Room for the state pointer that StateOf reads at offset 0.
  windowClass.cbWndExtra = kStateExtraBytes;
  windowClass.lpszClassName = name;
  RegisterClassW(&windowClass);
}

// Chosen on each call, so an unset font follows a change of scale.
HFONT ControlFont::get() const { return font_ ? font_ : DefaultControlFont(); }

// WM_GETFONT copies the font into answered_ and returns its address, so a caller must copy it
// before the next WM_GETFONT. Any other message is taken as WM_SETFONT: a null wParam goes back to
// the default, and a nonzero lParam repaints.
LRESULT ControlFont::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETFONT) {
    answered_ = get();
    return reinterpret_cast<LRESULT>(&answered_);
  }
  const auto* font = reinterpret_cast<const HFONT*>(wParam);
  font_ = font != nullptr ? *font : HFONT();
  if (lParam != 0) InvalidateRect(window, nullptr, TRUE);
  return 0;
}

// Sends nothing when the control has no parent; the id goes in the low word and the code in the
// high word.
void NotifyCommand(HWND control, WORD code) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code), control.ToParam());
}

LRESULT NotifyParent(HWND control, NMHDR& header, UINT code) {
  header.hwndFrom = control;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header.code = code;
  const HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One char more than the length, for the terminator. A negative length counts as 0, and the
  // string is cut to what was actually copied.
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

int ClientWidth(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return RectWidth(client);
}

int ClientHeight(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return RectHeight(client);
}

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so points left of or above the window, which a
// capture delivers, stay negative.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Four strips, scale pixels thick, along the inside of each edge.
void DrawFrame(HDC dc, const RECT& rect, COLORREF color, int scale) {
  const RECT edges[] = {{rect.left, rect.top, rect.right, rect.top + scale},
                        {rect.left, rect.bottom - scale, rect.right, rect.bottom},
                        {rect.left, rect.top, rect.left + scale, rect.bottom},
                        {rect.right - scale, rect.top, rect.right, rect.bottom}};
  for (const RECT& edge : edges) dc->FillSolidRect(edge, color);
}

// Rows run from the widest, of half-width half, to the narrowest, centred on the rect. E.g. a 14
// by 20 Down arrow: half is 3, giving rows 6, 4 and 2 pixels wide at y offsets -1, 0 and 1 from
// the centre, tip downwards.
void DrawArrow(HDC dc, const RECT& rect, ArrowDirection direction, COLORREF color) {
  const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
  const int across = vertical ? RectWidth(rect) : RectHeight(rect);
  const int along = vertical ? RectHeight(rect) : RectWidth(rect);
  // The triangle's base spans about half the short side; its height is half its base.
  const int half = std::max(1, std::min(across, along * 2) / 4);
  const int depth = half;
  const int centreX = (rect.left + rect.right) / 2;
  const int centreY = (rect.top + rect.bottom) / 2;
  for (int step = 0; step < depth; ++step) {
    const int width = half - step;  // half-width of this row of the triangle
    const bool pointsForward = direction == ArrowDirection::Down || direction == ArrowDirection::Right;
    const int offset = pointsForward ? step - depth / 2 : depth / 2 - step;
    RECT row = vertical ? RECT{centreX - width, centreY + offset, centreX + width, centreY + offset + 1}
                        : RECT{centreX + offset, centreY - width, centreX + offset + 1, centreY + width};
    dc->FillSolidRect(row, color);
  }
}

// E.g. a 12 by 12 box puts the points at (2,6), (4,9) and (9,3) from its corner. Each stroke steps
// along its longer axis, one square (scale+1) pixels wide per step.
void DrawCheckMark(HDC dc, const RECT& box, COLORREF color, int scale) {
  // Two strokes, scale pixels thick: down-right from the left third, then up to the top right.
  const int width = RectWidth(box);
  const int height = RectHeight(box);
  const POINT start{box.left + width / 5, box.top + height / 2};
  const POINT bottom{box.left + width * 2 / 5, box.top + height * 3 / 4};
  const POINT end{box.left + width * 4 / 5, box.top + height / 4};
  auto stroke = [&](POINT from, POINT to) {
    const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    for (int step = 0; step <= steps; ++step) {
      const int x = from.x + (to.x - from.x) * step / std::max(steps, 1);
      const int y = from.y + (to.y - from.y) * step / std::max(steps, 1);
      dc->FillSolidRect({x, y, x + scale + 1, y + scale + 1}, color);
    }
  };
  stroke(start, bottom);
  stroke(bottom, end);
}

void DrawLabel(HDC dc, std::u16string_view text, RECT rect, const HFONT& font, COLORREF color, std::uint32_t format) {
  if (font) dc->SelectObject(font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  dc->DrawText(text, &rect, format);
}

// The arrow buttons are squares of the bar's thickness at each end. The thumb's length is
// shown/total of the track, at least half the thickness, and its offset is first/total of the
// track, clamped so the thumb ends inside it.
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, int first, int shown, int total, int scale) {
  if (IsRectEmpty(bar)) return;
  dc->FillSolidRect(bar, GetSysColor(COLOR_SCROLLBAR));
  const int thickness = vertical ? RectWidth(bar) : RectHeight(bar);
  const RECT before = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + thickness}
                               : RECT{bar.left, bar.top, bar.left + thickness, bar.bottom};
  const RECT after = vertical ? RECT{bar.left, bar.bottom - thickness, bar.right, bar.bottom}
                              : RECT{bar.right - thickness, bar.top, bar.right, bar.bottom};
  for (const RECT& button : {before, after}) {
    dc->FillSolidRect(button, GetSysColor(COLOR_BTNFACE));
    DrawFrame(dc, button, GetSysColor(COLOR_BTNSHADOW), scale);
  }
  const COLORREF arrow = GetSysColor(COLOR_BTNTEXT);
  DrawArrow(dc, before, vertical ? ArrowDirection::Up : ArrowDirection::Left, arrow);
  DrawArrow(dc, after, vertical ? ArrowDirection::Down : ArrowDirection::Right, arrow);
  const int track = (vertical ? RectHeight(bar) : RectWidth(bar)) - 2 * thickness;
  // The buttons are drawn even when there is no track or nothing to show.
  if (track <= 0 || total <= 0) return;
  const int length = std::max(thickness / 2, track * std::min(shown, total) / total);
  // E.g. a 14 by 100 vertical bar has a track of 72; total 40, shown 10 and first 30 give length
  // 18 and offset 54, a thumb from y 68 to 86.
  const int offset = std::min(track - length, track * first / total);
  const RECT thumb = vertical ? RECT{bar.left, before.bottom + offset, bar.right, before.bottom + offset + length}
                              : RECT{before.right + offset, bar.top, before.right + offset + length, bar.bottom};
  dc->FillSolidRect(thumb, GetSysColor(COLOR_BTNFACE));
  DrawFrame(dc, thumb, GetSysColor(COLOR_BTNSHADOW), scale);
}

}  // namespace controls
}  // namespace platform
