// Sending, posting and taking messages.
#include <atomic>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/RemoteMessenger.h"
#include "platform/ui/window/User.h"
#include "platform/ui/window/WindowTable.h"

namespace platform {

namespace {

using Clock = MessageQueue::Clock;

// Returns null for a window no longer in the table; callers treat that as an invalid handle.
std::shared_ptr<MessageQueue> QueueOf(HWND window) {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  const auto record = table.Find(window);
  return record ? record->queue : nullptr;
}

std::vector<HWND> LocalTopLevels() {
  auto& table = WindowTable::Get();
  std::lock_guard lock(table.mutex());
  return table.topLevels();
}

// While this thread waits for another program's answer it answers messages sent to it.
std::optional<LRESULT> ToOtherProgram(HWND window, remote::Delivery delivery, UINT message, WPARAM wParam,
                                      LPARAM lParam, UINT timeout) {
  // Replies to this thread's own incoming sends while waiting, so two threads or programs sending
  // to each other at once do not deadlock.
  return remote::Deliver(window, delivery, message, wParam, lParam, timeout, remote::WaitAnsweringSentMessages);
}
void ToOtherPrograms(remote::Delivery delivery, UINT message, WPARAM wParam, LPARAM lParam, UINT timeout) {
  remote::Broadcast(delivery, message, wParam, lParam, timeout, remote::Reach::OtherPrograms,
                    remote::WaitAnsweringSentMessages);
}

// The mutex only guards copying and replacing the hook, never running it.
std::mutex& IdleHookMutex() {
  static std::mutex mutex;
  return mutex;
}
IdleHook& TheIdleHook() {
  static IdleHook hook;
  return hook;
}

// Computed at call time, so each call gets a full `timeout` from that moment.
std::optional<Clock::time_point> DeadlineAfter(UINT timeout) {
  return Clock::now() + std::chrono::milliseconds(timeout);
}

// Sends within this program; nothing on time-out or when the window is gone.
std::optional<LRESULT> SendLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 std::optional<Clock::time_point> deadline) {
  const auto target = QueueOf(window);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  // A window owned by the calling thread gets its procedure called directly, as on Win32; a queue
  // round-trip here would block the only thread that could answer.
  if (target == MessageQueue::ForThisThread()) return CallProcedure(window, message, wParam, lParam);
  return SendToQueue(target, window, message, wParam, lParam, deadline);
}

// Fire-and-forget: across threads the message is queued with no reply and this returns at once; on
// the same thread the procedure runs before returning.
bool NotifyLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto target = QueueOf(window);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (target == MessageQueue::ForThisThread()) {
    CallProcedure(window, message, wParam, lParam);
    return true;
  }
  return target->Send(SentMessage{window, message, wParam, lParam, nullptr});
}

bool PostLocal(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts a thread message to the caller's own queue.
  const auto target = window ? QueueOf(window) : MessageQueue::ForThisThread();
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return target->Post(MSG{window, message, wParam, lParam, 0});
}

// Messages whose parameters carry pointers cannot cross programs; the caller gets
// ERROR_MESSAGE_SYNC_ONLY and must stop.
bool RefusedAcrossPrograms(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!remote::CarriesPointer(message, wParam, lParam)) return false;
  SetLastError(ERROR_MESSAGE_SYNC_ONLY);
  return true;
}

// One pass over the queue in the device's order: sent, posted, quit, paint, timer.
bool TakeMessage(MessageQueue& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  // Incoming sends are always answered first, even when the caller's filter would reject them.
  HandleSentMessages(queue);
  if (auto posted = queue.TakePosted(filter, first, last, remove)) {
    *out = *posted;
    // Activation only on removal, so peeking at a press with PM_NOREMOVE does not activate the
    // window.
    if (remove && (out->message == WM_LBUTTONDOWN || out->message == WM_LBUTTONDBLCLK)) {
      ActivateOnStylusPress(out->hwnd);
    }
    return true;
  }
  if (auto code = queue.TakeQuit(remove)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*code), 0, GetTickCount()};
    return true;
  }
  // Range 0..0 means every message. Paint messages are made up on demand from windows that need
  // painting, never queued.
  const bool wantsPaint = (first == 0 && last == 0) || (first <= WM_PAINT && WM_PAINT <= last);
  if (wantsPaint) {
    if (HWND window = FindWindowToPaint(filter)) {
      *out = MSG{window, WM_PAINT, 0, 0, GetTickCount()};
      return true;
    }
  }
  const bool wantsTimer = (first == 0 && last == 0) || (first <= WM_TIMER && WM_TIMER <= last);
  if (wantsTimer) {
    if (auto timer = queue.TakeDueTimer(filter, remove)) {
      *out = *timer;
      return true;
    }
  }
  return false;
}

}  // namespace

