/*
 * Implements the per-thread queue: locked deques of posted and sent messages, an optional quit
 * code and a timer list, with an eventfd that wakes the owner whenever anything is added. Other
 * threads call Post or Send, which add under the mutex and then Wake; the owner takes with
 * TakeSent, TakePosted, TakeQuit and TakeDueTimer and sleeps in Wait, which polls the eventfd
 * until the next timer or a caller's deadline. Each thread's queue lives in a thread-local holder;
 * when the thread ends the end hook runs, then Close answers every pending send with 0 so no
 * sender waits forever.
 */
#include "platform/ui/window/MessageQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "platform/core/Clock.h"
#include "platform/ui/window/Messages.h"

namespace platform {

namespace {

UniqueFd MakeEventFd() {
  // Non-blocking, so Wake never blocks on a full counter and DrainWake never blocks on an empty
  // one. Failure throws, because a queue that cannot wake is unusable.
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

bool Passes(HWND filter, UINT first, UINT last, const MSG& message) {
  if (filter && filter != message.hwnd) return false;
  // Range 0..0 passes every message, as in the Win32 filters.
  if (first == 0 && last == 0) return true;
  return message.message >= first && message.message <= last;
}

std::atomic<MessageQueue::ThreadEndHook> gThreadEndHook{nullptr};

// Closes the queue when its thread ends, so senders waiting on it get their 0.
struct ThreadQueueHolder {
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  // The hook runs while the queue still accepts sends, then Close refuses new ones and answers the
  // pending ones with 0.
  ~ThreadQueueHolder() {
    if (const auto hook = gThreadEndHook.load()) hook(*queue);
    queue->Close();
  }
};

}  // namespace

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()), wakeFd_(MakeEventFd()) {}

MessageQueue::~MessageQueue() { Close(); }

void MessageQueue::SetThreadEndHook(ThreadEndHook hook) { gThreadEndHook = hook; }

std::shared_ptr<MessageQueue> MessageQueue::ForThisThread() {
  // thread_local gives each thread its own holder; its destructor runs when that thread exits.
  thread_local ThreadQueueHolder holder;
  return holder.queue;
}

bool MessageQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool MessageQueue::Post(const MSG& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    MSG stamped = message;
    // The stamp is the time of posting, overwriting any time the caller gave.
    stamped.time = GetTickCount();
    posted_.push_back(stamped);
  }
  Wake();
  return true;
}

bool MessageQueue::Send(SentMessage message) {
  {
    std::unique_lock lock(mutex_);
    if (!closed_) {
      sent_.push_back(std::move(message));
      // Unlocks before Wake so the woken owner does not immediately block on the mutex.
      lock.unlock();
      Wake();
      return true;
    }
  }
  // A closed queue answers at once with 0 and outside the lock, so a waiting sender gets its reply
  // at once.
  if (message.reply) message.reply(0);
  return false;
}

void MessageQueue::Wake() {
  const std::uint64_t one = 1;
  // A full counter already means "wake up"; nothing is lost when the write fails.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void MessageQueue::DrainWake() {
  std::uint64_t count = 0;
  // One read resets the counter to zero, however many Wake calls came in.
  [[maybe_unused]] const ssize_t got = ::read(wakeFd_.get(), &count, sizeof count);
}

void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    // A later PostQuit replaces the earlier exit code; only one quit is ever pending.
    quit_ = exitCode;
  }
  Wake();
}

std::optional<SentMessage> MessageQueue::TakeSent() {
  std::lock_guard lock(mutex_);
  if (sent_.empty()) return std::nullopt;
  SentMessage message = std::move(sent_.front());
  sent_.pop_front();
  ++activity_;
  return message;
}

bool MessageQueue::HasSent() const {
  std::lock_guard lock(mutex_);
  return !sent_.empty();
}

std::optional<MSG> MessageQueue::TakePosted(HWND filter, UINT first, UINT last, bool remove) {
  std::lock_guard lock(mutex_);
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (!Passes(filter, first, last, *it)) continue;
    MSG message = *it;
    if (remove) {
      // Only removal counts as activity, so peeking leaves a settled thread's count unchanged.
      posted_.erase(it);
      ++activity_;
    }
    return message;
  }
  return std::nullopt;
}

std::optional<int> MessageQueue::TakeQuit(bool remove) {
  std::lock_guard lock(mutex_);
  std::optional<int> code = quit_;
  if (remove) quit_.reset();
  return code;
}

