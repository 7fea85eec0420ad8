// Finding a file's directory entry on a storage card's FAT volume by its path, sector by
// sector: the FAT12/16 root region or the FAT32 root cluster, then each folder's cluster chain.
// Names compare without regard to case: an entry's long name when one precedes it, else its
// short name as NAME.EXT (the extension, when it has one, after a dot; OEM bytes in the
// device's code page).
//
// Directory entry layout (32 bytes): 0 name (8) and extension (3)  11 attributes
//   20 first cluster, high word (FAT32)  26 first cluster, low word  28 size (4).
// Long-name entry: 0 order (0x40 on the last)  1 five characters  11 attributes 0x0F
//   13 checksum of the short name  14 six characters  28 two characters.
// A long name is believed only when its entries run in order up to the last one and carry the
// checksum of the short entry they stand before; otherwise the short name counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/storagecard/FatTableEditor.h"
#include "engine/storagecard/StorageCardList.h"

namespace engine {

inline constexpr std::size_t kDirEntryBytes = 32;
inline constexpr std::size_t kDirEntrySizeField = 28;

struct DirEntryPlace {
  std::uint32_t sector = 0;  // counted from the partition's first sector
  std::uint32_t index = 0;   // the entry's number within the sector
};

// The entry of the path's file or folder; the path is relative to the volume's root, its
// components separated by backslashes (a final one is allowed). Nothing, with the last error
// set, when it is not there (ERROR_FILE_NOT_FOUND) or a directory sector cannot be read.
std::optional<DirEntryPlace> FindFileEntry(FatTableEditor& volume, std::u16string_view path);

// The short name of a directory entry as names are compared: "NAME.EXT", or "NAME" without an
// extension.
std::u16string ShortEntryName(std::span<const std::byte> entry);

struct LocatedEntry {
  DirEntryPlace place;
  StorageHandle partition = 0;
};

// The directory entry of a device path on a listed storage card, read from its partition
// without dismounting it (the file system has written everything a closed file left). Nothing
// for a path on no listed storage card, or when the entry cannot be found or read.
std::optional<LocatedEntry> LocateDirEntry(const StorageCardList& list, std::u16string_view path,
                                           SectorRetryPrompt& prompt, RetryWait wait);

}  // namespace engine
