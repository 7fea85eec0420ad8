// The single-line edit. Its text lives in the control (not in the window's title), so nothing
// that reads window titles sees a password. The caret is drawn steady, without blinking, so
// pictures of the screen are repeatable. Text scrolls sideways to keep the caret in view.
#include <algorithm>
#include <vector>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/EditModel.h"
#include "platform/ui/controls/StandardControls.h"

namespace platform::controls {

namespace {

// Home and End key codes for HandleKey, used alongside the VK_ constants.
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;

// Made and deleted by StateProcedure. The text, caret, selection, limit and rules live in model.
struct EditState {
  ControlFont font;
  EditModel model;
  // Used only while ES_PASSWORD is set; EM_SETPASSWORDCHAR sets both.
  char16_t passwordCharacter = u'*';
  int scroll = 0;  // pixels of text hidden at the left
  bool focused = false;
  // Set by each change that goes through Changed; cleared by WM_SETTEXT and EM_SETMODIFY.
  bool modified = false;
};

// Read on each use, so style changes made with SetWindowLongW apply at once.
DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// 0 when this is not a password edit; model.Shown takes it to build the text that is drawn and
// measured.
char16_t MaskOf(HWND window, const EditState& state) {
  return (StyleOf(window) & ES_PASSWORD) != 0 ? state.passwordCharacter : 0;
}

// Run on create, on WM_SETTEXT and before each WM_CHAR, so a style change reaches the model before
// new text does.
void ApplyRules(HWND window, EditState& state) {
  const DWORD style = StyleOf(window);
  state.model.SetRules({(style & ES_NUMBER) != 0, (style & ES_UPPERCASE) != 0, (style & ES_LOWERCASE) != 0});
}

// Where the text area lies: inside the border, with a margin.
RECT TextArea(HWND window) {
  const int scale = ControlScale();
  RECT area;
  GetClientRect(window, &area);
  // A border takes scale pixels, plus a margin of 2 units; vertically the inset is only half. E.g.
  // scale 1 with a border: 3 pixels in at the sides, 1 at the top and bottom.
  const int inset = ((StyleOf(window) & WS_BORDER) != 0 ? scale : 0) + 2 * scale;
  InflateRect(area, -inset, -inset / 2);
  return area;
}

// The left edge of every character of the shown text, and its end, from the text's start.
std::vector<int> CharacterEdges(const EditState& state, const std::u16string& shown) {
  std::vector<int> edges{0};
  HFONT font = state.font.get();
  if (!font) {
    for (std::size_t i = 0; i < shown.size(); ++i) edges.push_back(static_cast<int>(i + 1) * 6);
    return edges;
  }
  std::vector<int> advances;
  font->GetAdvances(shown, advances);
  for (int advance : advances) edges.push_back(edges.back() + advance);
  return edges;
}

// Width 100, text 130 wide, caret at 130, scroll 0: the caret is past the right edge, so scroll
// becomes 130 - 100 + 25 = 55, then is clamped to 130 - 100 + 1 = 31, which leaves the caret at x
// 99. Moving left of the view scrolls back a quarter width beyond the caret, but not below 0.
void KeepCaretInView(HWND window, EditState& state) {
  const std::u16string shown = state.model.Shown(MaskOf(window, state));
  const std::vector<int> edges = CharacterEdges(state, shown);
  const int width = std::max(1, RectWidth(TextArea(window)));
  const int caretX = edges[state.model.caret()];
  // Scroll by a quarter of the width at a time, as typing past the edge does on the device.
  if (caretX - state.scroll > width - 1) state.scroll = caretX - width + width / 4;
  if (caretX < state.scroll) state.scroll = std::max(0, caretX - width / 4);
  state.scroll = std::clamp(state.scroll, 0, std::max(0, edges.back() - width + 1));
  if (caretX < state.scroll) state.scroll = caretX;
}

// modified is set before EN_UPDATE and EN_CHANGE go out, so a parent asking EM_GETMODIFY in
// response already sees TRUE.
void Changed(HWND window, EditState& state) {
  state.modified = true;
  KeepCaretInView(window, state);
  InvalidateRect(window, nullptr, FALSE);
  NotifyCommand(window, EN_UPDATE);
  NotifyCommand(window, EN_CHANGE);
}

// For caret and selection moves only: nothing is sent and modified is left alone.
void Moved(HWND window, EditState& state) {
  KeepCaretInView(window, state);
  InvalidateRect(window, nullptr, FALSE);
}

// The tap's x becomes a text x by removing the area's left and adding scroll. The nearest edge
// wins, the earlier one on a tie. E.g. edges {0, 5, 12} and text x 9 give position 2.
std::size_t PositionAt(HWND window, const EditState& state, int x) {
  const std::u16string shown = state.model.Shown(MaskOf(window, state));
  const std::vector<int> edges = CharacterEdges(state, shown);
  const int textX = x - TextArea(window).left + state.scroll;
  std::size_t best = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (std::abs(edges[i] - textX) < std::abs(edges[best] - textX)) best = i;
  }
  return best;
}

void Paint(HWND window, EditState& state) {
  const int scale = ControlScale();
  const DWORD style = StyleOf(window);
  const bool enabled = (style & WS_DISABLED) == 0;
  const bool readOnly = (style & ES_READONLY) != 0;
  const std::u16string shown = state.model.Shown(MaskOf(window, state));
  const std::vector<int> edges = CharacterEdges(state, shown);
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    dc->FillSolidRect(client, enabled && !readOnly ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    if ((style & WS_BORDER) != 0) DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), scale);
    const RECT area = TextArea(window);
    // Clipped so scrolled text stays off the border and margin.
    dc->IntersectClipRect(area.left, area.top, area.right, area.bottom);
    if (const HFONT font = state.font.get()) dc->SelectObject(font);
    TEXTMETRIC metrics;
    dc->GetTextMetrics(&metrics);
    // Centres one line of the selected font's height in the area.
    const int top = area.top + (RectHeight(area) - metrics.tmHeight) / 2;
    const int left = area.left - state.scroll;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    dc->TextOut(left, top, shown);
    // The selection shows while focused, or always with ES_NOHIDESEL. It is drawn as a highlight
    // block with its text drawn again over it.
    const bool showSelection = state.model.hasSelection() && (state.focused || (style & ES_NOHIDESEL) != 0);
    if (showSelection) {
      const std::size_t start = state.model.selectionStart();
      const std::size_t end = state.model.selectionEnd();
      const RECT selected{left + edges[start], top, left + edges[end], top + metrics.tmHeight};
      dc->FillSolidRect(selected, GetSysColor(COLOR_HIGHLIGHT));
      dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
      dc->TextOut(left + edges[start], top, std::u16string_view(shown).substr(start, end - start));
    }
    // The caret is scale pixels wide and shows only while focused with no selection.
    if (state.focused && !state.model.hasSelection()) {
      const int x = left + edges[state.model.caret()];
      dc->FillSolidRect({x, top, x + scale, top + metrics.tmHeight}, GetSysColor(COLOR_WINDOWTEXT));
    }
  });
}

