/*
 * Starts a program with posix_spawn, with its stdin, stdout and stderr tied to pipes. It feeds the
 * program the given input, gathers both outputs until each pipe ends, and returns them with the
 * exit code. SpawnArguments builds the argument and environment arrays the spawn needs.
 */
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace testing_support {
namespace {

// A pipe whose ends close themselves.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of the child; the dup2 spawn actions give it fresh copies of
    // just the three it uses.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

}  // namespace

SpawnArguments::SpawnArguments(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& variables) {
  words_.push_back(program.string());
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Parent variables are kept unless the override map names them. An entry without '=' is
    // compared as a whole.
    if (!variables.contains(std::string(text.substr(0, text.find('='))))) variables_.emplace_back(text);
  }
  for (const auto& [name, value] : variables) variables_.push_back(name + "=" + value);
  // The pointer arrays are filled only after words_ and variables_ stop growing, since the
  // pointers point into those strings.
  for (std::string& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
  for (std::string& variable : variables_) envp_.push_back(variable.data());
  envp_.push_back(nullptr);
}

std::filesystem::path InstalledProgram(const std::string& name) {
  const char* bin = std::getenv("VELNOR_BIN");
  // VELNOR_BIN in the environment wins over the built-in default folder.
  return std::filesystem::path(bin != nullptr ? bin : VELNOR_DEFAULT_BIN) / name;
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& environment) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  const SpawnArguments spawnArguments(program, args, environment);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, spawnArguments.argv(), spawnArguments.envp());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(spawned));
  // The parent drops the child's ends. Without this, its own write ends would keep the output
  // pipes open and the reads below would never see their end.
  in.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  if (!input.empty() && ::write(in.write, input.data(), input.size()) < 0) {
    // The program may have ended without reading; its result tells.
  }
  // Closing the write end gives the child end of input.
  in.CloseWrite();

  ProgramResult result;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together, so a child that fills stderr does not stall while only stdout
  // is read. A read of zero or an error closes that pipe.
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support
