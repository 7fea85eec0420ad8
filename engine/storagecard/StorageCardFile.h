// Creating a card file on a storage card with its full length at once: the file is made with
// its 512-byte header through the device's file calls (the storage card's mounted folder), its
// directory entry is looked up, and then, with the storage card's partition dismounted so that
// no program and no file system cache sees it half done, the FAT links the clusters it needs
// (CardFileExtension). The partition is mounted again on every path after the lookup.
//
// Two things the bare extension would leave wrong are done here as well:
// - Room: the storage card's free clusters are measured before anything is written, so a card
//   that does not fit leaves neither a card file nor a change in the FAT behind.
// - A card that mounts: the storage manager partitions and formats a card at its first mount
//   only when the head of its disk, deciphered, is one 8-byte pattern repeated. The clusters
//   just linked keep old bytes, so once the partition is mounted again the card file's bytes
//   from 1024 on, over the head that test reads (at most kNewCardHeadBytes), are written with
//   zeros through the file system and flushed to the storage card: zero ciphertext deciphers
//   block by block to one pattern.
//
// Threads: runs on the caller's thread; a sector prompt blocks it until the user answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/storagecard/SectorChannel.h"
#include "engine/storagecard/SectorRetryPrompt.h"
#include "engine/storagecard/StorageCardList.h"
#include "platform/files/Device.h"

namespace engine {

// How much of a new card's disk its first mount reads to tell that it was never written.
inline constexpr std::uint32_t kNewCardHeadBytes = 1024 * 1024 + 64 * 1024;

// What a new card puts on a storage card besides the folders it finds there.
struct CardFilesOnStorageCard {
  std::uint32_t cardFileLength = 0;  // card size + 1024
  bool keyFile = false;
  std::uint32_t newFolders = 0;      // of "Velnor" and "Velnor\Data", those still missing
};

// Whether the listed storage card a device path lies on has the free clusters these files and
// folders take, with one more for a directory that grows by their entries; counted in its FAT,
// read without dismounting it. Nothing, with the last error set, when the path is on no listed
// storage card or its FAT cannot be read.
std::optional<bool> FitsOnStorageCard(const StorageCardList& list, std::u16string_view path,
                                      const CardFilesOnStorageCard& files, SectorRetryPrompt& prompt, RetryWait wait);

// The card file `path` on the storage card it lies on, `length` bytes long (card size + 1024),
// whose header holds `length` as its size, the password flag and the time-out. True without
// doing anything when the path is on no listed storage card, and true, leaving the file as it
// is, when the file exists already. False when the card does not fit (nothing written), the
// file cannot be made, or the extension fails (the file then keeps its 512 bytes); the last
// error says why.
bool CreateCardFileOnStorageCard(const platform::Device& device, StorageCardList& list, std::u16string_view path,
                                 std::uint32_t length, bool passwordRequired, std::uint32_t timeout,
                                 SectorRetryPrompt& prompt, RetryWait wait = SleepingRetryWait());

}  // namespace engine
