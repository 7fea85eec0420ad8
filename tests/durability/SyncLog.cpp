// Loaded into a program with LD_PRELOAD: logs every msync, fsync and fdatasync the program makes,
// so that a test can see from outside when the device host's writes reached the disk. Each call
// appends one line to the file that VELNOR_SYNC_LOG names:
//   msync START END RESULT FLAGS OFFSET LENGTH FILE   (the mapped file, and the offset in it)
//   fsync START END RESULT FILE                       (fdatasync is logged as fsync)
// START and END are CLOCK_MONOTONIC nanoseconds around the call, a clock every process of the
// machine shares; RESULT is the call's. While the file that VELNOR_SYNC_FAIL names exists, an
// fsync or fdatasync of the file whose path it holds fails with EIO instead of being made.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string FileOf(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(length));
}

// The mapped file and the offset in it of an address, from this process's own map.
std::string MappingOf(const void* address, std::uint64_t& offset) {
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t fileOffset = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %" SCNx64 " %*s %*s %n", &start, &end, &fileOffset,
                    &pathAt) < 3) {
      continue;
    }
    if (wanted < start || wanted >= end) continue;
    offset = fileOffset + (wanted - start);
    return pathAt > 0 ? line.substr(static_cast<std::size_t>(pathAt)) : std::string("?");
  }
  offset = 0;
  return "?";
}

void Log(const std::string& line) {
  const char* path = std::getenv("VELNOR_SYNC_LOG");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line: lines of several threads never interleave.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

bool MustFail(const std::string& file) {
  const char* flag = std::getenv("VELNOR_SYNC_FAIL");
  if (flag == nullptr) return false;
  std::ifstream named(flag);
  std::string failing;
  return named && std::getline(named, failing) && failing == file;
}

int LoggedFileSync(int fd, const char* name) {
  using Function = int (*)(int);
  const auto next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
  const std::string file = FileOf(fd);
  const std::int64_t start = Now();
  int result = -1;
  int error = EIO;
  if (!MustFail(file)) {
    result = next(fd);
    error = errno;
  }
  const std::int64_t end = Now();
  Log("fsync " + std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(result) + " " + file +
      "\n");
  errno = error;
  return result;
}

}  // namespace

extern "C" {

int msync(void* address, std::size_t length, int flags) {
  using Function = int (*)(void*, std::size_t, int);
  static const auto next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "msync"));
  std::uint64_t offset = 0;
  const std::string file = MappingOf(address, offset);
  const std::int64_t start = Now();
  const int result = next(address, length, flags);
  const int error = errno;
  const std::int64_t end = Now();
  Log("msync " + std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(result) + " " +
      std::to_string(flags) + " " + std::to_string(offset) + " " + std::to_string(length) + " " + file + "\n");
  errno = error;
  return result;
}

int fsync(int fd) { return LoggedFileSync(fd, "fsync"); }

int fdatasync(int fd) { return LoggedFileSync(fd, "fdatasync"); }

}  // extern "C"
