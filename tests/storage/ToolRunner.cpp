/*
 * Launches an external program by argument vector with posix_spawnp, with standard input from
 * /dev/null and standard output and error sent to files in the work folder. It then polls for the
 * program's exit until a time limit, and returns the exit code and both captured texts. Before
 * launching, it writes an mtools configuration file into the work folder if none is there. The
 * program receives a copy of the current environment in which MTOOLSRC points at that file and
 * LC_ALL is fixed.
 */
#include "tests/storage/ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace storage_test {
namespace {

// Reads the file as raw bytes through the stream buffer; a file that cannot be opened yields an
// empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& workFolder,
                   std::chrono::seconds limit) {
  ToolResult result;
  const std::filesystem::path config = workFolder / "mtoolsrc";
  // An existing configuration is left as it is; only a missing one is written.
  if (!std::filesystem::exists(config)) {
    std::ofstream(config) << "default_codepage=1252\nmtools_skip_check=1\n";
  }
  const std::filesystem::path outPath = workFolder / "tool.out";
  const std::filesystem::path errPath = workFolder / "tool.err";

  std::vector<std::string> environment;
  // Every MTOOLSRC and LC_ALL entry is dropped here, so the two pushed below are the only ones of
  // those names the tool sees.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with("MTOOLSRC=") || variable.starts_with("LC_ALL=")) continue;
    environment.emplace_back(variable);
  }
  environment.push_back("MTOOLSRC=" + config.string());
  environment.push_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  // envp and argv point into the strings of environment and argvStore, so neither vector may
  // change size before the spawn.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Copied because the spawn call takes non-const char pointers. arguments must not be empty:
  // argv[0] and arguments[0] are used unchecked.
  std::vector<std::string> argvStore(arguments);
  std::vector<char*> argv;
  for (std::string& argument : argvStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Truncated on each run, so text from an earlier run in the same folder cannot show up in this
  // result.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // On a failed start exitCode stays -1 and only errors is set.
  if (spawned != 0) {
    result.errors = "cannot start " + arguments[0];
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // Polls with WNOHANG every 2 ms instead of blocking, so the deadline can be checked. EINTR is
  // retried; any other waitpid error returns at once with exitCode -1 and empty texts.
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    // Past the limit the child is killed and then reaped with a blocking wait; exitCode stays -1.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.errors = arguments[0] + " did not finish in time";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by a signal also reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = ReadAll(outPath);
  result.errors = ReadAll(errPath);
  return result;
}

}  // namespace storage_test