// The procedure pointer is copied under the table lock and called after it is released, so the
// procedure may itself create, find or destroy windows. An unknown window or a null procedure
// yields 0.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    const auto record = table.Find(window);
    if (!record) return 0;
    procedure = record->procedure;
  }
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

bool HandleSentMessages(MessageQueue& queue) {
  bool handled = false;
  // Loops until the sent queue is empty, including sends that arrive while a procedure runs.
  while (auto sent = queue.TakeSent()) {
    handled = true;
    const LRESULT result = CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
    if (sent->reply) sent->reply(result);
  }
  return handled;
}

std::optional<LRESULT> SendToQueue(const std::shared_ptr<MessageQueue>& target, HWND window, UINT message,
                                   WPARAM wParam, LPARAM lParam, std::optional<Clock::time_point> deadline) {
  // Shared with the reply callback, because the target may answer after the sender timed out and
  // returned; the shared_ptr keeps the slot alive until then.
  struct Outcome {
    std::atomic<bool> done{false};
    LRESULT result = 0;
  };
  const auto self = MessageQueue::ForThisThread();
  const auto outcome = std::make_shared<Outcome>();
  target->Send(SentMessage{window, message, wParam, lParam, [outcome, self](LRESULT result) {
                             // The result is stored before the atomic `done` is set, so a sender
                             // that sees `done` also sees the result.
                             outcome->result = result;
                             outcome->done = true;
                             self->Wake();
                           }});
  while (!outcome->done) {
    // Answers sends to this thread while it waits, so a target that sends back to the sender is
    // served.
    HandleSentMessages(*self);
    if (outcome->done) break;
    if (deadline && Clock::now() >= *deadline) {
      SetLastError(ERROR_TIMEOUT);
      return std::nullopt;
    }
    // Without a deadline it waits in one-second slices and keeps checking `done`, relying on the
    // reply's Wake to end each wait early.
    self->Wait(deadline ? deadline : std::optional<Clock::time_point>(Clock::now() + std::chrono::seconds(1)));
  }
  return outcome->result;
}

void SetIdleHook(IdleHook hook) {
  std::lock_guard lock(IdleHookMutex());
  TheIdleHook() = std::move(hook);
}

// The hook is copied under the lock and run outside it, so it may call SetIdleHook. Its answer is
// the time it wants to run again; none means no wake-up is needed for it.
std::optional<Clock::time_point> RunIdleHook() {
  IdleHook hook;
  {
    std::lock_guard lock(IdleHookMutex());
    hook = TheIdleHook();
  }
  return hook ? hook() : std::nullopt;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A broadcast reaches this program's top-level windows one at a time without time limit, then
  // other programs only if no pointer is carried. It always returns 0.
  if (window == HWND_BROADCAST) {
    for (HWND topLevel : LocalTopLevels()) SendLocal(topLevel, message, wParam, lParam, std::nullopt);
    if (!remote::CarriesPointer(message, wParam, lParam)) {
      ToOtherPrograms(remote::Delivery::Send, message, wParam, lParam, kCrossProcessSendTimeout);
    }
    return 0;
  }
  if (IsRemoteHandle(window)) {
    if (RefusedAcrossPrograms(message, wParam, lParam)) return 0;
    return ToOtherProgram(window, remote::Delivery::Send, message, wParam, lParam, kCrossProcessSendTimeout)
        .value_or(0);
  }
  return SendLocal(window, message, wParam, lParam, std::nullopt).value_or(0);
}

