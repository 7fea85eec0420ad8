// The default handling of every message.
#include <algorithm>

#include "platform/ui/window/Paint.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/RemoteMessenger.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

// The text is stored under the table lock, null becoming empty; a top-level window's new text is
// published only after the lock is released.
LRESULT SetText(HWND window, const char16_t* text) {
  auto& table = WindowTable::Get();
  bool topLevel = false;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return FALSE;
    record->text = text != nullptr ? text : u"";
    topLevel = !record->parent;
  }
  if (topLevel) remote::PublishTopLevels();
  return TRUE;
}

LRESULT GetText(HWND window, WPARAM capacity, char16_t* buffer) {
  // With no room even for the terminating zero nothing is written and the answer is 0.
  if (buffer == nullptr || capacity == 0) return 0;
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) return 0;
  // At most capacity - 1 characters are copied, then a zero: text "Inbox" with capacity 4 gives
  // "Inb" and answers 3.
  const std::size_t count = std::min<std::size_t>(record->text.size(), capacity - 1);
  std::copy_n(record->text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

LRESULT TextLength(HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  return record ? static_cast<LRESULT>(record->text.size()) : 0;
}

// The icon asked for; WM_SETICON stores the new one and answers the one it replaces.
LRESULT KeepIcon(HWND window, UINT message, WPARAM which, LPARAM icon) {
  // Only the small and big slots are kept; any other index answers 0 without touching the record.
  if (which != ICON_SMALL && which != ICON_BIG) return 0;
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) return 0;
  LPARAM& kept = record->icons[which];
  const LPARAM previous = kept;
  // WM_GETICON answers the stored icon without changing it.
  if (message == WM_SETICON) kept = icon;
  return previous;
}

bool FocusInside(HWND window) {
  const HWND focus = GetFocus();
  return focus && (focus == window || IsChild(window, focus));
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // TRUE lets the window's creation go on.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      const PaintDC validates(window);
      return 0;
    }
    case WM_ERASEBKGND:
      // Answers 1 only when the class brush erased the background.
      return EraseWithClassBrush(window, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_SETTEXT:
      return SetText(window, reinterpret_cast<const char16_t*>(lParam));
    case WM_GETTEXT:
      return GetText(window, wParam, reinterpret_cast<char16_t*>(lParam));
    case WM_GETTEXTLENGTH:
      return TextLength(window);
    case WM_SETICON:
    case WM_GETICON:
      return KeepIcon(window, message, wParam, lParam);
    case WM_ACTIVATE:
      // On activation, focus goes to the window itself unless it already lies in the window or one
      // of its children, so a focused child keeps focus across reactivation; deactivation changes
      // nothing.
      if (LOWORD(wParam) != WA_INACTIVE && !FocusInside(window)) SetFocus(window);
      return 0;
    default:
      // Every other message answers 0.
      return 0;
  }
}

}  // namespace platform
