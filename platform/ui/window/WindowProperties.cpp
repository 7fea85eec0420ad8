// Visibility, enabling, placement, texts, window longs and relations.
#include <algorithm>
#include <cstring>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "platform/ui/window/RemoteMessenger.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

std::shared_ptr<WindowRecord> Lookup(WindowTable& table, HWND window) {
  const auto record = table.Find(window);
  // Sets the last error for a missing window, so callers can simply return on an empty result.
  if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return record;
}

int CopyOut(std::u16string_view text, char16_t* buffer, int capacity) {
  // Copies at most capacity - 1 characters and always terminates. Example: "Hello" with capacity 4
  // writes "Hel" and returns 3; a capacity of zero writes nothing.
  if (buffer == nullptr || capacity <= 0) return 0;
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

bool Matches(const char16_t* wanted, std::u16string_view actual) {
  // A null filter matches every name.
  return wanted == nullptr || EqualsNoCase(wanted, actual);
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
  auto& table = WindowTable::Get();
  // Every command except SW_HIDE and SW_MINIMIZE shows the window; the return value is always the
  // previous visibility.
  const bool show = command != SW_HIDE && command != SW_MINIMIZE;
  bool wasVisible = false;
  bool topLevel = false;
  bool takesActivation = true;
  HWND parent;
  RECT bounds{};
  {
    std::lock_guard lock(table.mutex());
    const auto record = Lookup(table, window);
    if (!record) return FALSE;
    wasVisible = (record->style & WS_VISIBLE) != 0;
    topLevel = !record->parent;
    parent = record->parent;
    bounds = record->bounds;
    // A window that never takes the activation (the input panel) leaves the focus where it is.
    takesActivation = (record->style & WS_DISABLED) == 0 && (record->exStyle & WS_EX_NOACTIVATE) == 0;
  }
  // Messages, invalidation and screen marking happen only when the visibility really changes.
  if (wasVisible != show) {
    SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    {
      std::lock_guard lock(table.mutex());
      const auto record = table.Find(window);
      // The procedure may destroy the window while handling WM_SHOWWINDOW; the old visibility is
      // then returned without further work.
      if (!record) return wasVisible ? TRUE : FALSE;
      if (show) {
        record->style |= WS_VISIBLE;
      } else {
        record->style &= ~WS_VISIBLE;
      }
    }
    if (show) {
      // A shown window is redrawn whole with erasing, while a hidden child invalidates the part of
      // its parent it covered, using the bounds read before the message.
      InvalidateWindow(window, nullptr, true);
    } else if (parent) {
      InvalidateParentArea(parent, bounds);
    }
    ScreenDirty() = true;
  }
  if (topLevel) {
    // Activation is requested on every show of an activatable top-level window, even one that was
    // already visible; SW_SHOWNA skips it.
    if (show && command != SW_SHOWNA && takesActivation) {
      ActivateWindow(window, WA_ACTIVE);
    } else if (!show) {
      ActivateAnother(window);
    }
    if (wasVisible != show) remote::PublishTopLevels();
  } else if (!show) {
    // A hidden child gives up the focus to its parent, as on the device.
    HWND focus = GetFocus();
    if (focus == window || IsChild(window, focus)) SetFocus(parent);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  if (IsRemoteHandle(window)) {
    const auto entry = directory::Lookup(window);
    return entry && entry->visible ? TRUE : FALSE;
  }
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  // A local window counts as visible only when the table's ReallyVisible agrees, not on its own
  // WS_VISIBLE bit alone.
  return record && table.ReallyVisible(*record) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  auto& table = WindowTable::Get();
  bool wasDisabled = false;
  {
    std::lock_guard lock(table.mutex());
    const auto record = Lookup(table, window);
    if (!record) return FALSE;
    wasDisabled = (record->style & WS_DISABLED) != 0;
    // No change in state returns at once, without WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    if (enable) {
      record->style &= ~WS_DISABLED;
    } else {
      record->style |= WS_DISABLED;
    }
  }
  // A disabled window loses the focus, also when the focus is in one of its descendants, and the
  // capture, before WM_ENABLE is sent.
  if (!enable) {
    const HWND focus = GetFocus();
    if (focus == window || IsChild(window, focus)) SetFocus(nullptr);
    if (GetCapture() == window) ReleaseCapture();
  }
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  return record && (record->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // A FALSE repaint becomes SWP_NOREDRAW; the z-order and activation stay untouched.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto& table = WindowTable::Get();
  RECT before{};
  RECT after{};
  HWND parent;
  bool visible = false;
  {
    std::lock_guard lock(table.mutex());
    const auto record = Lookup(table, window);
    if (!record) return FALSE;
    before = record->bounds;
    after = before;
    if ((flags & SWP_NOMOVE) == 0) OffsetRect(after, x - before.left, y - before.top);
    if ((flags & SWP_NOSIZE) == 0) {
      // Negative sizes clamp to zero. Example: bounds {10, 10, 110, 60} moved to x 20, y 10 with
      // width 100 and height 50 become {20, 10, 120, 60}, so only WM_MOVE is sent.
      after.right = after.left + std::max(0, width);
      after.bottom = after.top + std::max(0, height);
    }
    record->bounds = after;
    parent = record->parent;
    // Visibility is taken after the new bounds are stored; a hidden window or one with a hidden
    // ancestor gets no invalidation.
    visible = table.ReallyVisible(*record);
    if ((flags & SWP_NOZORDER) == 0) {
      if (insertAfter == HWND_TOPMOST) record->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_BOTTOM) {
        // Apart from HWND_BOTTOM, every insertAfter value, the empty handle included, brings the
        // window to the top; HWND_TOPMOST also sets WS_EX_TOPMOST.
        table.SendToBottom(*record);
      } else {
        table.BringToTop(*record);
      }
    }
  }
  const bool moved = after.left != before.left || after.top != before.top;
  const bool resized = RectWidth(after) != RectWidth(before) || RectHeight(after) != RectHeight(before);
  if (resized) {
    SendMessageW(window, WM_SIZE, 0,
                 MAKELPARAM(static_cast<WORD>(RectWidth(after)), static_cast<WORD>(RectHeight(after))));
  }
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(after.left), static_cast<WORD>(after.top)));
  if (visible && (moved || resized || (flags & SWP_NOZORDER) == 0)) {
    // Even without a redraw the newly exposed part must be drawn once; a grown window is drawn
    // whole, as its backing store starts afresh.
    if (resized || (flags & SWP_NOREDRAW) == 0) InvalidateWindow(window, nullptr, true);
    if (parent && (flags & SWP_NOREDRAW) == 0) {
      // Both the old and the new place are invalidated in the parent, so what was uncovered and
      // what is now covered are both redrawn.
      InvalidateParentArea(parent, before);
      InvalidateParentArea(parent, after);
    }
    ScreenDirty() = true;
  }
  // Showing or hiding comes after the move, so the window appears at its new place.
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(window, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, window);
  if (!record || rect == nullptr) return FALSE;
  *rect = table.ScreenBounds(*record);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, window);
  if (!record || rect == nullptr) return FALSE;
  *rect = {0, 0, RectWidth(record->bounds), RectHeight(record->bounds)};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  RECT screen{};
  if (point == nullptr || !GetWindowRect(window, &screen)) return FALSE;
  // Adds the window's screen origin; since the client area starts at the window's corner, client
  // and window coordinates coincide.
  point->x += screen.left;
  point->y += screen.top;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  RECT screen{};
  if (point == nullptr || !GetWindowRect(window, &screen)) return FALSE;
  point->x -= screen.left;
  point->y -= screen.top;
  return TRUE;
}

