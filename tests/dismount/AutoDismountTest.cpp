// The driver's idle thread dismounts a card left idle past its time-out by starting the real
// dismount program, which ends the mount through the device host and tells the main window.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "engine/CardTableSync.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/dismount/CardDeviceTest.h"

namespace dismount_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::storage::fuse::IsFuseMountPoint;

constexpr std::uint32_t kIdleTimeoutMs = 5000;
// The time-out, up to one idle pass (5 s) late, and the dismount itself, with room to spare.
constexpr auto kDismountLimit = 40s;

class AutoDismountTest : public CardDeviceTest {};

TEST_F(AutoDismountTest, AnIdleCardIsDismountedByTheProgramTheDriverStartsAndKeepsItsData) {
  CreateAndMount("Idle", kIdleTimeoutMs);
  ASSERT_TRUE(IsFuseMountPoint(Folder("Idle")));
  ASSERT_TRUE(WriteWithCalls(Folder("Idle") / "kept.txt", "written before the card went idle"));
  const fs::path log = temp.folder() / "main-window.log";
  RunningProgram mainWindow(fs::read_symlink("/proc/self/exe").parent_path() / "main_window_stand_in",
                            {log.string()}, temp.folder());
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).starts_with("ready\n"); }, 10s));

  ASSERT_TRUE(WaitUntil([&] { return ListedAsDismounted("Idle"); }, kDismountLimit));
  EXPECT_FALSE(HasActiveKey("Idle"));
  EXPECT_FALSE(fs::exists(Folder("Idle")));
  // Only the dismount program tells the main window, so this is its doing.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).size() > 6; }, 5s));
  std::istringstream lines(ReadFile(log).substr(6));
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first, std::to_string(engine::kMountChangeNoticeMessage) + " 0 0 Idle");

  ASSERT_EQ(Ctl({"mount", "Idle"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Folder("Idle") / "kept.txt"), "written before the card went idle");
}

TEST_F(AutoDismountTest, ACardInUseStaysMountedAndGoesOnlyOnceLeftIdle) {
  CreateAndMount("Busy", kIdleTimeoutMs);
  // Writes every second for more than twice the time-out.
  const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdleTimeoutMs * 5 / 2);
  auto lastWrite = std::chrono::steady_clock::now();
  for (int round = 0; std::chrono::steady_clock::now() < busyUntil; ++round) {
    lastWrite = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteWithCalls(Folder("Busy") / "log.txt", "round " + std::to_string(round))) << round;
    ASSERT_TRUE(IsFuseMountPoint(Folder("Busy"))) << round;
    std::this_thread::sleep_for(1s);
  }
  EXPECT_TRUE(ListedAsMounted("Busy"));
  EXPECT_TRUE(HasActiveKey("Busy"));

  ASSERT_TRUE(WaitUntil([&] { return ListedAsDismounted("Busy"); }, kDismountLimit));
  EXPECT_GE(std::chrono::steady_clock::now() - lastWrite, std::chrono::milliseconds(kIdleTimeoutMs));
  EXPECT_FALSE(HasActiveKey("Busy"));
}

}  // namespace
}  // namespace dismount_test
