// The Win32 error codes the system speaks, and the thread's last error.
#pragma once

#include <cstdint>

namespace platform {

// Each thread's last error starts here, and errno 0 maps to it.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
// Win32ErrorFromErrno gives this for EACCES, EPERM, EROFS and ELOOP.
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
// Also the code Win32ErrorFromErrno gives for any errno it does not list, even one from a read.
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::uint32_t ERROR_READ_FAULT = 30;
inline constexpr std::uint32_t ERROR_SECTOR_NOT_FOUND = 27;
// SystemParametersInfoW and GetVersionExW set this for arguments they refuse, and EINVAL maps to
// it.
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
// SystemParametersInfoW sets this when the buffer cannot hold the type and its terminator.
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr std::uint32_t ERROR_IO_PENDING = 997;
inline constexpr std::uint32_t ERROR_BADDB = 1009;
inline constexpr std::uint32_t ERROR_BADKEY = 1010;
inline constexpr std::uint32_t ERROR_CANTOPEN = 1011;
inline constexpr std::uint32_t ERROR_CANTREAD = 1012;
inline constexpr std::uint32_t ERROR_CANTWRITE = 1013;
inline constexpr std::uint32_t ERROR_KEY_DELETED = 1018;
inline constexpr std::uint32_t ERROR_MESSAGE_SYNC_ONLY = 1159;
inline constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr std::uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr std::uint32_t ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr std::uint32_t ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
inline constexpr std::uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr std::uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
// ETIMEDOUT maps here.
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;
inline constexpr std::uint32_t ERROR_INVALID_DATATYPE = 1804;

// Per-thread, as on the device.
std::uint32_t GetLastError();
// Changes only the calling thread's value; GetLastError on another thread does not see it.
void SetLastError(std::uint32_t code);

// The one place errno becomes a Win32 code.
std::uint32_t Win32ErrorFromErrno(int error);

}  // namespace platform