HWND WindowFromPoint(POINT screenPoint) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  // Hidden windows are skipped, and so are disabled children: their parent gets the stylus.
  const std::vector<HWND>* candidates = &table.topLevels();
  HWND found;
  POINT point = screenPoint;
  for (bool descend = true; descend;) {
    descend = false;
    for (HWND candidate : *candidates) {
      const auto record = table.Find(candidate);
      if (!record || (record->style & WS_VISIBLE) == 0 || !PtInRect(record->bounds, point)) continue;
      // A disabled top-level window can still be found; only a disabled window below an already
      // found one is passed over. Without any hit, the empty handle is returned.
      if (found && (record->style & WS_DISABLED) != 0) continue;
      found = candidate;
      point.x -= record->bounds.left;
      point.y -= record->bounds.top;
      candidates = &record->children;
      descend = true;
      break;
    }
  }
  return found;
}

BOOL SetWindowTextW(HWND window, const char16_t* text) {
  if (IsRemoteHandle(window)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!IsWindow(window)) return FALSE;
  // A null text is sent as an empty string; a zero result from WM_SETTEXT means failure.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) != 0 ? TRUE
                                                                                                          : FALSE;
}

int GetWindowTextW(HWND window, char16_t* buffer, int capacity) {
  if (IsRemoteHandle(window)) {
    const auto entry = directory::Lookup(window);
    return entry ? CopyOut(entry->title, buffer, capacity) : CopyOut(u"", buffer, capacity);
  }
  if (!IsWindow(window)) return CopyOut(u"", buffer, capacity);
  if (buffer == nullptr || capacity <= 0) return 0;
  // Local windows answer through their own procedure, which gets the capacity and fills the
  // buffer.
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
  if (IsRemoteHandle(window)) {
    const auto entry = directory::Lookup(window);
    return entry ? static_cast<int>(entry->title.size()) : 0;
  }
  // Local windows answer through WM_GETTEXTLENGTH, so the length is whatever their procedure
  // reports.
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassNameW(HWND window, char16_t* buffer, int capacity) {
  if (IsRemoteHandle(window)) {
    const auto entry = directory::Lookup(window);
    return entry ? CopyOut(entry->className, buffer, capacity) : 0;
  }
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, window);
  return record ? CopyOut(record->windowClass->name, buffer, capacity) : 0;
}

