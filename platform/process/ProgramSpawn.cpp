#include "platform/process/ProgramSpawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/Win32Errors.h"

extern char** environ;

namespace platform {
namespace {

// Waits for the child on a thread of its own so that it leaves no zombie behind. The library
// is linked so that it is never unloaded while such a thread runs.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until this process ends; it still runs.
  }
}

}  // namespace

bool SpawnDetached(const std::string& program, const std::string& argument, SpawnSearch search) {
  std::string programText = program;
  std::string argumentText = argument;
  std::vector<char*> argv{programText.data()};
  if (!argument.empty()) argv.push_back(argumentText.data());
  argv.push_back(nullptr);

  // The child starts with no blocked signals and SIGPIPE at its default, whatever the caller's
  // threads had set.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  ::posix_spawnattr_setsigdefault(&attributes, &signals);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = search == SpawnSearch::Path
                        ? ::posix_spawnp(&pid, programText.c_str(), nullptr, &attributes, argv.data(), environ)
                        : ::posix_spawn(&pid, programText.c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(Win32ErrorFromErrno(error));
    return false;
  }
  ReapInBackground(pid);
  return true;
}

}  // namespace platform
