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

// The built program of that name: VELNOR_BIN (set by CTest) or the build's bin folder.
std::filesystem::path InstalledProgram(const std::string& name);

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", const std::map<std::string, std::string>& environment = {});

}  // namespace testing_support
