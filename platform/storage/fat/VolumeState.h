// The volume's clean-shutdown marks: bit 0 of the boot sector's state byte (when the boot sector
// has one), which fsck.fat and other drivers read, and on FAT16 and FAT32 the clean bit of FAT[1],
// which other systems use. A mounted volume carries the dirty mark on the device; a clean
// unmount takes it off last, so a volume found marked was not unmounted cleanly.
//
// Not thread-safe: the volume's lock guards every call.
#pragma once

#include "platform/storage/fat/VolumeCore.h"

namespace platform::storage::fat {

// True when either mark says the volume was left mounted.
Result<bool> IsMarkedDirty(VolumeCore& core);
// Sets or clears both marks and writes them to the device (every FAT copy) at once; sectors
// are only written when a mark changes. The boot sector's mark is set first and cleared last,
// so a crash part way through still leaves the volume marked.
Status WriteDirtyMark(VolumeCore& core, bool dirty);

}  // namespace platform::storage::fat
