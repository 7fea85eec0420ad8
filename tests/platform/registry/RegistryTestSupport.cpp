/*
 * Gives the registry tests raw file and text bytes, and runs the worker executable as a child
 * process whose VELNOR_DEVICE points at the test's device folder. The constructor routes the
 * child's standard output into a pipe whose read end is kept in output_. ReadLine collects chunks
 * in buffered_, which HasOutputWaiting also checks. Wait reaps the child and clears pid_, so the
 * destructor kills and reaps only a child not yet waited for.
 */
#include "tests/platform/registry/RegistryTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/core/Text.h"

extern char** environ;

namespace registry_testing {

// A file that cannot be opened leaves the stream failed, so the iterator range is empty and ""
// comes back.
std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileContains(const std::filesystem::path& file, const std::string& needle) {
  return FileBytes(file).find(needle) != std::string::npos;
}

// Each code unit becomes two bytes, low byte first: u'A' (0x0041) gives 0x41, 0x00.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string Utf8Bytes(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

WorkerProcess::WorkerProcess(const std::filesystem::path& deviceFolder, const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  // O_CLOEXEC keeps both ends out of the child; dup2 gives it an uninherited-flag copy at standard
  // output only.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  output_ = pipeEnds[0];

  std::vector<std::string> texts = {VELNOR_REGISTRY_WORKER};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers point into texts, which must stay alive until posix_spawn has returned.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // Any inherited VELNOR_DEVICE is dropped, leaving the child exactly one such entry; 14 is the
  // length of "VELNOR_DEVICE=".
  std::vector<std::string> environment = {"VELNOR_DEVICE=" + deviceFolder.string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "VELNOR_DEVICE=", 14) != 0) environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (error != 0) {
    ::close(output_);
    throw std::runtime_error(std::string("cannot start registry_worker: ") + std::strerror(error));
  }
}

WorkerProcess::~WorkerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  ::close(output_);
}

std::string WorkerProcess::ReadLine() {
  for (;;) {
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd waiting{output_, POLLIN, 0};
    // Returns "" after 60000 ms of silence or on a poll error; a partial line stays in buffered_.
    if (::poll(&waiting, 1, 60000) <= 0) return {};
    char chunk[256];
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got <= 0) return {};
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool WorkerProcess::HasOutputWaiting() const {
  if (!buffered_.empty()) return true;
  pollfd waiting{output_, POLLIN, 0};
  // A zero timeout only checks; a hang-up without POLLIN counts as nothing waiting.
  return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

int WorkerProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Later calls return -1, and the destructor no longer kills this pid.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace registry_testing
