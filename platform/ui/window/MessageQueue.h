// The message queue of one thread: posted messages, messages sent from other threads or
// programs, the quit request and the thread's timers. Any thread may post or send into a queue;
// only its owner takes messages out. Waiting is a poll on an eventfd, so the owner can wait for
// its queue and a socket at once.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct MSG {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// A message sent from another thread (or program). `reply` runs on the receiving thread with
// the procedure's result; a notification has none.
struct SentMessage {
  HWND window;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void(LRESULT)> reply;
};

class MessageQueue {
 public:
  using Clock = std::chrono::steady_clock;

  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // The calling thread's queue, made on first use. It lives while the thread runs and while
  // anyone holds it; after the thread ends it answers every send with 0.
  static std::shared_ptr<MessageQueue> ForThisThread();

  std::thread::id owner() const { return owner_; }
  bool closed() const;

  // Any thread. False when the queue's thread has ended.
  bool Post(const MSG& message);
  bool Send(SentMessage message);
  void Wake();

  // Owner thread only.
  void PostQuit(int exitCode);
  std::optional<SentMessage> TakeSent();
  bool HasSent() const;
  // The first posted message that passes the filter (window null and range 0..0 pass all).
  std::optional<MSG> TakePosted(HWND filter, UINT first, UINT last, bool remove);
  std::optional<int> TakeQuit(bool remove);
  bool HasPosted() const;

  // Timers of this thread. A due timer yields one WM_TIMER however many periods passed, and its
  // next period starts when that message is taken, as on the device.
  UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure);
  bool KillTimer(HWND window, UINT_PTR id);
  void KillTimers(HWND window);
  std::optional<MSG> TakeDueTimer(HWND filter, bool remove);
  // When the next timer falls due, if any.
  std::optional<Clock::time_point> NextTimerDue() const;

  // Blocks until woken, a timer falls due or the deadline passes. `extraFd`, when not -1, also
  // ends the wait when readable; the answer tells whether it did.
  bool Wait(std::optional<Clock::time_point> deadline, int extraFd = -1);
  // The message loop's wait for work; only this one counts as being idle. A thread waiting for
  // the answer to a send is busy, however quiet its queue.
  void WaitIdle(std::optional<Clock::time_point> deadline);

  // Whether the owner sits in WaitIdle with nothing to do (for "wait until idle").
  bool waiting() const;
  // Posted messages and sends taken out so far; with waiting() it tells a settled thread.
  std::uint64_t activity() const;

  // The ending thread's last act: answers pending sends with 0 and refuses new ones.
  void Close();

  // Runs on a thread that ends while it has a queue, right before the queue closes (the window
  // system drops that thread's windows). One hook per process.
  using ThreadEndHook = void (*)(MessageQueue& queue);
  static void SetThreadEndHook(ThreadEndHook hook);

  int wakeFd() const { return wakeFd_.get(); }

 private:
  struct Timer {
    HWND window;
    UINT_PTR id = 0;
    UINT period = 0;
    TIMERPROC procedure = nullptr;
    Clock::time_point due;
  };
  void DrainWake();

  const std::thread::id owner_;
  const UniqueFd wakeFd_;  // an eventfd, readable while the thread has been woken
  mutable std::mutex mutex_;
  std::deque<MSG> posted_;          // guarded by mutex_
  std::deque<SentMessage> sent_;    // guarded by mutex_
  std::optional<int> quit_;         // guarded by mutex_
  std::vector<Timer> timers_;       // guarded by mutex_
  UINT_PTR nextTimerId_ = 1;        // guarded by mutex_
  bool closed_ = false;             // guarded by mutex_
  bool waiting_ = false;            // guarded by mutex_
  std::uint64_t activity_ = 0;      // guarded by mutex_
};

}  // namespace platform
