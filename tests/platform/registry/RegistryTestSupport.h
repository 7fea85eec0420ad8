// Helpers for the registry tests: byte views of files and texts, and the worker program that
// plays another process using the same device.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace registry_testing {

// The whole file, or "" when it does not exist.
std::string FileBytes(const std::filesystem::path& file);
bool FileContains(const std::filesystem::path& file, const std::string& needle);
std::string Utf16LeBytes(std::u16string_view text);
std::string Utf8Bytes(std::u16string_view text);

// registry_worker run as a child process with VELNOR_DEVICE set to `deviceFolder`; its standard
// output comes back line by line. The destructor waits for it (killing it first if a failed
// test left it running).
class WorkerProcess {
 public:
  WorkerProcess(const std::filesystem::path& deviceFolder, const std::vector<std::string>& arguments);
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // The next line without its newline, or "" at the end of output or after 60 s of silence.
  std::string ReadLine();
  // Whether output is waiting to be read at this moment.
  bool HasOutputWaiting() const;
  // The exit status (0 for success), or -1 when the worker did not exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace registry_testing
