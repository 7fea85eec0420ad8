// The one place where a storage error becomes the errno that FUSE hands back to the caller.
#pragma once

#include "platform/storage/StorageResult.h"

namespace platform::storage::fuse {

// A negative errno, as FUSE operations answer it.
int ToNegativeErrno(StorageError error);

}  // namespace platform::storage::fuse
