/*
 * Maps each StorageError to a fixed English phrase. The phrases are string literals, so the
 * returned pointer stays valid for the whole program and is never freed by the caller.
 */
#include "platform/storage/StorageResult.h"

namespace platform::storage {

// Every enumerator has its own case and there is no default, so a compiler switch warning can
// point out a newly added enumerator that is missing here.
const char* Describe(StorageError error) {
  switch (error) {
    case StorageError::Io: return "device input/output error";
    case StorageError::OutOfRange: return "sector outside the device or volume";
    case StorageError::Corrupt: return "corrupt file system structure";
    case StorageError::NotFat: return "not a FAT file system";
    case StorageError::NotFound: return "no such file or folder";
    case StorageError::NotADirectory: return "not a folder";
    case StorageError::IsADirectory: return "is a folder";
    case StorageError::AlreadyExists: return "already exists";
    case StorageError::NotEmpty: return "folder not empty";
    case StorageError::NoSpace: return "no space left on the volume";
    case StorageError::InvalidName: return "invalid name";
    case StorageError::NameTooLong: return "name too long";
    case StorageError::InvalidArgument: return "invalid argument";
    case StorageError::FileTooLarge: return "file too large for FAT";
    case StorageError::ReadOnly: return "read-only";
    case StorageError::AccessDenied: return "access denied";
    case StorageError::Unmounted: return "volume unmounted";
  }
  // Reached only for a value outside the enumerators, such as one cast from a stray integer.
  return "unknown storage error";
}

}  // namespace platform::storage