LRESULT HandleChar(HWND window, EditState& state, char16_t character) {
  if ((StyleOf(window) & ES_READONLY) != 0) return 0;
  // Backspace deletes before the caret. Every other char goes through Insert, and EN_MAXTEXT goes
  // out whenever Insert reports a cut, even when nothing was inserted.
  if (character == 0x08) {
    if (state.model.DeleteBackward()) Changed(window, state);
    return 0;
  }
  bool cut = false;
  if (state.model.Insert(std::u16string_view(&character, 1), &cut)) Changed(window, state);
  if (cut) NotifyCommand(window, EN_MAXTEXT);
  return 0;
}

LRESULT HandleKey(HWND window, EditState& state, UINT key) {
  // Holding Shift extends the selection for each movement key.
  const bool extend = GetAsyncKeyState(VK_SHIFT) != 0;
  const std::size_t caret = state.model.caret();
  switch (key) {
    case VK_LEFT:
      state.model.MoveCaret(caret > 0 ? caret - 1 : 0, extend);
      break;
    case VK_RIGHT:
      state.model.MoveCaret(caret + 1, extend);
      break;
    case kKeyHome:
      state.model.MoveCaret(0, extend);
      break;
    case kKeyEnd:
      state.model.MoveCaret(state.model.text().size(), extend);
      break;
    // Delete returns before Moved, since Changed already keeps the caret in view.
    case VK_DELETE:
      if ((StyleOf(window) & ES_READONLY) == 0 && state.model.DeleteForward()) Changed(window, state);
      return 0;
    default:
      return 0;
  }
  Moved(window, state);
  return 0;
}

