// A fresh device with the real programs of the install folder: velnorctl makes and mounts
// cards, the device host serves them, and the dismount program is run as the system runs it.
// Every mount and the host are gone when a test ends, pass or fail.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RunProgram.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace dismount_test {

// A program started on the test's device; killed and reaped when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& deviceFolder);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the program to end by itself; its exit code, or -1.
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
};

// Checks the condition every 100 ms until it holds or the limit has passed; answers it.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class CardDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override;

  testing_support::ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = "");
  testing_support::ProgramResult Dismount(const std::string& nameOrAll);
  // Creates a card without a password and mounts it; its card file's device path.
  std::u16string CreateAndMount(const std::string& name, std::uint32_t idleTimeoutMs = 0);
  // As `velnorctl list` shows the card: "mounted" or "-".
  std::string ListedState(const std::string& name);
  bool ListedAsMounted(const std::string& name) { return ListedState(name) == "mounted"; }
  bool ListedAsDismounted(const std::string& name) { return ListedState(name) == "-"; }
  // A card's active key, as the card engine's queries find it.
  bool HasActiveKey(const std::string& name);

  std::filesystem::path Folder(const std::string& name) const { return temp.root() / name; }

  testing_support::TempDevice temp;
};

using testing_support::ReadFile;
using testing_support::WriteWithCalls;

}  // namespace dismount_test
