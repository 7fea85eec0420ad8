// Tap-and-hold: the stylus held still on the same spot for half a second.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/Win32Errors.h"
#include "platform/ui/shell/Shell.h"
#include "platform/ui/window/User.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The timer that carries a deferred notification to the end of the caller's message.
constexpr UINT_PTR kDeferredNotifyTimer = 0x5E57;

// Notifications waiting for their timer, by the control they come from.
struct DeferredNotifications {
  // There is one slot per control. A second deferred recognition on the same control before its
  // timer fires overwrites the first.
  std::mutex mutex;
  std::unordered_map<HWND, NMRGINFO> pending;  // guarded by mutex
};

// The object is allocated and never deleted, so it stays usable even when a timer fires during
// static destruction.
DeferredNotifications& Deferred() {
  static DeferredNotifications& deferred = *new DeferredNotifications;
  return deferred;
}

// Runs once per deferral: the timer is killed first, and the notification is copied out under the
// lock. It is sent after the lock is dropped, because the parent's handler may start another
// recognition, and that would block on the same mutex.
void SendDeferred(HWND window, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  KillTimer(window, id);
  NMRGINFO info;
  {
    auto& deferred = Deferred();
    std::lock_guard lock(deferred.mutex);
    const auto found = deferred.pending.find(window);
    if (found == deferred.pending.end()) return;
    info = found->second;
    deferred.pending.erase(found);
  }
  // The notification goes to the control's parent, with a pointer to the local copy that stays
  // valid for the whole synchronous send.
  if (const HWND parent = GetParent(window)) {
    SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  }
}

// The high bit of GetAsyncKeyState means the button is down at this moment, whether or not its
// message has been queued yet.
bool StylusDown() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }

// False when the stylus lifted or left the spot; its message is left queued.
bool StillHeld(POINT downOnScreen) {
  MSG message;
  // Peeks without removing, so the caller's message loop still sees the lift.
  if (PeekMessageW(&message, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) return false;
  // Moves within kHoldSlop of the down point, in screen coordinates, are consumed. The first one
  // beyond it stays queued and ends the hold, for example a move to (x + kHoldSlop + 1, y).
  while (PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE)) {
    POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    ClientToScreen(message.hwnd, &point);
    if (std::abs(point.x - downOnScreen.x) > kHoldSlop || std::abs(point.y - downOnScreen.y) > kHoldSlop) return false;
    PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
  }
  // With nothing queued, the physical button state settles the question.
  return StylusDown();
}

}  // namespace

// Blocks the calling thread, polling every 10 ms until the hold time passes. It returns 0 on bad
// input, on a lift, or on a move; otherwise it returns GN_CONTEXTMENU after delivering the
// notification.
DWORD SHRecognizeGesture(const SHRGINFO* info) {
  if (info == nullptr || !IsWindow(info->hwndClient)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  POINT screen = info->ptDown;
  ClientToScreen(info->hwndClient, &screen);
  const auto hold = std::chrono::milliseconds((info->dwFlags & SHRG_LONGDELAY) != 0 ? kLongHoldTime : kHoldTime);
  const auto deadline = Clock::now() + hold;
  while (Clock::now() < deadline) {
    if (!StillHeld(screen)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The last poll may have come up to 10 ms before the deadline, so the hold is checked once more
  // at the end.
  if (!StillHeld(screen)) return 0;

  NMRGINFO notification;
  notification.hdr.hwndFrom = info->hwndClient;
  // idFrom is the control's dialog ID, which the receiver uses to tell controls apart.
  notification.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(info->hwndClient));
  notification.hdr.code = GN_CONTEXTMENU;
  notification.ptAction = screen;
  // With SHRG_RETURNCMD, the notification is stored and a zero-delay timer delivers it to the
  // parent once the caller is back in its message loop; the call returns at once.
  if ((info->dwFlags & SHRG_RETURNCMD) != 0) {
    {
      auto& deferred = Deferred();
      std::lock_guard lock(deferred.mutex);
      deferred.pending[info->hwndClient] = notification;
    }
    SetTimer(info->hwndClient, kDeferredNotifyTimer, 0, SendDeferred);
    return GN_CONTEXTMENU;
  }
  // Otherwise the notification is sent now, to the parent or to the control itself. If
  // SHRG_NOTIFYPARENT is set and there is no parent, nothing is sent, but GN_CONTEXTMENU is still
  // returned.
  const HWND target = (info->dwFlags & SHRG_NOTIFYPARENT) != 0 ? GetParent(info->hwndClient) : info->hwndClient;
  if (target) SendMessageW(target, WM_NOTIFY, notification.hdr.idFrom, reinterpret_cast<LPARAM>(&notification));
  return GN_CONTEXTMENU;
}

}  // namespace platform
