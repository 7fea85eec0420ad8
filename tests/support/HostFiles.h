// Reading and writing host files the way any Linux program would, for tests that look at a
// mounted folder from outside.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Creates or truncates the file with open/write/close, so each call reaches the file system.
bool WriteWithCalls(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