LONG_PTR GetWindowLongW(HWND window, int index) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, window);
  if (!record) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->procedure);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(record->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(record->exStyle);
    case GWL_USERDATA:
      return record->userData;
    case GWL_ID:
      return record->id;
    default:
      break;
  }
  // Any other index is a byte offset into the class's extra bytes and must leave room for a whole
  // LONG_PTR. Example: with eight extra bytes and an eight-byte LONG_PTR, offset 0 works and
  // offset 4 fails.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > record->extraBytes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG_PTR value = 0;
  // memcpy reads the value whatever the offset's alignment.
  std::memcpy(&value, record->extraBytes.data() + index, sizeof value);
  return value;
}

LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) {
    // Another program's procedure cannot be replaced from here: its code is not in this process.
    SetLastError(IsRemoteHandle(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous = 0;
  switch (index) {
    case GWL_WNDPROC:
      // A null procedure is refused, so a window always keeps a procedure to call.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      previous = reinterpret_cast<LONG_PTR>(record->procedure);
      record->procedure = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWL_STYLE:
      previous = static_cast<LONG_PTR>(record->style);
      // The style is replaced as it stands: no messages, redraw or focus change follow, even for
      // WS_VISIBLE or WS_DISABLED.
      record->style = static_cast<DWORD>(value);
      return previous;
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(record->exStyle);
      record->exStyle = static_cast<DWORD>(value);
      return previous;
    case GWL_USERDATA:
      previous = record->userData;
      record->userData = value;
      return previous;
    case GWL_ID:
      previous = record->id;
      record->id = value;
      return previous;
    default:
      break;
  }
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > record->extraBytes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The old value is read before it is overwritten, so the previous contents are returned as with
  // the named indices.
  std::memcpy(&previous, record->extraBytes.data() + index, sizeof previous);
  std::memcpy(record->extraBytes.data() + index, &value, sizeof value);
  return previous;
}

HWND GetWindow(HWND window, UINT relation) {
  // Of another program's windows only the top-level ones and their owners are known.
  if (IsRemoteHandle(window)) {
    // For another program's window, only GW_OWNER is answered; every other relation yields the
    // empty handle.
    const auto entry = relation == GW_OWNER ? directory::Lookup(window) : std::nullopt;
    return entry ? entry->owner : HWND();
  }
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, window);
  if (!record) return nullptr;
  if (relation == GW_OWNER) return record->owner;
  // The first child is the top of its siblings' z-order.
  if (relation == GW_CHILD) return record->children.empty() ? HWND() : record->children.front();
  const std::vector<HWND>* siblings = table.Siblings(*record);
  if (siblings == nullptr || siblings->empty()) return nullptr;
  const auto position = std::find(siblings->begin(), siblings->end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->front();
    case GW_HWNDLAST:
      return siblings->back();
    case GW_HWNDNEXT:
      // Next moves down the z-order and previous up; at either end the empty handle is returned.
      return position != siblings->end() && position + 1 != siblings->end() ? *(position + 1) : HWND();
    case GW_HWNDPREV:
      return position != siblings->end() && position != siblings->begin() ? *(position - 1) : HWND();
    default:
      return nullptr;
  }
}

HWND GetParent(HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) return nullptr;
  // A top-level window reports its owner, so an unowned one gives the empty handle.
  return record->parent ? record->parent : record->owner;
}

BOOL IsChild(HWND parent, HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  // Every ancestor counts, not just the direct parent; a top-level window is never anyone's child.
  for (auto record = table.Find(window); record && record->parent; record = table.Find(record->parent)) {
    if (record->parent == parent) return TRUE;
  }
  return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = Lookup(table, dialog);
  if (!record) return nullptr;
  // Only direct children are searched, and the first with the id wins.
  for (HWND child : record->children) {
    const auto childRecord = table.Find(child);
    if (childRecord && childRecord->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND window) { return static_cast<int>(GetWindowLongW(window, GWL_ID)); }

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    // Local top-level windows are searched in z-order, leaving out those being destroyed, before
    // other programs are asked once the lock is released.
    for (HWND topLevel : table.topLevels()) {
      const auto record = table.Find(topLevel);
      if (record && !record->destroying && Matches(className, record->windowClass->name) &&
          Matches(windowName, record->text)) {
        return topLevel;
      }
    }
  }
  const auto entry = directory::FindInOtherPrograms(className, windowName);
  return entry ? entry->window : HWND();
}

}  // namespace platform
