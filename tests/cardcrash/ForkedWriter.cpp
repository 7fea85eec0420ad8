/*
 * Runs a write plan in a forked child and follows its progress through a pipe. The constructor
 * allocates the child's buffer, opens the pipe and forks, and the child exits with CarryOut's
 * answer. AwaitReport reads newline-ended reports one at a time as they arrive. Stop kills and
 * reaps the child, then drains whatever is left in the pipe. Both add to the same count of
 * reported steps.
 */
#include "tests/cardcrash/ForkedWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cardcrash_test {

ForkedWriter::ForkedWriter(const WritePlan& plan) : buffer_(plan.longestWrite + 1) {
  int ends[2] = {-1, -1};
  // If this fails, pid_ stays -1, so started() is false and AwaitReport and Stop do nothing.
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ends[0]);
    ::_exit(CarryOut(plan, buffer_.data(), ends[1]));
  }
  ::close(ends[1]);
  if (pid_ < 0) {
    ::close(ends[0]);
    return;
  }
  // Only the read end is kept. Since the parent's copy of the write end is closed, a read returns
  // 0 once the child has exited.
  reports_ = ends[0];
}

ForkedWriter::~ForkedWriter() {
  if (pid_ > 0) (void)Stop();
  if (reports_ >= 0) ::close(reports_);
}

bool ForkedWriter::AwaitReport(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return false;
  const std::size_t before = reported_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (reported_ == before) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{reports_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    // One byte at a time, so nothing past the first new line is taken from the pipe early.
    char byte = 0;
    const ssize_t got = ::read(reports_, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the child ended
    if (byte == '\n') ++reported_;
  }
  return true;
}

std::size_t ForkedWriter::Stop() {
  if (pid_ <= 0) return reported_;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A child killed by SIGKILL is not WIFEXITED. So only a child that returned 0 from CarryOut
  // before the kill counts as having finished the plan.
  finishedPlan_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // The child is gone, so the pipe ends after what it wrote; only whole lines count.
  char buffer[512];
  for (ssize_t got; (got = ::read(reports_, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    reported_ += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
  }
  return reported_;
}

}  // namespace cardcrash_test
