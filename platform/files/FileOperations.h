// The device's file calls beyond opening a file: folders, deletion and renaming
// (CreateDirectoryW, RemoveDirectoryW, DeleteFileW, MoveFileW). Paths resolve as
// Device::Resolve says; a refused path fails with ERROR_INVALID_NAME and touches nothing.
// Failures set the thread's last error.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/files/Device.h"

namespace platform {

// False when the folder exists already (ERROR_ALREADY_EXISTS) or its parent is missing.
bool CreateDirectory(const Device& device, std::u16string_view devicePath);
bool RemoveDirectory(const Device& device, std::u16string_view devicePath);
bool DeleteFile(const Device& device, std::u16string_view devicePath);
// Never replaces an existing file or folder (ERROR_ALREADY_EXISTS).
bool MoveFile(const Device& device, std::u16string_view from, std::u16string_view to);

// Creates or replaces a file with these bytes as one step: they go to a new file beside it,
// reach stable storage, and only then take the old file's place. A failure part way leaves
// the old file as it was. The file is readable and writable by its owner only.
bool WriteFileWhole(const Device& device, std::u16string_view devicePath, std::span<const std::byte> bytes);

}  // namespace platform
