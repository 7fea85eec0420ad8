// A round's writer: a child forked to carry out a write plan, telling each step it finished
// (its files closed) through a pipe. The child is killed and reaped when the object goes,
// whatever happened. Used from the test's thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "tests/cardcrash/WritePlan.h"

namespace cardcrash_test {

class ForkedWriter {
 public:
  // Starts the child at once; the plan must outlive the object.
  explicit ForkedWriter(const WritePlan& plan);
  ~ForkedWriter();
  ForkedWriter(const ForkedWriter&) = delete;
  ForkedWriter& operator=(const ForkedWriter&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits until the child reports its next step done, or ends, or the limit passes; true when a
  // report came. Lets a caller strike right after a close returned.
  bool AwaitReport(std::chrono::milliseconds limit);
  // Kills the child unless it ended, reaps it, and answers how many of the plan's steps it
  // reported done in all (they are done in order).
  std::size_t Stop();
  // After Stop: whether the child wrote the whole plan before it was stopped.
  bool finishedPlan() const { return finishedPlan_; }

 private:
  std::vector<char> buffer_;  // the child's one write buffer, made before the fork
  pid_t pid_ = -1;
  int reports_ = -1;  // the pipe's read end
  std::size_t reported_ = 0;  // whole lines read so far
  bool finishedPlan_ = false;
};

}  // namespace cardcrash_test
