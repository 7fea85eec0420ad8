/*
 * Turns stylus and key events into window messages and implements the hot-key, key-state and
 * character-translation calls. A stylus event finds its target through WindowTable under the
 * table's lock, converts the point to client coordinates and posts a mouse message to that
 * window's queue; a press also checks it against the last tap for a double click. A key event
 * first updates the shared down-state array, then goes to matching hot keys, then to the
 * unclaimed-key hook, and reaches the focus or active window only if neither takes it. All shared
 * state sits in the one InputState from State(): the hot keys and last tap under its mutex, the
 * key states and hook as atomics.
 */
#include "platform/ui/window/Input.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

// One registration: WM_HOTKEY goes to `window` with `id` when `virtualKey` is pressed, or also
// released if `modifiers` has MOD_KEYUP.
struct HotKey {
  HWND window;
  int id = 0;
  UINT modifiers = 0;
  UINT virtualKey = 0;
};

// Process-wide input state: the hot keys, the keys held down and the last tap (for double taps).
struct InputState {
  std::mutex mutex;
  std::vector<HotKey> hotKeys;  // guarded by mutex
  HWND lastTapWindow;           // guarded by mutex
  DWORD lastTapTime = 0;        // guarded by mutex
  POINT lastTapPoint;           // guarded by mutex
  std::array<std::atomic<bool>, 256> keysDown{};
  std::atomic<input::UnclaimedKeyHook> unclaimedKeyHook{nullptr};
};

// Function-local static, so it is built on first use from whichever thread calls first.
InputState& State() {
  static InputState state;
  return state;
}

struct Target {
  HWND window;
  std::shared_ptr<MessageQueue> queue;
  POINT client;
  bool doubleTaps = false;
};

// Picks the capture window if there is one, else the window under the point. Both the window and
// its top-level ancestor must still be in the table. The ancestor is found by following `parent`
// links, and the result is read while the lock is held.
std::optional<Target> StylusTarget(POINT screen) {
  HWND window = GetCapture();
  if (!window) window = WindowFromPoint(screen);
  if (!window) return std::nullopt;
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) return std::nullopt;
  auto topLevel = record;
  while (topLevel->parent) topLevel = table.Find(topLevel->parent);
  // A window waiting on a modal one takes no stylus, unless it holds the capture.
  if (!topLevel || ((topLevel->style & WS_DISABLED) != 0 && table.capture != window)) return std::nullopt;
  const RECT bounds = table.ScreenBounds(*record);
  return Target{window, record->queue, {screen.x - bounds.left, screen.y - bounds.top},
                (record->windowClass->style & CS_DBLCLKS) != 0};
}

// Each coordinate is cut to a signed 16-bit value, so x = -3 travels as 0xFFFD in the low word and
// reads back as -3.
LPARAM PointParam(POINT point) {
  return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(point.x)), static_cast<WORD>(static_cast<std::int16_t>(point.y)));
}

void PostTo(const Target& target, UINT message, WPARAM wParam) {
  target.queue->Post(MSG{target.window, message, wParam, PointParam(target.client), 0});
}

HWND KeyTarget() {
  const HWND focus = GetFocus();
  return focus ? focus : GetActiveWindow();
}

// Matches by virtual key only, without checking held modifiers. Matches are copied out under the
// lock and posted after it is released. It returns true whenever any hot key uses this key, so a
// release is consumed even when none of them asked for MOD_KEYUP.
bool DeliverHotKey(UINT virtualKey, bool released) {
  std::vector<HotKey> matches;
  {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    for (const HotKey& hotKey : state.hotKeys) {
      if (hotKey.virtualKey == virtualKey) matches.push_back(hotKey);
    }
  }
  for (const HotKey& hotKey : matches) {
    if (released && (hotKey.modifiers & MOD_KEYUP) == 0) continue;
    // On a press MOD_KEYUP is cleared from the reported modifiers, so a hot key registered with
    // MOD_KEYUP gets one WM_HOTKEY on the press and one on the release.
    const UINT modifiers = released ? hotKey.modifiers : (hotKey.modifiers & ~MOD_KEYUP);
    PostMessageW(hotKey.window, WM_HOTKEY, static_cast<WPARAM>(hotKey.id),
                 MAKELPARAM(static_cast<WORD>(modifiers), static_cast<WORD>(virtualKey)));
  }
  return !matches.empty();
}

// Whether the unclaimed-key hook took the key.
bool Unclaimed(UINT virtualKey, bool released) {
  const input::UnclaimedKeyHook hook = State().unclaimedKeyHook;
  return hook != nullptr && hook(virtualKey, released);
}

// The character a key makes, as TranslateMessage finds it; 0 for none.
char16_t CharacterOf(UINT virtualKey, bool shifted) {
  // Digits and capitals match their ASCII codes: VK 'A' (65) gives 'A' when shifted and 65 + 32 =
  // 97, 'a', otherwise.
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char16_t>(virtualKey);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char16_t>(shifted ? virtualKey : virtualKey + 32);
  switch (virtualKey) {
    case VK_RETURN:
      return u'\r';
    case VK_ESCAPE:
      return 0x1B;
    case VK_BACK:
      return 0x08;
    case VK_TAB:
      return u'\t';
    case VK_SPACE:
      return u' ';
    default:
      return 0;
  }
}

}  // namespace

