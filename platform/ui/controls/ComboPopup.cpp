// The popup list of a drop-down list: a top-level window that shows without taking the
// activation, holds the stylus until it closes, and reads the entries from its drop-down list.
// A tap on an entry picks it; a tap anywhere else closes the popup without a choice. When there
// are more entries than fit, arrows at its right scroll it a page at a time.
#include <algorithm>

#include "platform/ui/controls/ComboPopup.h"
#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/StandardControls.h"
#include "platform/ui/window/Screen.h"

namespace platform::controls {

namespace {

// Most rows the popup opens with; OpenComboPopup may cut this further to fit the screen.
constexpr int kMostRows = 8;

// Made and deleted by StateProcedure. Entries are not copied here: counts and texts are asked of
// the drop-down list through CB_ messages each time they are needed.
struct PopupState {
  HWND combo;
  // Copied from the drop-down list's WM_GETFONT answer on WM_CREATE; when that answer is null it
  // stays as constructed.
  HFONT font;
  int top = 0;  // first entry shown
  // The list's selection when the popup opened, -1 for none; only WM_CREATE sets it, and Return
  // picks it.
  int highlighted = -1;
  // Set by the first Close, so any later Close returns at once.
  bool closing = false;
};

int EntryCount(const PopupState& state) { return static_cast<int>(SendMessageW(state.combo, CB_GETCOUNT, 0, 0)); }

// A negative length gives an empty string; the buffer has one extra char for the terminator,
// trimmed afterwards.
std::u16string EntryText(const PopupState& state, int index) {
  const auto length = SendMessageW(state.combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  SendMessageW(state.combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// E.g. rowHeight 17 and a client height of 138 (8 rows plus a 1-pixel frame on each side): 138 /
// 17 = 8 rows.
int VisibleRows(HWND window, const PopupState& state) {
  return std::max(1, ClientHeight(window) / ComboRowHeight(state.font));
}

bool Scrolls(HWND window, const PopupState& state) { return EntryCount(state) > VisibleRows(window, state); }

// Paint, Tap and LB_GETITEMRECT all subtract this width, so drawing and hit-testing agree on where
// the arrow column starts.
int ArrowWidth() { return 14 * ControlScale(); }

// Order matters: capture off, window destroyed, then kPopupClosed to the list with the chosen
// index in wParam, -1 for none.
void Close(HWND window, PopupState& state, int chosen) {
  if (state.closing) return;
  state.closing = true;
  if (GetCapture() == window) ReleaseCapture();
  // Read before DestroyWindow, whose WM_NCDESTROY makes StateProcedure delete this state.
  const HWND combo = state.combo;
  DestroyWindow(window);
  SendMessageW(combo, kPopupClosed, static_cast<WPARAM>(static_cast<LPARAM>(chosen)), 0);
}

void Paint(HWND window, const PopupState& state) {
  const int scale = ControlScale();
  const int rowHeight = ComboRowHeight(state.font);
  const bool scrolls = Scrolls(window, state);
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    dc->FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    const int textRight = client.right - (scrolls ? ArrowWidth() : 0);
    const int rows = VisibleRows(window, state);
    for (int row = 0; row < rows && state.top + row < EntryCount(state); ++row) {
      const int index = state.top + row;
      // Rows start one frame width down: at scale 1 with rowHeight 17, row 2 spans y 35 to 52.
      const RECT rect{client.left + scale, row * rowHeight + scale, textRight - scale, (row + 1) * rowHeight + scale};
      const bool highlighted = index == state.highlighted;
      if (highlighted) dc->FillSolidRect(rect, GetSysColor(COLOR_HIGHLIGHT));
      RECT label = rect;
      label.left += 3 * scale;
      DrawLabel(dc, EntryText(state, index), label, state.font,
                GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    if (scrolls) {
      const RECT up{textRight, client.top, client.right, client.bottom / 2};
      const RECT down{textRight, client.bottom / 2, client.right, client.bottom};
      dc->FillSolidRect({textRight, client.top, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
      DrawArrow(dc, up, ArrowDirection::Up, GetSysColor(COLOR_BTNTEXT));
      DrawArrow(dc, down, ArrowDirection::Down, GetSysColor(COLOR_BTNTEXT));
    }
    DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), scale);
  });
}

// Under the capture, taps outside the client arrive here too; they close the popup with no choice.
void Tap(HWND window, PopupState& state, POINT point) {
  RECT client;
  GetClientRect(window, &client);
  if (!PtInRect(client, point)) {
    Close(window, state, -1);
    return;
  }
  const int rows = VisibleRows(window, state);
  if (Scrolls(window, state) && point.x >= client.right - ArrowWidth()) {
    const int last = std::max(0, EntryCount(state) - rows);
    // Pages by the visible row count, clamped so the last page stays full: with 20 entries and 8
    // rows, top 8 going down gives 16, clamped to 12.
    state.top = std::clamp(point.y < client.bottom / 2 ? state.top - rows : state.top + rows, 0, last);
    InvalidateRect(window, nullptr, FALSE);
    return;
  }
  // Scale 1, rowHeight 17, top 4, y 40: 4 + 39 / 17 = 6. A tap in a blank row past the last entry
  // closes with -1.
  const int index = state.top + (point.y - ControlScale()) / ComboRowHeight(state.font);
  Close(window, state, index < EntryCount(state) ? index : -1);
}

LRESULT Handle(HWND window, PopupState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // lpCreateParams points at the list's handle, a local of OpenComboPopup that lives through
    // CreateWindowExW. WM_GETFONT answers an HFONT's address, which is copied at once.
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      const auto* combo = static_cast<const HWND*>(create->lpCreateParams);
      state.combo = *combo;
      const auto* font = reinterpret_cast<const HFONT*>(SendMessageW(state.combo, WM_GETFONT, 0, 0));
      if (font != nullptr) state.font = *font;
      state.highlighted = static_cast<int>(SendMessageW(state.combo, CB_GETCURSEL, 0, 0));
      // The selection goes to the top unless that leaves the last page short: 20 entries, cy 138
      // (8 rows), selection 15 gives top 12; a selection of -1 gives 0.
      state.top = std::clamp(state.highlighted, 0, std::max(0, EntryCount(state) - create->cy / ComboRowHeight(state.font)));
      return 0;
    }
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      Tap(window, state, PointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      // The stylus went elsewhere (another window took it): the choice is off.
      if (HWND::FromParam(lParam) != window) Close(window, state, -1);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) Close(window, state, -1);
      if (wParam == VK_RETURN) Close(window, state, state.highlighted);
      return 0;
    case LB_GETCOUNT:
      return EntryCount(state);
    case LB_GETCURSEL:
      return state.highlighted;
    case LB_GETTOPINDEX:
      return state.top;
    case LB_GETTEXT:
      return SendMessageW(state.combo, CB_GETLBTEXT, wParam, lParam);
    case LB_GETTEXTLEN:
      return SendMessageW(state.combo, CB_GETLBTEXTLEN, wParam, lParam);
    case LB_GETITEMRECT: {
      // Cast through LPARAM so an index of -1 stays negative and fails. The rectangle is built
      // like Paint's row rectangle, from the client width.
      const int row = static_cast<int>(static_cast<LPARAM>(wParam)) - state.top;
      if (lParam == 0 || row < 0 || row >= VisibleRows(window, state)) return LB_ERR;
      const int scale = ControlScale();
      const int rowHeight = ComboRowHeight(state.font);
      const int right = ClientWidth(window) - (Scrolls(window, state) ? ArrowWidth() : 0) - scale;
      *reinterpret_cast<RECT*>(lParam) = {scale, row * rowHeight + scale, right, (row + 1) * rowHeight + scale};
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// Text height plus 4 scale units of padding. Without a font the text counts as 13 pixels per unit,
// so a row is 17 at scale 1.
int ComboRowHeight(const HFONT& font) {
  const int scale = ControlScale();
  const int text = font ? font->metrics().tmHeight : 13 * scale;
  return text + 4 * scale;
}

// Opens downwards when all rows and the frame fit below, or when below has at least as much room
// as above. Rows are then cut to fit the chosen side, but never below one.
HWND OpenComboPopup(HWND combo, const HFONT& font) {
  RECT bounds;
  GetWindowRect(combo, &bounds);
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  const int rowHeight = ComboRowHeight(font);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const int scale = ControlScale();
  int rows = std::clamp(count, 1, kMostRows);
  const int below = screenHeight - bounds.bottom;
  const int above = bounds.top;
  const bool downwards = below >= rows * rowHeight + 2 * scale || below >= above;
  const int room = downwards ? below : above;
  rows = std::max(1, std::min(rows, (room - 2 * scale) / rowHeight));
  const int height = rows * rowHeight + 2 * scale;
  // Screen 320, list top 270 and bottom 290, 10 entries, rowHeight 17: below is 30, too short for
  // 138, so it opens upwards with 8 rows, height 138, top 132.
  const int top = downwards ? bounds.bottom : bounds.top - height;
  // The owner is the list's top-level ancestor, not the list itself.
  HWND owner = combo;
  while (GetParent(owner)) owner = GetParent(owner);
  HWND comboHandle = combo;
  const HWND popup = CreateWindowExW(WS_EX_TOPMOST, WC_COMBOLBOXW, u"", WS_POPUP, bounds.left, top, RectWidth(bounds),
                                     height, owner, nullptr, nullptr, &comboHandle);
  if (!popup) return popup;
  // Made topmost and shown here because CreateWindowExW had no WS_VISIBLE; the capture then sends
  // the next tap anywhere to Tap.
  SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetCapture(popup);
  return popup;
}

LRESULT ComboPopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<PopupState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
