// Activation, keyboard focus and stylus capture. One screen per program, so these are
// program-wide, as the device's are for the program in front.
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

// Follows parent links to the top; a link to a window the table no longer has gives null. The
// caller holds the table lock.
HWND TopLevelAncestor(WindowTable& table, HWND window) {
  auto record = table.Find(window);
  while (record && record->parent) record = table.Find(record->parent);
  return record ? record->handle : HWND();
}

bool CanActivate(const WindowRecord& record) {
  // Only a visible, enabled window not being destroyed may take activation.
  return !record.destroying && (record.style & WS_VISIBLE) != 0 && (record.style & WS_DISABLED) == 0;
}

}  // namespace

void ActivateWindow(HWND window, WORD state) {
  auto& table = WindowTable::Get();
  HWND previous;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    // Only top-level windows can be active.
    if (!record || record->parent) return;
    // The window is raised even when it is already active; that case then returns without
    // messages.
    table.BringToTop(*record);
    previous = table.active;
    if (previous == window) return;
    table.active = window;
  }
  // The messages go out after the lock is released, since their handlers call back into the table:
  // the old window learns the new one, then the new one learns the old.
  ScreenDirty() = true;
  if (previous) SendMessageW(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), window.ToParam());
  SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(state, 0), previous.ToParam());
}

void ActivateAnother(HWND leaving) {
  auto& table = WindowTable::Get();
  HWND next;
  {
    std::lock_guard lock(table.mutex());
    // Only the active window hands activation on.
    if (table.active != leaving) return;
    const auto record = table.Find(leaving);
    // The owner first, as a closing dialog hands the screen back to the window it came from.
    if (record && record->owner) {
      const auto owner = table.Find(record->owner);
      if (owner && CanActivate(*owner)) next = owner->handle;
    }
    // With no activatable owner, the first activatable top-level in the table's order is taken.
    for (HWND candidate : table.topLevels()) {
      if (next) break;
      const auto other = table.Find(candidate);
      if (candidate != leaving && other && CanActivate(*other)) next = candidate;
    }
    // With no successor, activation is cleared, and so is focus if it lies inside the leaving
    // window.
    if (!next) {
      table.active = nullptr;
      if (table.focus && TopLevelAncestor(table, table.focus) == leaving) table.focus = nullptr;
    }
  }
  if (next) {
    ActivateWindow(next, WA_ACTIVE);
  } else {
    // The leaving window is still told it lost activation, with no successor in lParam.
    SendMessageW(leaving, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
}

// Order matters: capture is released, the window hidden, activation handed on, and only then is
// focus cleared if it was inside.
void HideForDestruction(HWND window) {
  auto& table = WindowTable::Get();
  bool focusInside = false;
  bool captured = false;
  bool topLevel = false;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return;
    topLevel = !record->parent;
    // Walks up from the focus window through its parents to see whether this window contains it.
    for (auto focus = table.Find(table.focus); focus; focus = table.Find(focus->parent)) {
      if (focus->handle == window) focusInside = true;
    }
    captured = table.capture == window;
  }
  if (captured) ReleaseCapture();
  if (IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
  if (topLevel) ActivateAnother(window);
  // Focus is read again, since handing activation on may already have moved it (the new window's
  // WM_ACTIVATE can set focus).
  if (focusInside && GetFocus() && IsWindow(GetFocus())) {
    HWND focus = GetFocus();
    if (focus == window || IsChild(window, focus)) SetFocus(nullptr);
  }
}

void ActivateOnStylusPress(HWND window) {
  auto& table = WindowTable::Get();
  HWND topLevel;
  {
    std::lock_guard lock(table.mutex());
    topLevel = TopLevelAncestor(table, window);
    // Nothing happens when the tap's top-level window is already active or has no top-level
    // ancestor.
    if (!topLevel || table.active == topLevel) return;
    const auto record = table.Find(topLevel);
    // Top-level windows with WS_EX_NOACTIVATE, such as the task bar, never take activation from a
    // tap.
    if (record && (record->exStyle & WS_EX_NOACTIVATE) != 0) return;
  }
  ActivateWindow(topLevel, WA_CLICKACTIVE);
}

HWND SetActiveWindow(HWND window) {
  const HWND previous = GetActiveWindow();
  // Remote handles cannot be activated here; the error is set and null answered.
  if (!IsWindow(window) || IsRemoteHandle(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  ActivateWindow(window, WA_ACTIVE);
  return previous;
}

HWND GetActiveWindow() {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  return table.active;
}

// A child window activates its top-level ancestor.
BOOL SetForegroundWindow(HWND window) {
  HWND topLevel;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    topLevel = TopLevelAncestor(table, window);
  }
  if (!topLevel) return FALSE;
  ActivateWindow(topLevel, WA_ACTIVE);
  return TRUE;
}

// With one screen per program the foreground window is the active one.
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND window) {
  auto& table = WindowTable::Get();
  HWND topLevel;
  bool activeAlready = false;
  // Focusing a window first activates its top-level window if that is not active yet.
  if (window) {
    std::lock_guard lock(table.mutex());
    if (!table.Find(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    topLevel = TopLevelAncestor(table, window);
    activeAlready = table.active == topLevel;
  }
  if (window && !activeAlready) ActivateWindow(topLevel, WA_ACTIVE);
  HWND previous;
  {
    std::lock_guard lock(table.mutex());
    previous = table.focus;
    // Activation may already have moved focus to this window, through DefWindowProcW's
    // WM_ACTIVATE, or destroyed it; either way no focus messages are sent.
    if (previous == window) return previous;
    if (window && !table.Find(window)) return previous;
    table.focus = window;
  }
  // The old window learns the new focus in wParam; WM_SETFOCUS follows only if focus is still
  // here, since the WM_KILLFOCUS handler may have moved it. SetFocus(nullptr) clears focus and
  // sends only WM_KILLFOCUS.
  if (previous && IsWindow(previous)) SendMessageW(previous, WM_KILLFOCUS, static_cast<WPARAM>(window.value()), 0);
  if (window && GetFocus() == window) SendMessageW(window, WM_SETFOCUS, static_cast<WPARAM>(previous.value()), 0);
  return previous;
}

HWND GetFocus() {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  return table.focus;
}

HWND SetCapture(HWND window) {
  auto& table = WindowTable::Get();
  HWND previous;
  {
    std::lock_guard lock(table.mutex());
    // An unknown window answers null and leaves the capture unchanged.
    if (!table.Find(window)) return nullptr;
    previous = table.capture;
    table.capture = window;
  }
  // The old capture window is told it lost capture; a window capturing again gets no message.
  if (previous && previous != window) SendMessageW(previous, WM_CAPTURECHANGED, 0, window.ToParam());
  return previous;
}

BOOL ReleaseCapture() {
  auto& table = WindowTable::Get();
  HWND previous;
  {
    std::lock_guard lock(table.mutex());
    previous = table.capture;
    // Always answers TRUE; WM_CAPTURECHANGED is sent only when some window held the capture.
    table.capture = nullptr;
  }
  if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  return table.capture;
}

}  // namespace platform
