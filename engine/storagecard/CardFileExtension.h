// Lengthening a card file on a storage card by editing its FAT directly: free clusters are
// linked to the file's cluster chain and the directory entry takes the new length. Only FAT
// sectors and the one directory sector are written, never the clusters themselves, so the cost
// grows with the FAT sectors touched, not with the card's bytes; the clusters added keep what
// they held.
//
// On FAT32 the free-cluster count in FSInfo is marked unknown before the first link, since it
// no longer holds. A failure before the first write (an unreadable FAT, a broken chain, too
// few free clusters) changes nothing. A failed write while linking or after it rolls back: the old last cluster
// ends the chain again, every new cluster is freed, the window is written to every FAT copy
// (again, where it was written before the failure) and the entry's size is restored.
#pragma once

#include <cstdint>

#include "engine/storagecard/DirEntryLookup.h"
#include "engine/storagecard/FatTableEditor.h"

namespace engine {

// The device's codes for a volume without room and for a file whose chain is broken.
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorFileCorrupt = 1392;

// The clusters a file of `bytes` bytes takes; a file of 0 bytes takes one (its first).
std::uint32_t ClustersFor(std::uint64_t bytes, std::uint32_t bytesPerCluster);

// Gives the file whose entry is at `entry` a chain of ClustersFor(length) clusters and the size
// `length`. The volume must have been opened with dismounting. False, with the last error set,
// when it could not: kErrorDiskFull when too few clusters are free, kErrorFileCorrupt when the
// file's chain does not start at a cluster or runs in a circle.
bool ExtendFileChain(FatTableEditor& volume, const DirEntryPlace& entry, std::uint32_t length);

}  // namespace engine
