/*
 * Runs the real installed programs against a temporary device so the dismount tests see what the
 * system sees. RunningProgram spawns a child whose VELNOR_DEVICE names the device folder and kills
 * and reaps it when destroyed. WaitUntil polls a condition. The CardDeviceTest fixture drives
 * velnorctl and the dismount program, creates and mounts cards, and reads a card's listed state or
 * active key back. TearDown dismounts everything through velnorctl and stops the device host, then
 * checks that nothing under the device root is still a FUSE mount point before clearing stale
 * mounts.
 */
#include "tests/dismount/CardDeviceTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "engine/CardHeader.h"
#include "engine/HostDeviceManager.h"
#include "engine/MountProtocol.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fuse/MountPoint.h"

namespace dismount_test {

namespace fs = std::filesystem;
using testing_support::InstalledProgram;
using testing_support::ProgramResult;
using testing_support::RunProgram;

RunningProgram::RunningProgram(const fs::path& program, const std::vector<std::string>& arguments,
                               const fs::path& deviceFolder) {
  // The child's environment names the device folder in VELNOR_DEVICE, the same variable Dismount
  // sets, so the spawned program works on this test's device.
  const testing_support::SpawnArguments spawnArguments(program, arguments, {{"VELNOR_DEVICE", deviceFolder.string()}});
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, spawnArguments.argv(), spawnArguments.envp()) != 0) {
    // A failed spawn leaves pid_ at -1, so started() answers false and the destructor has nothing
    // to kill.
    pid_ = -1;
  }
}

RunningProgram::~RunningProgram() {
  // Covers both a child that never started and one already reaped by Wait, which also sets -1, so
  // no ended pid is signalled or waited on again.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

int RunningProgram::Wait(std::chrono::milliseconds limit) {
  int status = 0;
  // With WNOHANG each poll returns at once; waitpid answers the pid only after the child has
  // ended, and that same call reaps it.
  const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
  if (!ended) return -1;
  // The child is reaped, so the destructor must not send it SIGKILL.
  pid_ = -1;
  // A child ended by a signal gives -1, the same as a time-out, so a caller expecting 0 fails
  // either way.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // A limit of 1 s allows about ten checks of the condition.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is tested before the deadline, so a condition that already holds answers true
    // even with a zero limit.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void CardDeviceTest::TearDown() {
  // The host must stop even when velnorctl cannot run: a host left behind keeps the card
  // mounted inside a device folder that is about to be removed.
  try {
    // Dismounting comes first, while the host still serves the cards; a failure is recorded rather
    // than thrown, so the host is stopped anyway.
    Ctl({"dismount", "all"});
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  platform::DeviceHostClient(temp.device()).Stop();
  // Every entry of the device root is checked, so a card folder still mounted after the stop fails
  // the test and is named in the message.
  for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
    EXPECT_FALSE(platform::storage::fuse::IsFuseMountPoint(entry.path())) << entry.path();
  }
  // Runs after the checks so a leftover mount is both reported and cleared before the device
  // folder goes.
  platform::storage::fuse::ClearStaleMounts(temp.root());
}

ProgramResult CardDeviceTest::Ctl(const std::vector<std::string>& args, const std::string& input) {
  // The device option comes before the subcommand: Ctl({"mount", "Alpha"}) runs velnorctl --device
  // <folder> mount Alpha.
  std::vector<std::string> all{"--device", temp.folder().string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(InstalledProgram("velnorctl"), all, input);
}

ProgramResult CardDeviceTest::Dismount(const std::string& nameOrAll) {
  // The dismount program gets its device from VELNOR_DEVICE rather than an option, and the card
  // name or "all" as its single argument.
  return RunProgram(InstalledProgram("dismount"), {nameOrAll}, "", {{"VELNOR_DEVICE", temp.folder().string()}});
}

std::u16string CardDeviceTest::CreateAndMount(const std::string& name, std::uint32_t idleTimeoutMs) {
  // velnorctl create prints the new card file's path on standard output, which becomes the return
  // value.
  const ProgramResult created = Ctl({"create", name, "--size", "4"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  std::string file = created.out;
  while (!file.empty() && file.back() == '\n') file.pop_back();
  // Trailing newlines were stripped from the printed path first, so the UTF-16 path names the file
  // itself.
  const std::u16string cardFile = platform::Utf8ToUtf16(file);
  // A zero time-out leaves the header as create wrote it; any other value is written into the
  // header before the mount, since the mount reads it from there.
  if (idleTimeoutMs != 0) {
    // The mount hands the driver the time-out that the card file's header holds.
    const auto reading = engine::ReadCardHeader(temp.device(), cardFile);
    EXPECT_TRUE(reading.has_value());
    // Without a readable header the card is returned unmounted; the expectation above has already
    // failed the test.
    if (!reading) return cardFile;
    engine::CardHeader header = reading->header;
    header.timeout = idleTimeoutMs;
    EXPECT_TRUE(engine::WriteCardHeader(temp.device(), cardFile, header));
  }
  const ProgramResult mounted = Ctl({"mount", name});
  EXPECT_EQ(mounted.exitCode, 0) << mounted.err;
  return cardFile;
}

std::string CardDeviceTest::ListedState(const std::string& name) {
  const ProgramResult list = Ctl({"list"});
  if (list.exitCode != 0) {
    ADD_FAILURE() << "velnorctl list: " << list.err;
    return "";
  }
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string listed, state;
    // Only the first two whitespace-separated words count: a line "Alpha mounted" gives listed
    // "Alpha" and state "mounted", and names are compared exactly.
    words >> listed >> state;
    if (listed == name) return state;
  }
  // An empty result matches neither ListedAsMounted nor ListedAsDismounted, so both helpers answer
  // false once this has failed.
  ADD_FAILURE() << name << " is not listed:\n" << list.out;
  return "";
}

bool CardDeviceTest::HasActiveKey(const std::string& name) {
  platform::Registry registry(temp.device());
  // A MountProtocol is built on the spot over the device's own registry; a handle of 0 from
  // FindHandleByFolder means no active key names that folder.
  engine::MountProtocol protocol(temp.device(), registry, std::make_shared<engine::HostDeviceManager>(temp.device()), u"\\");
  return protocol.FindHandleByFolder(platform::Utf8ToUtf16(name)) != 0;
}

}  // namespace dismount_test
