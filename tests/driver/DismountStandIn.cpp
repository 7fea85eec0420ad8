// Stands in for the dismount program: appends "<argument count>:<first argument>" as one line
// to launches.txt in its own folder, so tests can see how it was started.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string line = std::to_string(argc - 1) + ":" + (argc > 1 ? argv[1] : "") + "\n";
  const int fd = ::open((self.parent_path() / "launches.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return 1;
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return written ? 0 : 1;
}
