/*
 * Keeps the last error in a thread_local, so each thread reads only what it set itself, starting
 * from ERROR_SUCCESS. Translates errno values into Win32 codes; any errno not listed becomes
 * ERROR_WRITE_FAULT.
 */
#include "platform/core/Win32Errors.h"

#include <cerrno>

namespace platform {
namespace {
thread_local std::uint32_t tLastError = ERROR_SUCCESS;
}

std::uint32_t GetLastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

std::uint32_t Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ELOOP: return ERROR_ACCESS_DENIED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_WRITE_FAULT;
  }
}

}  // namespace platform
