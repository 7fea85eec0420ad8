// Runs the peer tools (mkfs.fat, fsck.fat, mtools) with an argument vector, never a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace storage_test {

struct ToolResult {
  int exitCode = -1;  // -1 when the tool could not be started or was stopped
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `arguments[0]` (looked up in PATH) in `workFolder`, which also receives the captured
// output files. mtools reads the configuration written there: code page 1252, no geometry
// checks. A tool running longer than `limit` is killed.
ToolResult RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& workFolder,
                   std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace storage_test
