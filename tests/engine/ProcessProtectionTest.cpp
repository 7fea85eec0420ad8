// The one step every program that holds a key takes at start, run in a child process of its own
// so that this test process stays as it was.
#include "platform/core/ProcessProtection.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The child's exit code, or -1 when it did not exit normally. The child makes system calls
// only, as the only safe thing after fork in a process with threads.
template <typename Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process's locked memory in kB, as /proc/self/status reports it; -1 when unreadable.
long LockedKilobytes() {
  char text[4096];
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return -1;
  text[length] = '\0';
  const char* field = std::strstr(text, "VmLck:");
  return field != nullptr ? std::strtol(field + 6, nullptr, 10) : -1;
}

TEST(ProtectThisProcess, EndsCoreDumpsAndReadingByOthers) {
  const int code = InChild([] {
    // A core size limit above 0 to begin with, where the hard limit allows one.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) != 0) return 10;
    const rlim_t hard = core.rlim_max;
    core.rlim_cur = hard == RLIM_INFINITY || hard > (1 << 20) ? (1 << 20) : hard;
    if (::setrlimit(RLIMIT_CORE, &core) != 0) return 11;
    if (::prctl(PR_GET_DUMPABLE) != 1) return 12;

    platform::ProtectThisProcess();

    if (::prctl(PR_GET_DUMPABLE) != 0) return 1;
    if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0) return 2;
    if (core.rlim_max != hard) return 3;  // programs it starts may raise theirs again
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// A sanitizer's runtime answers mlock with success and locks nothing (its shadow memory must
// not be locked), so what the tests below look for cannot happen in a sanitizer build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMlockLocks = false;
#else
constexpr bool kMlockLocks = true;
#endif

TEST(LockInMemory, KeepsTheBuffersPagesResident) {
  if (!kMlockLocks) GTEST_SKIP() << "mlock locks nothing under a sanitizer";
  const int code = InChild([] {
    alignas(4096) static char secret[3 * 4096];
    const long before = LockedKilobytes();
    if (before < 0) return 10;
    // A buffer across a page boundary takes both pages.
    if (!platform::LockInMemory(secret + 4000, 200)) return 1;
    return LockedKilobytes() >= before + 8 ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

TEST(LockInMemory, ARefusalIsAnAnswerNotAFailure) {
  if (!kMlockLocks) GTEST_SKIP() << "mlock locks nothing under a sanitizer";
  const int code = InChild([] {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) return 10;
    char secret[64] = {};
    const bool locked = platform::LockInMemory(secret, sizeof secret);
    // The limit binds every user but one allowed to lock memory at will, as root is.
    if (::geteuid() != 0 && locked) return 1;
    secret[0] = 1;  // and the process goes on
    return secret[0] == 1 ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
