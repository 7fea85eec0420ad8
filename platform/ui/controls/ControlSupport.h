// What every control's procedure shares: its state object, its font, telling the parent, and
// drawing through an off-screen bitmap. Internal to the controls library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls/Controls.h"
#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"

namespace platform::controls {

// Every control class keeps a pointer to its state object in its first extra bytes.
inline constexpr int kStateExtraBytes = sizeof(void*);

// The state object of `window`, made on WM_NCCREATE and deleted on WM_NCDESTROY by
// StateProcedure; null outside that span.
template <class State>
State* StateOf(HWND window) {
  return reinterpret_cast<State*>(GetWindowLongW(window, 0));
}

// Runs `handle(window, state, message, wParam, lParam)` with the window's state object, making it
// before the first message and deleting it after the last.
template <class State, class Handler>
LRESULT StateProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handler handle) {
  if (message == WM_NCCREATE) {
    SetWindowLongW(window, 0, reinterpret_cast<LONG_PTR>(new State()));
  }
  State* state = StateOf<State>(window);
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongW(window, 0, 0);
    std::unique_ptr<State> owned(state);
    return handle(window, *owned, message, wParam, lParam);
  }
  return handle(window, *state, message, wParam, lParam);
}

// Registers a control class with room for its state pointer.
void RegisterControlClass(const char16_t* name, WNDPROC procedure, UINT style = 0);

// A control's font: the default until WM_SETFONT; answers WM_SETFONT and WM_GETFONT.
class ControlFont {
 public:
  HFONT get() const;
  // Handles WM_SETFONT and WM_GETFONT.
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HFONT font_;      // none: the default control font of the current scale
  HFONT answered_;  // what the last WM_GETFONT pointed at
};

// WM_COMMAND to the parent: MAKEWPARAM(id, code), the control in lParam.
void NotifyCommand(HWND control, WORD code);
// WM_NOTIFY to the parent with the header filled in; answers the parent's result.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code);

std::u16string WindowText(HWND window);
int ClientWidth(HWND window);
int ClientHeight(HWND window);
POINT PointOf(LPARAM lParam);


// ---- shared drawing ----

// A one-pixel-per-scale-unit frame inside `rect`.
void DrawFrame(HDC dc, const RECT& rect, COLORREF color, int scale);
enum class ArrowDirection { Up, Down, Left, Right };
// A filled triangle centred in `rect`.
void DrawArrow(HDC dc, const RECT& rect, ArrowDirection direction, COLORREF color);
// A tick inside `box`.
void DrawCheckMark(HDC dc, const RECT& box, COLORREF color, int scale);
// Text on one line in `rect` with DrawText `format`, in `font` and `color`, transparent.
void DrawLabel(HDC dc, std::u16string_view text, RECT rect, const HFONT& font, COLORREF color, std::uint32_t format);

// A scroll bar in `bar` with arrow buttons at its ends and a thumb showing `shown` of `total`
// units from `first`; nothing for an empty rectangle.
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, int first, int shown, int total, int scale);

}  // namespace platform::controls
