// Modal message loops: the window runs its own loop while the window it came from waits
// disabled, as a dialog does on the device.
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

bool ModalEnded(HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  return !record || record->destroying || record->modalEnded;
}

}  // namespace

INT_PTR RunModalLoop(HWND window) {
  auto& table = WindowTable::Get();
  HWND owner;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record || record->queue != MessageQueue::ForThisThread()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    record->modalEnded = false;
    record->modalResult = 0;
    owner = record->parent ? record->parent : record->owner;
  }
  // Only an owner this loop disabled is enabled again afterwards.
  const bool disabledOwner = owner && IsWindowEnabled(owner) && !EnableWindow(owner, FALSE);
  if (!IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOW);
  } else {
    SetActiveWindow(window);
  }

  MSG message;
  while (!ModalEnded(window)) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  INT_PTR result = -1;
  {
    std::lock_guard lock(table.mutex());
    if (const auto record = table.Find(window)) result = record->modalEnded ? record->modalResult : -1;
  }
  // The owner comes back before the window leaves, so it takes the activation.
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(window)) ShowWindow(window, SW_HIDE);
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

BOOL EndModalLoop(HWND window, INT_PTR result) {
  auto& table = WindowTable::Get();
  std::shared_ptr<MessageQueue> queue;
  {
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    record->modalEnded = true;
    record->modalResult = result;
    queue = record->queue;
  }
  // Lets a loop asleep in GetMessageW see that it has ended.
  queue->Post(MSG{window, WM_NULL, 0, 0, 0});
  return TRUE;
}

}  // namespace platform
