// The up-down control. It steps on a tap on either arrow (repeating while the stylus stays
// down) and, with UDS_ARROWKEYS, on the up and down keys pressed in its buddy, which it
// subclasses for that. With UDS_ALIGNRIGHT or UDS_ALIGNLEFT it places itself at that side of
// the buddy and narrows the buddy by its own width.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/ui/controls/ControlProcedures.h"
#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/UpDown.h"

namespace platform::controls {

namespace {

// Every up-down message goes through Handle, which works on the window's UpDownState: its range,
// position, buddy and which arrow is held. Taps, timer repeats and forwarded arrow keys all go
// through Step, which asks the parent first, then moves the position and reports it. To catch
// keys, SetBuddy swaps the buddy's window procedure for BuddyProcedure and records the old one in
// the process-wide BuddyLinks map. Unlink puts that procedure back when the buddy is replaced or
// the up-down is destroyed. The repeat timer runs from a press until release or loss of capture;
// it fires first after kFirstRepeat ms, then every kNextRepeat ms.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeat = 500;
constexpr UINT kNextRepeat = 100;

// Per-window state; minimum may exceed maximum, and Step and UDM_SETPOS use the smaller of the two
// as the low bound.
struct UpDownState {
  int minimum = 100;  // the device's default range runs from 100 down to 0
  int maximum = 0;
  int position = 0;
  HWND buddy;
  // Uses the sign convention ArrowAt returns, so it can be passed straight to Step as the arrow.
  int pressed = 0;  // +1 the up arrow, -1 the down arrow, 0 none
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

// Buddies whose keys an up-down control takes: the buddy's own procedure and its up-down.
class BuddyLinks {
 public:
  // previous is the buddy's window procedure from before the swap; every message the link does not
  // handle is passed on to it.
  struct Link {
    HWND upDown;
    WNDPROC previous = nullptr;
  };
  static BuddyLinks& Get() {
    static BuddyLinks links;
    return links;
  }
  void Add(HWND buddy, Link link) {
    std::lock_guard lock(mutex_);
    links_[buddy] = link;
  }
  // Returns a copy of the link, so callers can still use it after a concurrent Remove.
  std::optional<Link> Find(HWND buddy) {
    std::lock_guard lock(mutex_);
    const auto found = links_.find(buddy);
    if (found == links_.end()) return std::nullopt;
    return found->second;
  }
  void Remove(HWND buddy) {
    std::lock_guard lock(mutex_);
    links_.erase(buddy);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<HWND, Link> links_;  // guarded by mutex_
};

// Replaces the buddy's procedure; with no link found it falls back to DefWindowProcW. Up and down
// keys go to the up-down and never reach the buddy's own procedure, as long as the up-down window
// still exists.
LRESULT BuddyProcedure(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto link = BuddyLinks::Get().Find(buddy);
  if (!link) return DefWindowProcW(buddy, message, wParam, lParam);
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(link->upDown)) {
    SendMessageW(link->upDown, WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  // The link is dropped before the final call, but link is a copy, so the previous procedure still
  // receives WM_NCDESTROY.
  if (message == WM_NCDESTROY) BuddyLinks::Get().Remove(buddy);
  return CallWindowProcW(link->previous, buddy, message, wParam, lParam);
}

// Restores the buddy's original procedure only if a link exists, so a buddy set without
// UDS_ARROWKEYS is left untouched.
void Unlink(UpDownState& state) {
  if (!state.buddy) return;
  if (const auto link = BuddyLinks::Get().Find(state.buddy)) {
    SetWindowLongW(state.buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(link->previous));
    BuddyLinks::Get().Remove(state.buddy);
  }
}

// Narrows the buddy and sets the up-down beside it. Example: a buddy 100 wide at scale 2 gives an
// up-down 32 wide; with UDS_ALIGNRIGHT the buddy shrinks to 68 and the up-down sits at x+68.
void Place(HWND window, const UpDownState& state) {
  const DWORD style = StyleOf(window);
  if (!state.buddy || (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) == 0) return;
  RECT buddy;
  GetWindowRect(state.buddy, &buddy);
  const HWND parent = GetParent(window);
  POINT topLeft{buddy.left, buddy.top};
  // GetWindowRect gives screen coordinates, but MoveWindow on a child takes coordinates in its
  // parent's client area.
  ScreenToClient(parent, &topLeft);
  const int width = kUpDownWidth * ControlScale();
  const int buddyWidth = std::max(0, RectWidth(buddy) - width);
  const int height = RectHeight(buddy);
  if ((style & UDS_ALIGNRIGHT) != 0) {
    MoveWindow(state.buddy, topLeft.x, topLeft.y, buddyWidth, height, TRUE);
    MoveWindow(window, topLeft.x + buddyWidth, topLeft.y, width, height, TRUE);
  } else {
    MoveWindow(window, topLeft.x, topLeft.y, width, height, TRUE);
    MoveWindow(state.buddy, topLeft.x + width, topLeft.y, buddyWidth, height, TRUE);
  }
}

HWND SetBuddy(HWND window, UpDownState& state, HWND buddy) {
  const HWND previous = state.buddy;
  // Unlinks the old buddy before the new one is stored; Unlink reads state.buddy.
  Unlink(state);
  state.buddy = buddy;
  if (!buddy) return previous;
  if ((StyleOf(window) & UDS_ARROWKEYS) != 0) {
    // Records the current procedure before the swap, so BuddyProcedure can chain to it and Unlink
    // can restore it.
    const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongW(buddy, GWL_WNDPROC));
    BuddyLinks::Get().Add(buddy, {window, procedure});
    SetWindowLongW(buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProcedure));
  }
  Place(window, state);
  return previous;
}

// The window created just before this one among its siblings: new windows go on top, so it
// lies right below this one.
HWND PreviousSibling(HWND window) { return GetWindow(window, GW_HWNDNEXT); }

void Step(HWND window, UpDownState& state, int arrow) {
  // On a reversed range the arrow's sign flips. With the default minimum 100 and maximum 0, the up
  // arrow gives a delta of -1.
  const int delta = state.maximum >= state.minimum ? arrow : -arrow;
  NMUPDOWN change;
  change.iPos = state.position;
  change.iDelta = delta;
  // A non-zero answer from the parent cancels the step. Otherwise the step uses change.iDelta as
  // it stands after the notification.
  if (NotifyParent(window, change.hdr, UDN_DELTAPOS) != 0) return;
  const int low = std::min(state.minimum, state.maximum);
  const int high = std::max(state.minimum, state.maximum);
  int next = state.position + change.iDelta;
  // Example: range 0..10, position 10, up arrow: next is 11, which becomes 0 with UDS_WRAP and 10
  // without it. In that second case next equals the position, so the early return below sends
  // nothing.
  if (next > high) next = (StyleOf(window) & UDS_WRAP) != 0 ? low : high;
  if (next < low) next = (StyleOf(window) & UDS_WRAP) != 0 ? high : low;
  if (next == state.position) return;
  state.position = next;
  if ((StyleOf(window) & UDS_SETBUDDYINT) != 0 && state.buddy) {
    char digits[16];
    // 16 chars hold any int, including its sign and terminator.
    std::snprintf(digits, sizeof digits, "%d", next);
    // snprintf writes only ASCII here, so each byte is widened to one UTF-16 unit.
    std::u16string text(digits, digits + std::char_traits<char>::length(digits));
    SetWindowTextW(state.buddy, text.c_str());
  }
  if (const HWND parent = GetParent(window)) {
    const UINT scroll = (StyleOf(window) & UDS_HORZ) != 0 ? WM_HSCROLL : WM_VSCROLL;
    // Only the low 16 bits of the position fit in the high word of wParam; lParam carries the
    // up-down's own handle.
    SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), window.ToParam());
  }
}

// Presses are shown only by shading the held half; the divider line between the halves is drawn
// scale pixels thick.
void Paint(HWND window, const UpDownState& state) {
  const int scale = ControlScale();
  const bool enabled = IsWindowEnabled(window) != 0;
  const bool horizontal = (StyleOf(window) & UDS_HORZ) != 0;
  PaintBuffered(window, [&](HDC dc, const RECT& client) {
    const RECT first = horizontal ? RECT{client.left, client.top, client.right / 2, client.bottom}
                                  : RECT{client.left, client.top, client.right, client.bottom / 2};
    const RECT second = horizontal ? RECT{client.right / 2, client.top, client.right, client.bottom}
                                   : RECT{client.left, client.bottom / 2, client.right, client.bottom};
    // The first half steps up (vertical) or left (horizontal, the down arrow's side).
    const bool firstPressed = horizontal ? state.pressed < 0 : state.pressed > 0;
    // Horizontal: the left half is the down arrow (-1) and the right half the up arrow (+1). This
    // matches ArrowAt.
    const bool secondPressed = horizontal ? state.pressed > 0 : state.pressed < 0;
    dc->FillSolidRect(first, GetSysColor(firstPressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    dc->FillSolidRect(second, GetSysColor(secondPressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    const COLORREF arrow = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    DrawArrow(dc, first, horizontal ? ArrowDirection::Left : ArrowDirection::Up, arrow);
    DrawArrow(dc, second, horizontal ? ArrowDirection::Right : ArrowDirection::Down, arrow);
    DrawFrame(dc, client, GetSysColor(COLOR_WINDOWFRAME), scale);
    if (horizontal) {
      dc->FillSolidRect({first.right, client.top, first.right + scale, client.bottom}, GetSysColor(COLOR_WINDOWFRAME));
    } else {
      dc->FillSolidRect({client.left, first.bottom, client.right, first.bottom + scale}, GetSysColor(COLOR_WINDOWFRAME));
    }
  });
}

// Returns +1 for the top half of a vertical control or the right half of a horizontal one,
// otherwise -1.
int ArrowAt(HWND window, POINT point) {
  RECT client;
  GetClientRect(window, &client);
  if ((StyleOf(window) & UDS_HORZ) != 0) return point.x < client.right / 2 ? -1 : 1;
  return point.y < client.bottom / 2 ? 1 : -1;
}

// Sign-extends the 16-bit halves, so 0xFFFF reads as -1 and negative ranges passed through
// UDM_SETRANGE survive.
short LowShort(LPARAM value) { return static_cast<short>(LOWORD(static_cast<std::uintptr_t>(value))); }
short HighShort(LPARAM value) { return static_cast<short>(HIWORD(static_cast<std::uintptr_t>(value))); }

LRESULT Handle(HWND window, UpDownState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if ((StyleOf(window) & UDS_AUTOBUDDY) != 0) SetBuddy(window, state, PreviousSibling(window));
      return 0;
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased; the two halves painted by Paint cover the whole client
      // area.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(window)) return 0;
      state.pressed = ArrowAt(window, PointOf(lParam));
      SetCapture(window);
      InvalidateRect(window, nullptr, FALSE);
      // The first step happens at once on the press; the timer only adds repeats after
      // kFirstRepeat.
      Step(window, state, state.pressed);
      SetTimer(window, kRepeatTimer, kFirstRepeat, nullptr);
      return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer && state.pressed != 0) {
        // Re-arming shortens each later interval to kNextRepeat.
        SetTimer(window, kRepeatTimer, kNextRepeat, nullptr);
        Step(window, state, state.pressed);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      KillTimer(window, kRepeatTimer);
      // On WM_CAPTURECHANGED the capture is already gone, so only a button release has capture to
      // give back.
      if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
      state.pressed = 0;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if ((StyleOf(window) & UDS_ARROWKEYS) != 0 && (wParam == VK_UP || wParam == VK_DOWN)) {
        Step(window, state, wParam == VK_UP ? 1 : -1);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      Unlink(state);
      return 0;
    case UDM_SETRANGE:
      state.maximum = LowShort(lParam);
      state.minimum = HighShort(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELPARAM(static_cast<WORD>(state.maximum), static_cast<WORD>(state.minimum));
    case UDM_SETRANGE32:
      // wParam goes through LPARAM, so a negative minimum sent as wParam keeps its sign.
      state.minimum = static_cast<int>(static_cast<LPARAM>(wParam));
      state.maximum = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      // A zero pointer skips that output.
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = state.minimum;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = state.maximum;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int previous = state.position;
      const int wanted = message == UDM_SETPOS ? LowShort(lParam) : static_cast<int>(lParam);
      // Example: range 0..10 with UDM_SETPOS 15 stores 10. The buddy text and the parent are not
      // updated here.
      state.position = std::clamp(wanted, std::min(state.minimum, state.maximum), std::max(state.minimum, state.maximum));
      // The 16-bit message answers with the old position cut to its low word; the 32-bit one
      // answers with the full int.
      return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(previous)) : previous;
    }
    case UDM_GETPOS:
      return static_cast<LRESULT>(static_cast<WORD>(state.position));
    case UDM_GETPOS32:
      return state.position;
    case UDM_SETBUDDY:
      return SetBuddy(window, state, HWND::FromParam(static_cast<LPARAM>(wParam))).ToParam();
    case UDM_GETBUDDY:
      return state.buddy.ToParam();
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// Handle does the work; StateProcedure supplies the UpDownState it is called with.
LRESULT UpDownProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return StateProcedure<UpDownState>(window, message, wParam, lParam, Handle);
}

}  // namespace platform::controls
