// The programs that hold card keys or passwords protect themselves as they start: no core dump
// of them is written, and, for an ordinary user, no other process of theirs reads their memory
// (the kernel then gives the files in their /proc folder to root). Each program is caught while
// it waits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/devhost/DeviceHostClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::InstalledProgram;

// A program started on the test's device, with a pipe as its standard input that stays open
// until the test closes it. Killed and reaped when the object goes.
class WaitingProgram {
 public:
  WaitingProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& device) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    input_ = ends[1];
    const testing_support::SpawnArguments spawnArguments(program, arguments, {{"VELNOR_DEVICE", device.string()}});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, spawnArguments.argv(), spawnArguments.envp()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
  }
  ~WaitingProgram() {
    CloseInput();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  WaitingProgram(const WaitingProgram&) = delete;
  WaitingProgram& operator=(const WaitingProgram&) = delete;

  pid_t pid() const { return pid_; }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // Waits for the program to end by itself; its exit code, or -1.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The soft limit in /proc/<pid>/limits' "Max core file size" line: "0", "unlimited" or bytes.
std::string CoreSizeLimit(pid_t pid) {
  std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream words(line.substr(std::string_view("Max core file size").size()));
    std::string soft;
    words >> soft;
    return soft;
  }
  return "?";
}

// Protected as the program protects itself: no core size and, for an ordinary user, /proc
// entries that belong to root. The program's name first, so that a child not yet past exec (still
// this test binary) does not count.
bool Protected(pid_t pid, const std::string& name) {
  const fs::path process = "/proc/" + std::to_string(pid);
  if (ReadText(process / "comm") != name + "\n" || CoreSizeLimit(pid) != "0") return false;
  struct stat info {};
  return ::geteuid() == 0 || (::stat((process / "status").c_str(), &info) == 0 && info.st_uid == 0);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class ProgramProtectionTest : public ::testing::Test {
 protected:
  // The programs start with a core size above 0 where the hard limit allows one, so that only
  // their own step brings it to 0.
  void SetUp() override {
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved_), 0);
    rlimit raised = saved_;
    raised.rlim_cur = saved_.rlim_max == RLIM_INFINITY || saved_.rlim_max > (1 << 20) ? (1 << 20) : saved_.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &raised), 0);
    if (raised.rlim_cur == 0) GTEST_SKIP() << "no core size above 0 is allowed here, so none can be taken away";
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_CORE, &saved_);
    platform::DeviceHostClient(temp.device()).Stop();
  }

  testing_support::ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(InstalledProgram("velnorctl"), all, input);
  }

  rlimit saved_{};
  testing_support::TempDevice temp;
};

TEST_F(ProgramProtectionTest, TheDeviceHost) {
  WaitingProgram host(InstalledProgram("devhost"), {temp.folder().string()}, temp.folder());
  ASSERT_GT(host.pid(), 0);
  ASSERT_TRUE(WaitUntil([&] { return platform::DeviceHostClient(temp.device()).IsRunning(); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return Protected(host.pid(), "devhost"); }, 5s))
      << "core size " << CoreSizeLimit(host.pid());
}

TEST_F(ProgramProtectionTest, VelnorCtlWaitingForAPassword) {
  ASSERT_EQ(Ctl({"create", "Vault", "--size", "1", "--password-stdin"}, "pw\n").exitCode, 0);
  WaitingProgram ctl(InstalledProgram("velnorctl"), {"--device", temp.folder().string(), "mount", "Vault",
                                                     "--password-stdin"},
                     temp.folder());
  ASSERT_GT(ctl.pid(), 0);
  EXPECT_TRUE(WaitUntil([&] { return Protected(ctl.pid(), "velnorctl"); }, 5s))
      << "core size " << CoreSizeLimit(ctl.pid());
  ctl.CloseInput();
  EXPECT_EQ(ctl.Wait(10s), 1);  // no password came
}

TEST_F(ProgramProtectionTest, TheDismountProgramWaitingForItsTurn) {
  // Another dismount program at work, as far as this one can tell.
  const fs::path lockPath = temp.device().runtimeFolder() / "dismount.lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  WaitingProgram dismount(InstalledProgram("dismount"), {"Nothing"}, temp.folder());
  ASSERT_GT(dismount.pid(), 0);
  EXPECT_TRUE(WaitUntil([&] { return Protected(dismount.pid(), "dismount"); }, 5s))
      << "core size " << CoreSizeLimit(dismount.pid());
  ::close(lock);
  EXPECT_EQ(dismount.Wait(30s), 0);
}

}  // namespace
