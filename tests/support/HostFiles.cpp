/*
 * Reads whole host files through a stream and writes them with single POSIX calls, so a test sees
 * a mounted folder as an outside program does.
 */
#include "tests/support/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace testing_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteWithCalls(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The file is closed even after a short write, and a failing close also counts as failure.
  return ::close(fd) == 0 && written;
}

}  // namespace testing_support
