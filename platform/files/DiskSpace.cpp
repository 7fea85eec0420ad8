/*
 * Measures the host volume behind a device path with statvfs and scales its block counts to bytes.
 * A refused path gives ERROR_INVALID_NAME, and a statvfs failure gives its errno translated.
 */
#include "platform/files/DiskSpace.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/core/Win32Errors.h"

namespace platform {

std::optional<DiskSpace> GetDiskFreeSpaceEx(const Device& device, std::u16string_view devicePath) {
  const std::optional<std::filesystem::path> host = device.Resolve(devicePath);
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  struct statvfs volume {};
  if (::statvfs(host->c_str(), &volume) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return std::nullopt;
  }
  // statvfs counts blocks in f_frsize units and f_bsize is used when that is zero; for example,
  // 4096-byte units and f_bavail 1000 give 4096000 bytes.
  const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  return DiskSpace{.freeBytesAvailable = volume.f_bavail * unit,
                   .totalBytes = volume.f_blocks * unit,
                   .totalFreeBytes = volume.f_bfree * unit};
}

}  // namespace platform
