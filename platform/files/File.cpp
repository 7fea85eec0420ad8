/*
 * Opens files by C library mode strings, turning each mode into open(2) flags and keeping the
 * descriptor in File. Open resolves a device path and hands the host path to OpenHost. Every
 * failure sets the thread's last error before returning nothing. Read and Write loop, retrying
 * interrupted calls, until the whole span is handled.
 */
#include "platform/files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Win32Errors.h"

namespace platform {
namespace {

// 'b' and 't' are dropped wherever they appear, so "rb", "br" and "rt" all become "r"; anything
// else, an empty mode included, gives nothing.
std::optional<int> FlagsOfMode(std::string_view mode) {
  std::string normalized;
  for (char c : mode) {
    if (c != 'b' && c != 't') normalized.push_back(c);
  }
  if (normalized == "r") return O_RDONLY;
  if (normalized == "r+") return O_RDWR;
  if (normalized == "w") return O_WRONLY | O_CREAT | O_TRUNC;
  if (normalized == "w+") return O_RDWR | O_CREAT | O_TRUNC;
  if (normalized == "a") return O_WRONLY | O_CREAT | O_APPEND;
  if (normalized == "a+") return O_RDWR | O_CREAT | O_APPEND;
  return std::nullopt;
}

}  // namespace

std::optional<File> File::Open(const Device& device, std::u16string_view devicePath, std::string_view mode) {
  const std::optional<std::filesystem::path> host = device.Resolve(devicePath);
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  return OpenHost(*host, mode);
}

std::optional<File> File::OpenHost(const std::filesystem::path& hostPath, std::string_view mode) {
  const std::optional<int> flags = FlagsOfMode(mode);
  if (!flags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // O_NOFOLLOW fails the open when the last path component is a symbolic link; the 0600 mode takes
  // effect only when O_CREAT creates the file.
  UniqueFd fd(::open(hostPath.c_str(), *flags | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    SetLastError(Win32ErrorFromErrno(errno));
    return std::nullopt;
  }
  struct stat info {};
  // A read-only open of a folder succeeds, so this check is what refuses folders; an fstat failure
  // is reported the same way.
  if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return File(std::move(fd));
}

std::size_t File::Read(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd_.get(), buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file and a negative result means an error; both stop with the short count,
    // so a caller cannot tell them apart.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool File::Write(std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      SetLastError(Win32ErrorFromErrno(n < 0 ? errno : ENOSPC));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Seek(std::uint64_t offset) {
  // True only when lseek reports back exactly the requested position.
  return ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// fdatasync skips metadata not needed to read the data back, such as timestamps.
bool File::Flush() { return ::fdatasync(fd_.get()) == 0; }

std::optional<std::uint64_t> File::Size() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace platform
