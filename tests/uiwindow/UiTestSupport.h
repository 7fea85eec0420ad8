// Shared by the window system's tests: one temporary device for the whole test program (the
// window system keeps its device for the life of the process), a message recorder and a pump.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/window/User.h"
#include "tests/support/RunProgram.h"

namespace testing_support {

// A program started by a test; killed and reaped when the object goes, pass or fail.
class ChildProgram {
 public:
  // `environment`: "NAME=value" entries added to (or replacing) the test's own environment.
  ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Kill();
  // Waits (up to 5 s) for the program to end by itself; its exit code, or -1.
  int Wait();

 private:
  pid_t pid_ = -1;
};

// A program built beside the test binaries (InstalledProgram, from RunProgram.h, names one in
// the install folder).
std::filesystem::path TestProgram(const std::string& name);

// Runs a program to its end with the test's environment; its exit code and standard output.
struct RunResult {
  int exitCode = -1;
  std::string output;
};
RunResult Run(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Runs the calling thread's message loop until the condition holds or the time is up; answers
// the condition.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Runs the loop for a while.
void PumpFor(std::chrono::milliseconds duration);

// Records "title:MESSAGE" in the order the windows' procedures see the messages.
class MessageLog {
 public:
  static MessageLog& Get();
  void Record(platform::HWND window, platform::UINT message, platform::WPARAM wParam);
  std::vector<std::string> Take();
  // From now on only these messages are kept (empty: all that have a name); forgets the past.
  void Watch(std::vector<platform::UINT> messages);

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<platform::UINT> watched_;
};

std::string MessageName(platform::UINT message);

// A window procedure that records every message and then does the default.
platform::LRESULT RecordingProcedure(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);

// Registers the recording class once under the name "Recorder".
void RegisterRecorderClass(platform::UINT style = 0);

}  // namespace testing_support
