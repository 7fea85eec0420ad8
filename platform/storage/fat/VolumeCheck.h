// The check of a volume found marked dirty at mount: a previous mount did not end cleanly, so
// the FAT and the folders may disagree. It walks every folder from the root and the chain of
// every file and folder in it, and finds:
//   - FAT copies that differ from the active one (a write-back torn between the copies): the
//     active copy is written over them;
//   - chains that link to a free, bad, reserved or out-of-range cluster, or back into
//     themselves: cut after the last good cluster;
//   - cross-links (a cluster in two chains): the chain met later in the walk is cut before the
//     shared cluster;
//   - files whose size needs more clusters than their chain holds (the size is cut to the
//     chain) or fewer (the clusters beyond are freed);
//   - lost chains, allocated clusters that no entry reaches: freed.
// Repair is conservative: no entry is ever removed; a folder's chain is only cut where it is
// itself damaged; a folder whose chain cannot even start is left alone, and then nothing is
// taken for lost, since its clusters cannot be told from lost ones.
//
// Each finding is one line of text handed to `report`. Without `repair` (a read-only mount)
// nothing is changed and the lines say so. Changes go through the cache; the caller writes it
// back. Not thread-safe: it runs at mount, under the volume's lock.
#pragma once

#include <functional>
#include <string_view>

#include "platform/storage/fat/VolumeCore.h"

namespace platform::storage::fat {

using CheckReport = std::function<void(std::string_view)>;

// The count of findings; an error when the volume cannot be read.
Result<std::size_t> CheckVolume(VolumeCore& core, bool repair, const CheckReport& report);

}  // namespace platform::storage::fat
