/*
 * Keeps each window's pending repaint as flags plus one bounding rectangle in its window-table
 * record, always touched under the table mutex. InvalidateWindow grows that rectangle, spreads it
 * into the children it covers and wakes the window's queue. FindWindowToPaint is how a message
 * loop picks the next window for WM_PAINT, and ValidateRect, GetUpdateRect and UpdateWindow read
 * or clear the same fields. Every invalidation also raises the process-wide ScreenDirty flag.
 */
#include "platform/ui/window/Paint.h"

#include <functional>
#include <memory>

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowInternals.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

// Starts true, so the screen counts as changed before anything has been invalidated.
std::atomic<bool>& ScreenDirty() {
  static std::atomic<bool> dirty{true};
  return dirty;
}

void InvalidateWindow(HWND window, const RECT* rect, bool erase) {
  auto& table = WindowTable::Get();
  std::shared_ptr<MessageQueue> queue;
  {
    std::lock_guard lock(table.mutex());
    // A std::function rather than a bare lambda, so that it can call itself for each child. The
    // area is in the record's client coordinates and is clipped to the client size first; an area
    // wholly outside it changes nothing.
    const std::function<void(const std::shared_ptr<WindowRecord>&, RECT)> invalidate =
        [&](const std::shared_ptr<WindowRecord>& record, RECT area) {
          const RECT client{0, 0, RectWidth(record->bounds), RectHeight(record->bounds)};
          if (!IntersectRect(area, area, client)) return;
          UnionRect(record->invalid, record->needsPaint ? record->invalid : RECT{}, area);
          record->needsPaint = true;
          record->needsErase = record->needsErase || erase;
          if ((record->style & WS_CLIPCHILDREN) != 0) return;
          for (HWND child : record->children) {
            const auto childRecord = table.Find(child);
            if (!childRecord) continue;
            // Child bounds are in the parent's client coordinates, so the overlap is shifted into
            // the child's. For example, area {0,0,100,100} over a child at {20,30,60,80} gives
            // {0,0,40,50} in the child.
            RECT covered{};
            if (!IntersectRect(covered, area, childRecord->bounds)) continue;
            OffsetRect(covered, -childRecord->bounds.left, -childRecord->bounds.top);
            invalidate(childRecord, covered);
          }
        };
    const auto record = table.Find(window);
    if (!record) return;
    const RECT whole{0, 0, RectWidth(record->bounds), RectHeight(record->bounds)};
    invalidate(record, rect != nullptr ? *rect : whole);
    queue = record->queue;
  }
  ScreenDirty() = true;
  if (queue) queue->Wake();
}

void InvalidateParentArea(HWND parent, const RECT& area) { InvalidateWindow(parent, &area, true); }

HWND FindWindowToPaint(HWND filter) {
  auto& table = WindowTable::Get();
  const auto self = MessageQueue::ForThisThread();
  std::lock_guard lock(table.mutex());
  // Depth first from the top-level windows, in reverse order. A window is checked before its
  // children, so parents are found first, and an invisible window hides its whole subtree. A
  // window of another thread, or one the filter excludes, is skipped, but its children are still
  // searched.
  const std::function<HWND(HWND)> search = [&](HWND window) -> HWND {
    const auto record = table.Find(window);
    if (!record || (record->style & WS_VISIBLE) == 0) return nullptr;
    if (record->needsPaint && record->queue == self && (!filter || filter == window)) return window;
    // Children lower in z-order paint first, so the ones above end up on top.
    for (auto it = record->children.rbegin(); it != record->children.rend(); ++it) {
      if (HWND found = search(*it)) return found;
    }
    return nullptr;
  };
  const std::vector<HWND>& topLevels = table.topLevels();
  for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
    if (HWND found = search(*it)) return found;
  }
  return nullptr;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!IsWindow(window) || IsRemoteHandle(window)) return FALSE;
  InvalidateWindow(window, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record) return FALSE;
  // The invalid part is kept as its bounds, so only a rectangle covering them validates it.
  RECT covered{};
  // Example: with invalid {10,10,50,50}, rect {0,0,60,60} unions to itself and clears everything,
  // while {0,0,30,30} unions to {0,0,50,50} and leaves it all pending; TRUE either way.
  if (rect == nullptr || (UnionRect(covered, *rect, record->invalid) && covered == *rect)) {
    record->needsPaint = false;
    record->needsErase = false;
    record->invalid = {};
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  bool needsPaint = false;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return FALSE;
    // Read under the lock and sent after it is released, because the WM_PAINT handler calls back
    // into the table.
    needsPaint = record->needsPaint && table.ReallyVisible(*record);
  }
  if (needsPaint) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL /*erase*/) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  if (!record || !record->needsPaint) {
    if (rect != nullptr) *rect = {};
    return FALSE;
  }
  if (rect != nullptr) *rect = record->invalid;
  return TRUE;
}

void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& draw) {
  // Made before any early return, so the window is validated and EndPaint runs on every path.
  // Declared first, it is destroyed last, after the copy. The whole client area is drawn and
  // copied, and the paint context clips the copy to the invalid part.
  const PaintDC painting(window);
  RECT client;
  GetClientRect(window, &client);
  if (painting.dc() == nullptr || IsRectEmpty(client)) return;
  const std::unique_ptr<DeviceContext> memory = CreateCompatibleDC(painting.dc());
  const HBITMAP picture = CreateCompatibleBitmap(painting.dc(), RectWidth(client), RectHeight(client));
  if (!memory || !picture) return;
  memory->SelectObject(picture);
  draw(memory.get(), client);
  painting.dc()->BitBlt(0, 0, RectWidth(client), RectHeight(client), memory.get(), 0, 0, SRCCOPY);
}

}  // namespace platform