bool MessageQueue::HasPosted() const {
  std::lock_guard lock(mutex_);
  return !posted_.empty() || quit_.has_value();
}

UINT_PTR MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
  std::unique_lock lock(mutex_);
  // A period of 0 still means "as soon as possible", never a busy loop faster than 1 ms.
  const auto due = Clock::now() + std::chrono::milliseconds(period == 0 ? 1 : period);
  if (!window) {
    // Thread timers get a fresh number unless the caller names one of its own.
    bool known = false;
    for (const Timer& timer : timers_) known = known || (!timer.window && timer.id == id);
    // A thread timer keeps its id only if the caller names an existing thread timer; id 0 or an
    // unknown id gets the next counter value, e.g. 1 on first use.
    if (id == 0 || !known) {
      id = nextTimerId_++;
    }
  }
  for (Timer& timer : timers_) {
    if (timer.window == window && timer.id == id) {
      timer.period = period;
      timer.procedure = procedure;
      timer.due = due;
      lock.unlock();
      Wake();
      return id;
    }
  }
  timers_.push_back(Timer{window, id, period, procedure, due});
  lock.unlock();
  Wake();
  // A new window timer with id 0 is stored as 0 but reported as 1.
  return window ? (id == 0 ? 1 : id) : id;
}

bool MessageQueue::KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->window == window && it->id == id) {
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

void MessageQueue::KillTimers(HWND window) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [&](const Timer& timer) { return timer.window == window; });
  // Also removes already queued WM_TIMER posts for the window, so none arrives after the timer is
  // gone.
  std::erase_if(posted_, [&](const MSG& message) { return message.hwnd == window && message.message == WM_TIMER; });
}

std::optional<MSG> MessageQueue::TakeDueTimer(HWND filter, bool remove) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  Timer* earliest = nullptr;
  for (Timer& timer : timers_) {
    // Of the due timers passing the filter, the earliest wins.
    if (timer.due > now || (filter && timer.window != filter)) continue;
    if (earliest == nullptr || timer.due < earliest->due) earliest = &timer;
  }
  if (earliest == nullptr) return std::nullopt;
  MSG message;
  message.hwnd = earliest->window;
  message.message = WM_TIMER;
  message.wParam = earliest->id;
  message.lParam = reinterpret_cast<LPARAM>(earliest->procedure);
  message.time = GetTickCount();
  if (remove) {
    // The next period counts from now: a 100 ms timer taken 350 ms late gives one WM_TIMER and is
    // due again 100 ms later. A peek leaves `due` alone, so the timer stays due.
    earliest->due = now + std::chrono::milliseconds(earliest->period == 0 ? 1 : earliest->period);
    ++activity_;
  }
  return message;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::NextTimerDue() const {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (const Timer& timer : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

void MessageQueue::WaitIdle(std::optional<Clock::time_point> deadline) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = true;
  }
  Wait(deadline);
  std::lock_guard lock(mutex_);
  waiting_ = false;
}

bool MessageQueue::Wait(std::optional<Clock::time_point> deadline, int extraFd) {
  const std::optional<Clock::time_point> timer = NextTimerDue();
  // Never sleeps past the next timer, so due timers are seen even without a Wake.
  if (timer && (!deadline || *timer < *deadline)) deadline = timer;

  pollfd fds[2] = {{wakeFd_.get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
  const nfds_t count = extraFd >= 0 ? 2 : 1;
  timespec timeout{};
  timespec* timeoutPointer = nullptr;
  if (deadline) {
    // A passed deadline gives a zero timeout, so the poll only checks readiness; 1.5 s left
    // becomes tv_sec 1 and tv_nsec 500000000.
    const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    timeoutPointer = &timeout;
  }
  int ready = 0;
  do {
    ready = ::ppoll(fds, count, timeoutPointer, nullptr);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) DrainWake();
  // Hang-up or error on the extra descriptor also counts, so the caller sees a closed socket.
  return ready > 0 && count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool MessageQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::uint64_t MessageQueue::activity() const {
  std::lock_guard lock(mutex_);
  return activity_;
}

void MessageQueue::Close() {
  std::deque<SentMessage> pending;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Pending sends are swapped out under the lock and answered after it is released, because each
    // reply wakes its sender's queue and may take other locks.
    pending.swap(sent_);
  }
  for (SentMessage& message : pending) {
    if (message.reply) message.reply(0);
  }
}

}  // namespace platform
