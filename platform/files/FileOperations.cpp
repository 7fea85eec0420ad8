/*
 * Creates and removes folders, deletes, renames and replaces whole files on host paths resolved
 * from device paths. Each call first passes through ResolveOrFail. Failures reach the thread's
 * last error, mostly as errno translated by Succeeded.
 */
#include "platform/files/FileOperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/core/UniqueFd.h"
#include "platform/core/Win32Errors.h"

namespace platform {
namespace {

// The device root is refused along with unresolvable paths, so none of these calls can create,
// delete, rename or replace the top folder itself.
std::optional<std::filesystem::path> ResolveOrFail(const Device& device, std::u16string_view devicePath) {
  std::optional<std::filesystem::path> host = device.Resolve(devicePath);
  if (!host || *host == device.root()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  return host;
}

// Turns a POSIX 0 or -1 result into a bool, recording errno only on failure.
bool Succeeded(int result) {
  if (result == 0) return true;
  SetLastError(Win32ErrorFromErrno(errno));
  return false;
}

}  // namespace

bool CreateDirectory(const Device& device, std::u16string_view devicePath) {
  const auto host = ResolveOrFail(device, devicePath);
  return host && Succeeded(::mkdir(host->c_str(), 0700));
}

bool RemoveDirectory(const Device& device, std::u16string_view devicePath) {
  const auto host = ResolveOrFail(device, devicePath);
  return host && Succeeded(::rmdir(host->c_str()));
}

bool DeleteFile(const Device& device, std::u16string_view devicePath) {
  const auto host = ResolveOrFail(device, devicePath);
  if (!host) return false;
  struct stat info {};
  // lstat makes a link to a folder count as a file, so unlink removes only the link. A real folder
  // gets ERROR_ACCESS_DENIED instead of unlink's errno. If lstat fails, unlink runs and reports
  // the error.
  if (::lstat(host->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return Succeeded(::unlink(host->c_str()));
}

bool MoveFile(const Device& device, std::u16string_view from, std::u16string_view to) {
  const auto source = ResolveOrFail(device, from);
  const auto target = ResolveOrFail(device, to);
  // Both paths resolve before either is checked, so a refused source or target alike fails with
  // ERROR_INVALID_NAME.
  if (!source || !target) return false;
  // The kernel refuses to replace the target, so no check-then-rename race can lose a file.
  return Succeeded(static_cast<int>(
      ::syscall(SYS_renameat2, AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE)));
}

bool WriteFileWhole(const Device& device, std::u16string_view devicePath, std::span<const std::byte> bytes) {
  const auto host = ResolveOrFail(device, devicePath);
  if (!host) return false;
  std::filesystem::path staging = *host;
  // For example, "save.dat" is staged as "save.dat.new" in the same folder, so the final rename
  // stays within one file system; an existing staging file is truncated.
  staging += ".new";
  UniqueFd fd(::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  std::size_t done = 0;
  bool written = true;
  // written turns false on a zero-byte write or on any error other than EINTR, which ends the loop
  // with done short.
  while (done < bytes.size() && written) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && ::fdatasync(fd.get()) == 0;
  if (!written) SetLastError(Win32ErrorFromErrno(errno != 0 ? errno : ENOSPC));
  // The descriptor is closed before the rename, and before the staging file is unlinked.
  fd.reset();
  // On any failure the staging file is unlinked and the target is left untouched. The rename's
  // errno is recorded only when writing succeeded, because a write failure was already recorded
  // above.
  if (!written || ::rename(staging.c_str(), host->c_str()) != 0) {
    if (written) SetLastError(Win32ErrorFromErrno(errno));
    ::unlink(staging.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
