// The one error type of the storage layers, from the sector devices up to the volume API, and
// the result type that carries it. errno becomes a StorageError in exactly one place (the image
// file device); the FUSE front end turns each StorageError into one errno, in one place.
#pragma once

#include <cstdint>

#include "platform/core/Result.h"

namespace platform::storage {

enum class StorageError : std::uint8_t {
  Io,               // the device failed a transfer (EIO)
  OutOfRange,       // a sector request reaching outside its device or volume (EIO)
  Corrupt,          // the volume's structures contradict themselves (EIO)
  NotFat,           // no FAT file system here: refused at mount (EINVAL)
  NotFound,         // ENOENT
  NotADirectory,    // ENOTDIR
  IsADirectory,     // EISDIR
  AlreadyExists,    // EEXIST
  NotEmpty,         // ENOTEMPTY
  NoSpace,          // ENOSPC: no free cluster, or a full fixed root folder
  InvalidName,      // EINVAL: a character FAT cannot store, ".", "..", a trailing dot or blank
  NameTooLong,      // ENAMETOOLONG: more than 255 UTF-16 characters
  InvalidArgument,  // EINVAL: moving a folder into itself, a bad buffer, a bad format request
  FileTooLarge,     // EFBIG: beyond the 4 GiB - 1 that a FAT directory entry can hold
  ReadOnly,         // EROFS: the device or the volume is read-only
  AccessDenied,     // EACCES: the host refused the image file
  Unmounted,        // EIO: the volume was unmounted under an open file
};

// A short English description, for logs and test failures.
const char* Describe(StorageError error);

template <typename T>
using Result = platform::Result<T, StorageError>;
using Status = Result<void>;

}  // namespace platform::storage
