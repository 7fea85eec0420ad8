/*
 * Maps each storage error to the negative errno that FUSE operations return, with EIO for device,
 * range, corruption and unmounted-volume errors.
 */
#include "platform/storage/fuse/FuseErrors.h"

#include <cerrno>

namespace platform::storage::fuse {

int ToNegativeErrno(StorageError error) {
  switch (error) {
    case StorageError::Io:
    case StorageError::OutOfRange:
    case StorageError::Corrupt:
    case StorageError::Unmounted:
      return -EIO;
    case StorageError::NotFat:
    case StorageError::InvalidName:
    case StorageError::InvalidArgument:
      // A volume that is not FAT, a bad name and a bad argument all become EINVAL.
      return -EINVAL;
    case StorageError::NotFound:
      return -ENOENT;
    case StorageError::NotADirectory:
      return -ENOTDIR;
    case StorageError::IsADirectory:
      return -EISDIR;
    case StorageError::AlreadyExists:
      return -EEXIST;
    case StorageError::NotEmpty:
      return -ENOTEMPTY;
    case StorageError::NoSpace:
      return -ENOSPC;
    case StorageError::NameTooLong:
      return -ENAMETOOLONG;
    case StorageError::FileTooLarge:
      return -EFBIG;
    case StorageError::ReadOnly:
      return -EROFS;
    case StorageError::AccessDenied:
      return -EACCES;
  }
  // Reached only by a value that matches none of the cases above; it also gets EIO.
  return -EIO;
}

}  // namespace platform::storage::fuse
