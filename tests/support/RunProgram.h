// Runs a program of the install folder (or any path) to its end, feeding standard input and
// collecting its output; for tests of the command-line programs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// A program's words and environment as posix_spawn takes them: the program's path first, then
// the arguments; the caller's environment with `variables` set, replacing those of the same name.
// The pointers stay valid while the object lives; it cannot be copied.
class SpawnArguments {
 public:
  SpawnArguments(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& variables = {});
  SpawnArguments(const SpawnArguments&) = delete;
  SpawnArguments& operator=(const SpawnArguments&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::string> variables_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// The built program of that name: VELNOR_BIN (set by CTest) or the build's bin folder.
std::filesystem::path InstalledProgram(const std::string& name);

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", const std::map<std::string, std::string>& environment = {});

}  // namespace testing_support
