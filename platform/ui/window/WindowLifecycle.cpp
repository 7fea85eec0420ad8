// Window classes, and the birth and death of windows.
#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/RemoteMessenger.h"
#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

// A null name gives an empty text, so the record's text is never built from a null pointer.
std::u16string TextOf(const char16_t* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// Win32 takes the top-level ancestor of a non-child window's "parent" as its owner.
HWND TopLevelOf(WindowTable& table, HWND window) {
  // Climbs parent links until it reaches a record without a parent; a handle missing from the
  // table, or a parent that is gone partway up, yields the empty handle.
  auto record = table.Find(window);
  while (record && record->parent) record = table.Find(record->parent);
  return record ? record->handle : HWND();
}

// A CW_USEDEFAULT x puts the window at the origin and overrides y too; a CW_USEDEFAULT width makes
// a top-level window fill the screen and a child empty, overriding height. Negative sizes clamp to
// zero. Example: a top-level window on a 480 by 640 screen with both defaults gets {0, 0, 480,
// 640}.
RECT PlaceNewWindow(DWORD style, bool child, int x, int y, int width, int height) {
  const ScreenSize screen = GetScreenSize();
  if (x == CW_USEDEFAULT) {
    x = 0;
    y = 0;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : screen.width;
    height = child ? 0 : screen.height;
  }
  (void)style;
  return {x, y, x + std::max(0, width), y + std::max(0, height)};
}

// WM_DESTROY to the window, then its children's whole destruction, then WM_NCDESTROY.
void DestroyTree(HWND window) {
  auto& table = WindowTable::Get();
  std::shared_ptr<MessageQueue> queue;
  {
    std::lock_guard lock(table.mutex());
    if (const auto record = table.Find(window)) {
      // Marking the window first makes a nested DestroyWindow on it return FALSE and hides it from
      // FindWindowW while its messages run.
      record->destroying = true;
      queue = record->queue;
    }
  }
  // No record means nothing to destroy, and without a queue the timers below could not be killed.
  if (!queue) return;
  SendMessageW(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard lock(table.mutex());
    // The children are read after WM_DESTROY, so those that its handler made or destroyed are
    // taken into account; the lock is not held while the children are destroyed.
    if (const auto record = table.Find(window)) children = record->children;
  }
  for (HWND child : children) DestroyTree(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);
  // Timers and hot keys are dropped before the record goes, so nothing is left aimed at a handle
  // that is no longer in the table.
  queue->KillTimers(window);
  ForgetHotKeys(window);
  std::lock_guard lock(table.mutex());
  table.Remove(window);
}

// A thread that ends takes its windows with it. Their procedures cannot run any more (the
// thread is gone), so they leave without messages; others no longer find them.
void DropWindowsOfEndedThread(MessageQueue& queue) {
  auto& table = WindowTable::Get();
  bool hadTopLevel = false;
  {
    std::lock_guard lock(table.mutex());
    std::vector<HWND> doomed;
    // Collects depth first, children before their parent, keeping only windows whose queue is the
    // ended thread's queue.
    const std::function<void(HWND)> collect = [&](HWND window) {
      const auto record = table.Find(window);
      if (!record) return;
      for (HWND child : record->children) collect(child);
      if (record->queue.get() == &queue) doomed.push_back(window);
    };
    // The top-level list is copied because the removals below change the table's own list.
    for (HWND topLevel : std::vector<HWND>(table.topLevels())) collect(topLevel);
    for (HWND window : doomed) {
      const auto record = table.Find(window);
      // A window removed earlier as the descendant of another doomed window is skipped here.
      if (!record) continue;
      hadTopLevel = hadTopLevel || !record->parent;
      // Children of a dropped window go with it, whichever thread made them.
      std::vector<HWND> below = record->children;
      // An explicit stack walks every descendant, so a child of another thread that sits under a
      // dropped window is removed without its procedure being called.
      while (!below.empty()) {
        const HWND child = below.back();
        below.pop_back();
        if (const auto childRecord = table.Find(child)) below.insert(below.end(), childRecord->children.begin(), childRecord->children.end());
        table.Remove(child);
      }
      table.Remove(window);
    }
  }
  // Publishing happens after the lock is released, and only when a top-level window was among
  // those dropped.
  if (hadTopLevel) remote::PublishTopLevels();
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  // An empty class name, a missing procedure or a negative extra-byte count are all rejected
  // before the table is locked.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || *windowClass->lpszClassName == 0 ||
      windowClass->lpfnWndProc == nullptr || windowClass->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  if (table.FindClass(windowClass->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto record = std::make_shared<WindowClassRecord>();
  record->name = windowClass->lpszClassName;
  record->style = windowClass->style;
  record->procedure = windowClass->lpfnWndProc;
  record->windowExtraBytes = windowClass->cbWndExtra;
  record->instance = windowClass->hInstance;
  record->background = windowClass->hbrBackground;
  // The counter is static and is only incremented under the table lock; atoms grow by one per
  // class registered and are not handed out again after UnregisterClassW.
  static ATOM nextAtom = 0xC000;
  record->atom = nextAtom++;
  table.classes().push_back(record);
  return record->atom;
}

BOOL GetClassInfoW(HINSTANCE /*instance*/, const char16_t* className, WNDCLASSW* windowClass) {
  if (className == nullptr || windowClass == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.FindClass(className);
  if (!record) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  windowClass->style = record->style;
  windowClass->lpfnWndProc = record->procedure;
  windowClass->cbWndExtra = record->windowExtraBytes;
  windowClass->hInstance = record->instance;
  windowClass->hbrBackground = record->background;
  // Points at the caller's string, not at the stored name.
  windowClass->lpszClassName = className;
  return TRUE;
}

BOOL UnregisterClassW(const char16_t* className, HINSTANCE /*instance*/) {
  if (className == nullptr) return FALSE;
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  auto& classes = table.classes();
  const auto found = std::find_if(classes.begin(), classes.end(),
                                  [&](const auto& record) { return EqualsNoCase(record->name, className); });
  if (found == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  classes.erase(found);
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  static std::once_flag hooked;
  // The thread-end hook is installed once, on the first creation on any thread.
  std::call_once(hooked, [] { MessageQueue::SetThreadEndHook(DropWindowsOfEndedThread); });
  auto& table = WindowTable::Get();
  const bool child = (style & WS_CHILD) != 0;
  auto record = std::make_shared<WindowRecord>();
  {
    std::lock_guard lock(table.mutex());
    record->windowClass = className != nullptr ? table.FindClass(className) : nullptr;
    if (!record->windowClass) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent && !table.Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (child && !parent) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    record->handle = table.NewHandle();
    record->procedure = record->windowClass->procedure;
    // WS_VISIBLE is held back so the window shows only after its creation messages, through the
    // ShowWindow call further down.
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->text = TextOf(windowName);
    record->parent = child ? parent : HWND();
    // A child has a parent and no owner; any other window is owned by the top-level ancestor of
    // the handle passed as parent.
    record->owner = child ? HWND() : TopLevelOf(table, parent);
    record->id = child ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
    record->bounds = PlaceNewWindow(style, child, x, y, width, height);
    // The creating thread's queue binds the window to that thread; DestroyWindow refuses calls
    // from other threads.
    record->queue = MessageQueue::ForThisThread();
    record->extraBytes.assign(static_cast<std::size_t>(record->windowClass->windowExtraBytes), 0);
    table.Insert(record);
  }
  const HWND window = record->handle;
  if (!child) remote::EnsureListening();

  CREATESTRUCTW create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.x = record->bounds.left;
  create.y = record->bounds.top;
  create.cx = RectWidth(record->bounds);
  create.cy = RectHeight(record->bounds);
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);

  // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation; WM_CREATE is not sent when
  // WM_NCCREATE fails.
  if (SendMessageW(window, WM_NCCREATE, 0, createParam) == 0 || SendMessageW(window, WM_CREATE, 0, createParam) == -1) {
    DestroyTree(window);
    if (!child) remote::PublishTopLevels();
    return nullptr;
  }
  const RECT bounds = record->bounds;
  // Sizes and positions are truncated to 16 bits each, so a left edge of -10 reaches WM_MOVE as
  // 0xFFF6.
  SendMessageW(window, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(RectWidth(bounds)), static_cast<WORD>(RectHeight(bounds))));
  SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(bounds.left), static_cast<WORD>(bounds.top)));
  if (child && (exStyle & WS_EX_NOPARENTNOTIFY) == 0) {
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(WM_CREATE), static_cast<WORD>(record->id)),
                 window.ToParam());
  }
  // A procedure may destroy its window while handling the creation messages; the handle is then no
  // longer returned.
  if (!IsWindow(window)) return nullptr;
  if ((style & WS_VISIBLE) != 0) ShowWindow(window, SW_SHOW);
  if (!child) remote::PublishTopLevels();
  return window;
}