// capacity counts the terminator: "hello" into 4 chars gives "hel" plus 0 and answers 3. A null
// buffer or zero capacity writes nothing and answers 0.
LRESULT CopyText(const EditState& state, WPARAM capacity, char16_t* buffer) {
  if (buffer == nullptr || capacity == 0) return 0;
  const std::u16string& text = state.model.text();
  const std::size_t count = std::min<std::size_t>(text.size(), capacity - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

LRESULT Handle(HWND window, EditState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      ApplyRules(window, state);
      // The initial text moves from the window's title into the control.
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      state.model.SetText(create != nullptr && create->lpszName != nullptr ? create->lpszName : u"");
      // DefWindowProcW is called directly because a sent WM_SETTEXT would reach this procedure's
      // own case and empty the model.
      DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
      return 0;
    }
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
    case WM_GETFONT:
      return state.font.Handle(window, message, wParam, lParam);
    case WM_SETTEXT:
      ApplyRules(window, state);
      state.model.SetText(lParam != 0 ? reinterpret_cast<const char16_t*>(lParam) : u"");
      state.scroll = 0;
      // Changed sends the notifications; modified is then cleared so text set by code does not
      // count as an edit.
      Changed(window, state);
      state.modified = false;
      return TRUE;
    case WM_GETTEXT:
      return CopyText(state, wParam, reinterpret_cast<char16_t*>(lParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state.model.text().size());
    case WM_CHAR:
      ApplyRules(window, state);
      return HandleChar(window, state, static_cast<char16_t>(wParam));
    case WM_KEYDOWN:
      return HandleKey(window, state, static_cast<UINT>(wParam));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != window) SetFocus(window);
      state.model.MoveCaret(PositionAt(window, state, GET_X_LPARAM(lParam)), false);
      // The capture keeps WM_MOUSEMOVE coming during a drag, which extends the selection until
      // WM_LBUTTONUP releases it.
      SetCapture(window);
      Moved(window, state);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == window) {
        state.model.MoveCaret(PositionAt(window, state, GET_X_LPARAM(lParam)), true);
        Moved(window, state);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Repaints to show or hide the caret and selection, then tells the parent.
      state.focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, FALSE);
      NotifyCommand(window, state.focused ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
      // A new size or enabled state changes the text area or colours, so the scroll is rechecked
      // and the control redrawn.
      Moved(window, state);
      return 0;
    case EM_GETSEL: {
      const auto start = static_cast<DWORD>(state.model.selectionStart());
      const auto end = static_cast<DWORD>(state.model.selectionEnd());
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = start;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = end;
      // The packed answer keeps 16 bits of each end; the DWORD pointers get them whole.
      return MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_SETSEL:
      // Cast through LPARAM so a -1 in wParam arrives as -1.
      state.model.Select(static_cast<long>(static_cast<LPARAM>(wParam)), static_cast<long>(lParam));
      Moved(window, state);
      return 0;
    case EM_REPLACESEL:
      // Unlike typing, this path sends no EN_MAXTEXT.
      if (state.model.Insert(lParam != 0 ? reinterpret_cast<const char16_t*>(lParam) : u"")) Changed(window, state);
      return 0;
    case EM_LIMITTEXT:
      state.model.SetLimit(static_cast<std::size_t>(wParam));
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(state.model.limit());
    case EM_SETPASSWORDCHAR:
      state.passwordCharacter = static_cast<char16_t>(wParam);
      SetWindowLongW(window, GWL_STYLE,
                     static_cast<LONG_PTR>(wParam != 0 ? StyleOf(window) | ES_PASSWORD : StyleOf(window) & ~ES_PASSWORD));
      Moved(window, state);
      return 0;
    case EM_GETPASSWORDCHAR:
      return (StyleOf(window) & ES_PASSWORD) != 0 ? state.passwordCharacter : 0;
    case EM_SETREADONLY:
      SetWindowLongW(window, GWL_STYLE,
                     static_cast<LONG_PTR>(wParam != 0 ? StyleOf(window) | ES_READONLY : StyleOf(window) & ~ES_READONLY));
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    case EM_GETMODIFY:
      return state.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      state.modified = wParam != 0;
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<EditState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