// The flags are ignored. A broadcast gives each local window its own fresh timeout, so the whole
// call can take several timeouts.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/, UINT timeout,
                            DWORD* result) {
  std::optional<LRESULT> answer;
  if (window == HWND_BROADCAST) {
    for (HWND topLevel : LocalTopLevels()) SendLocal(topLevel, message, wParam, lParam, DeadlineAfter(timeout));
    if (!remote::CarriesPointer(message, wParam, lParam)) {
      ToOtherPrograms(remote::Delivery::Send, message, wParam, lParam, timeout);
    }
    answer = 0;
  } else if (IsRemoteHandle(window)) {
    if (!RefusedAcrossPrograms(message, wParam, lParam)) {
      answer = ToOtherProgram(window, remote::Delivery::Send, message, wParam, lParam, timeout);
    }
  } else {
    answer = SendLocal(window, message, wParam, lParam, DeadlineAfter(timeout));
  }
  // `result` gets 0 when there is no answer; the return value tells success (1) from time-out,
  // refusal or a dead window (0).
  if (result != nullptr) *result = static_cast<DWORD>(answer.value_or(0));
  return answer ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // Local windows are notified even for pointer-carrying messages; only the cross-program part
    // is refused, and then FALSE is returned.
    for (HWND topLevel : LocalTopLevels()) NotifyLocal(topLevel, message, wParam, lParam);
    if (RefusedAcrossPrograms(message, wParam, lParam)) return FALSE;
    ToOtherPrograms(remote::Delivery::Notify, message, wParam, lParam, kCrossProcessSendTimeout);
    return TRUE;
  }
  if (IsRemoteHandle(window)) {
    if (RefusedAcrossPrograms(message, wParam, lParam)) return FALSE;
    return ToOtherProgram(window, remote::Delivery::Notify, message, wParam, lParam, kCrossProcessSendTimeout)
                   .has_value()
               ? TRUE
               : FALSE;
  }
  return NotifyLocal(window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // Unlike the notify case, a pointer-carrying broadcast post is refused before any local window
    // gets it.
    if (RefusedAcrossPrograms(message, wParam, lParam)) return FALSE;
    for (HWND topLevel : LocalTopLevels()) PostLocal(topLevel, message, wParam, lParam);
    ToOtherPrograms(remote::Delivery::Post, message, wParam, lParam, kCrossProcessSendTimeout);
    return TRUE;
  }
  if (IsRemoteHandle(window)) {
    if (RefusedAcrossPrograms(message, wParam, lParam)) return FALSE;
    return ToOtherProgram(window, remote::Delivery::Post, message, wParam, lParam, kCrossProcessSendTimeout).has_value()
               ? TRUE
               : FALSE;
  }
  return PostLocal(window, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) { MessageQueue::ForThisThread()->PostQuit(exitCode); }

// Returns -1 for a filter window that does not exist, FALSE once WM_QUIT is taken and TRUE
// otherwise, blocking until something passes the filter.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  const auto queue = MessageQueue::ForThisThread();
  for (;;) {
    if (TakeMessage(*queue, message, window, first, last, true)) return message->message == WM_QUIT ? FALSE : TRUE;
    const std::optional<Clock::time_point> hookAgain = RunIdleHook();
    // The hook may have queued input or painted; look again before sleeping.
    if (queue->HasPosted() || queue->HasSent()) continue;
    // Sleeps until woken, until the idle hook's requested time or until the next timer falls due,
    // whichever comes first.
    queue->WaitIdle(hookAgain);
  }
}

// Tries once, gives the idle hook a turn, then tries again, so work the hook queues is seen within
// the same call.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  const auto queue = MessageQueue::ForThisThread();
  if (TakeMessage(*queue, message, window, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
  RunIdleHook();
  return TakeMessage(*queue, message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Returns at once if posts, a quit or sends are pending; otherwise runs the idle hook and waits
// once.
BOOL WaitMessage() {
  const auto queue = MessageQueue::ForThisThread();
  if (queue->HasPosted() || queue->HasSent()) return TRUE;
  queue->WaitIdle(RunIdleHook());
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  // A WM_TIMER with a procedure in lParam calls that procedure directly with the current tick
  // count, even when a window is named, instead of the window procedure.
  if (message->message == WM_TIMER && message->lParam != 0) {
    const auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  // Windows of another thread are refused rather than run on this thread.
  if (QueueOf(message->hwnd) != MessageQueue::ForThisThread()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
  const auto self = MessageQueue::ForThisThread();
  if (window) {
    const auto owner = QueueOf(window);
    if (!owner) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers live in the calling thread's queue, so a window of another thread cannot be given
    // one.
    if (owner != self) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  return self->SetTimer(window, id, period, procedure);
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  // A null window means the caller's thread timers; a vanished window returns FALSE.
  const auto owner = window ? QueueOf(window) : MessageQueue::ForThisThread();
  return owner && owner->KillTimer(window, id) ? TRUE : FALSE;
}

}  // namespace platform