BOOL DestroyWindow(HWND window) {
  auto& table = WindowTable::Get();
  HWND parent;
  LONG_PTR id = 0;
  DWORD exStyle = 0;
  std::vector<HWND> owned;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the thread whose queue the window uses may destroy it.
    if (record->queue != MessageQueue::ForThisThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (record->destroying) return FALSE;
    record->destroying = true;
    parent = record->parent;
    id = record->id;
    exStyle = record->exStyle;
    for (HWND topLevel : table.topLevels()) {
      const auto other = table.Find(topLevel);
      if (other && other->owner == window) owned.push_back(topLevel);
    }
  }
  // Owned top-level windows are destroyed first, each through this same function, before the owner
  // is hidden.
  for (HWND ownedWindow : owned) DestroyWindow(ownedWindow);

  HideForDestruction(window);
  if (parent && (exStyle & WS_EX_NOPARENTNOTIFY) == 0) {
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(WM_DESTROY), static_cast<WORD>(id)),
                 window.ToParam());
  }
  DestroyTree(window);
  if (!parent) remote::PublishTopLevels();
  return TRUE;
}

BOOL IsWindow(HWND window) {
  // Handles of other programs are answered from the directory alone.
  if (IsRemoteHandle(window)) return directory::Lookup(window) ? TRUE : FALSE;
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Find(window) ? TRUE : FALSE;
}

}  // namespace platform
