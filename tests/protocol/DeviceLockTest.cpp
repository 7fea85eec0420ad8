// The device's named lock: one holder across threads and processes, a bounded wait, and no
// holder that can keep it after it ended or hand it to a program it started.
#include "platform/files/DeviceLock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/TempDevice.h"

// Handed to posix_spawnp so the started program gets this test's environment.
extern char** environ;

namespace {

using platform::DeviceLock;

constexpr const char* kName = "test-lock";
constexpr std::uint32_t kLongWaitMs = 60000;

class DeviceLockTest : public ::testing::Test {
 protected:
  // A zero-wait attempt succeeds only when nobody holds the lock; the lock it returns is released
  // at the end of the expression.
  bool Free() { return DeviceLock::Acquire(temp.device(), kName, 0).has_value(); }

  testing_support::TempDevice temp;
};

TEST_F(DeviceLockTest, HoldersExcludeEachOtherUntilReleased) {
  std::optional<DeviceLock> first = DeviceLock::Acquire(temp.device(), kName, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(DeviceLock::Acquire(temp.device(), kName, 0).has_value());
  // A 50 ms bounded wait still fails while first holds it.
  EXPECT_FALSE(DeviceLock::Acquire(temp.device(), kName, 50).has_value());
  // Locks with other names are independent.
  EXPECT_TRUE(DeviceLock::Acquire(temp.device(), "another-lock", 0).has_value());

  // A waiter gets it once the holder lets go, and holds it in its turn.
  std::promise<void> waiting;
  std::promise<bool> got;
  std::thread waiter([&] {
    waiting.set_value();
    std::optional<DeviceLock> second = DeviceLock::Acquire(temp.device(), kName, kLongWaitMs);
    // Free() run from the waiter while it holds second must fail, showing the lock passed to it.
    got.set_value(second.has_value() && !Free());
  });
  waiting.get_future().wait();
  // Moving the lock out and resetting the empty optional must not release it, so Free() stays
  // false.
  DeviceLock moved = std::move(*first);
  first.reset();  // a moved-from lock lets go of nothing
  EXPECT_FALSE(Free());
  { const DeviceLock released = std::move(moved); }
  EXPECT_TRUE(got.get_future().get());
  waiter.join();
  EXPECT_TRUE(Free());
}

TEST_F(DeviceLockTest, AKilledHolderLeavesItFree) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    std::optional<DeviceLock> held = DeviceLock::Acquire(temp.device(), kName, 0);
    const char word = held ? 'y' : 'n';
    // _exit skips the test process's destructors in the child.
    if (::write(ready[1], &word, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char word = 0;
  const bool read = ::read(ready[0], &word, 1) == 1;
  ::close(ready[0]);
  // Computed before the kill so the child is reaped even when the assert below fails.
  const bool heldByChild = read && word == 'y' && !Free();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(heldByChild);
  // The lock is free after SIGKILL although no release ran.
  EXPECT_TRUE(Free());
}

TEST_F(DeviceLockTest, AProgramStartedByTheHolderDoesNotKeepIt) {
  std::optional<DeviceLock> held = DeviceLock::Acquire(temp.device(), kName, 0);
  ASSERT_TRUE(held.has_value());
  pid_t program = -1;
  char sleep[] = "sleep";
  char seconds[] = "60";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&program, "sleep", nullptr, nullptr, argv, environ), 0);
  held.reset();
  // Checked while sleep is still alive, before it is killed.
  const bool free = Free();
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(free) << "the started program holds the lock";
}

TEST_F(DeviceLockTest, NamesThatCouldLeaveTheRuntimeFolderAreRefused) {
  for (const std::string name : {"", "a/b", "..", "../x", "a.lock", "with space"}) {
    EXPECT_FALSE(DeviceLock::Acquire(temp.device(), name, 0).has_value()) << '"' << name << '"';
  }
  // Letters, digits, hyphen and underscore are accepted.
  EXPECT_TRUE(DeviceLock::Acquire(temp.device(), "Azaz09-_", 0).has_value());
}

}  // namespace