// Drops every hot key of the window; registrations are not tied to the window's lifetime in any
// other way.
void ForgetHotKeys(HWND window) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.hotKeys, [&](const HotKey& hotKey) { return hotKey.window == window; });
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
  if (!IsWindow(window) || IsRemoteHandle(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto& state = State();
  std::lock_guard lock(state.mutex);
  for (const HotKey& hotKey : state.hotKeys) {
    // Two registrations clash when key and modifiers are equal, with MOD_KEYUP ignored, unless
    // they are the same window and id. Re-registering a pair replaces its old entry.
    if (hotKey.virtualKey == virtualKey && (hotKey.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP) &&
        !(hotKey.window == window && hotKey.id == id)) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  std::erase_if(state.hotKeys, [&](const HotKey& hotKey) { return hotKey.window == window && hotKey.id == id; });
  state.hotKeys.push_back(HotKey{window, id, modifiers, virtualKey});
  return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  const auto removed =
      std::erase_if(state.hotKeys, [&](const HotKey& hotKey) { return hotKey.window == window && hotKey.id == id; });
  return removed > 0 ? TRUE : FALSE;
}

// Only the "down now" bit 0x8000 is ever set; out-of-range keys read as up.
std::int16_t GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  return State().keysDown[static_cast<std::size_t>(virtualKey)] ? static_cast<std::int16_t>(0x8000) : 0;
}

BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  // Shift is read when the message is translated, not when the key went down.
  const char16_t character = CharacterOf(static_cast<UINT>(message->wParam), GetAsyncKeyState(VK_SHIFT) != 0);
  if (character == 0) return FALSE;
  // WM_CHAR is posted after the WM_KEYDOWN being translated, so the procedure sees the key before
  // the character.
  return PostMessageW(message->hwnd, WM_CHAR, character, message->lParam);
}

namespace input {

void StylusDown(POINT point) {
  auto& state = State();
  // Set before the target lookup, so GetAsyncKeyState(VK_LBUTTON) is true even for a press that
  // lands on no window.
  state.keysDown[VK_LBUTTON] = true;
  const auto target = StylusTarget(point);
  if (!target) return;
  bool doubleTap = false;
  {
    std::lock_guard lock(state.mutex);
    const DWORD now = GetTickCount();
    // The unsigned subtraction survives tick wrap-around: last 0xFFFFFF00 and now 0x100 give 0x200
    // = 512 ms, over the 500 ms limit. A tap counts as a double tap only if the window's class has
    // CS_DBLCLKS.
    doubleTap = target->doubleTaps && state.lastTapWindow == target->window && now - state.lastTapTime <= kDoubleTapTime &&
                std::abs(point.x - state.lastTapPoint.x) <= kDoubleTapDistance &&
                std::abs(point.y - state.lastTapPoint.y) <= kDoubleTapDistance;
    // A double tap ends the sequence; the next press starts a new one.
    state.lastTapWindow = doubleTap ? HWND() : target->window;
    state.lastTapTime = now;
    state.lastTapPoint = point;
  }
  PostTo(*target, doubleTap ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON);
  ScreenDirty() = true;
}

void StylusMove(POINT point) {
  const auto target = StylusTarget(point);
  if (!target) return;
  // Reports MK_LBUTTON while the stylus is down, so a drag is told apart from hovering.
  PostTo(*target, WM_MOUSEMOVE, State().keysDown[VK_LBUTTON] ? MK_LBUTTON : 0);
}

void StylusUp(POINT point) {
  // Cleared before the lookup, so the button reads as up even when the release hits no window.
  State().keysDown[VK_LBUTTON] = false;
  const auto target = StylusTarget(point);
  if (!target) return;
  PostTo(*target, WM_LBUTTONUP, 0);
}

void SetUnclaimedKeyHook(UnclaimedKeyHook hook) { State().unclaimedKeyHook = hook; }

void KeyDown(UINT virtualKey) {
  // Key state is recorded before routing, so keys taken by hot keys or the hook still show as
  // down.
  State().keysDown[virtualKey & 0xFF] = true;
  if (DeliverHotKey(virtualKey, false) || Unclaimed(virtualKey, false)) return;
  if (const HWND target = KeyTarget()) PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
}

void KeyUp(UINT virtualKey) {
  State().keysDown[virtualKey & 0xFF] = false;
  if (DeliverHotKey(virtualKey, true) || Unclaimed(virtualKey, true)) return;
  // The lParam follows the Win32 WM_KEYUP layout: repeat count 1, with the top bits marking a key
  // that was down and is now released.
  if (const HWND target = KeyTarget()) PostMessageW(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void Type(std::u16string_view text) {
  const HWND target = KeyTarget();
  if (!target) return;
  // Bypasses hot keys, the hook and the down-state array; each character is posted straight to the
  // focus (or active) window.
  for (char16_t character : text) PostMessageW(target, WM_CHAR, character, 1);
}

}  // namespace input

}  // namespace platform
