// The process-wide table of this program's windows and classes: the one place the window system
// keeps state. Every record field is guarded by the table's mutex; window procedures are always
// called with the mutex released, so they may call back into the window system freely.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/Bitmap.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/MessageQueue.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct WindowClassRecord {
  std::u16string name;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  int windowExtraBytes = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background;
  ATOM atom = 0;
};

struct WindowRecord {
  HWND handle;
  std::shared_ptr<const WindowClassRecord> windowClass;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::u16string text;
  HWND parent;
  HWND owner;
  std::vector<HWND> children;  // z-order, topmost first
  RECT bounds;                 // in the parent's client coordinates; the screen's for top-level windows
  std::shared_ptr<MessageQueue> queue;
  std::vector<std::uint8_t> extraBytes;
  // Invalid part of the window in its own client coordinates.
  bool needsPaint = false;
  bool needsErase = false;
  RECT invalid{};
  HBITMAP backing;  // top-level windows: what the window and its children drew
  LPARAM icons[2] = {0, 0};  // WM_SETICON's ICON_SMALL and ICON_BIG, kept for WM_GETICON
  bool destroying = false;
  // Modal loop state.
  bool modalEnded = false;
  INT_PTR modalResult = 0;
};

class WindowTable {
 public:
  static WindowTable& Get();

  std::mutex& mutex() { return mutex_; }

  // Callers hold mutex() for all of these.
  HWND NewHandle();
  std::shared_ptr<WindowRecord> Find(HWND window) const;
  void Insert(const std::shared_ptr<WindowRecord>& record);
  void Remove(HWND window);
  // Top-level windows, topmost first.
  std::vector<HWND>& topLevels() { return topLevels_; }
  // Sibling list of a window: its parent's children or the top-level list.
  std::vector<HWND>* Siblings(const WindowRecord& record);
  // Above its siblings (topmost windows stay above the others); a top-level window's owned
  // windows come up with it, in the order they had, so none ever lies below its owner.
  void BringToTop(const WindowRecord& record);
  // Below its siblings; an owned window goes no lower than just above its owner.
  void SendToBottom(const WindowRecord& record);
  // The window's rectangle in screen coordinates.
  RECT ScreenBounds(const WindowRecord& record) const;
  // Visible, and every ancestor visible.
  bool ReallyVisible(const WindowRecord& record) const;
  std::shared_ptr<const WindowClassRecord> FindClass(std::u16string_view name) const;
  std::vector<std::shared_ptr<const WindowClassRecord>>& classes() { return classes_; }

  // Process-wide interaction state, guarded by mutex().
  HWND active;
  HWND focus;
  HWND capture;

 private:
  // Callers hold mutex() for these too.
  void PlaceOnTop(const WindowRecord& record);
  // True when `owner` owns the window, directly or through the window's owners.
  bool OwnedBy(const WindowRecord& record, HWND owner) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<WindowRecord>> windows_;
  std::vector<HWND> topLevels_;
  std::vector<std::shared_ptr<const WindowClassRecord>> classes_;
  std::uint32_t nextNumber_ = 0;
};

// True when the handle names a window of another program.
bool IsRemoteHandle(HWND window);

}  // namespace platform
