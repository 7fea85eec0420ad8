// The magic numbers of the FAT format, named once.
#pragma once

#include <cstdint>

namespace platform::storage::fat {

// Boot sector and FSInfo sector.
inline constexpr std::uint32_t kBootSignatureOffset = 510;
inline constexpr std::uint16_t kBootSignature = 0xAA55;
inline constexpr std::uint8_t kExtendedBootSignature = 0x29;
inline constexpr std::uint32_t kFsInfoLeadSignature = 0x41615252;
inline constexpr std::uint32_t kFsInfoStructSignature = 0x61417272;
inline constexpr std::uint32_t kFsInfoTrailSignature = 0xAA550000;
inline constexpr std::uint32_t kFsInfoUnknown = 0xFFFFFFFF;
inline constexpr std::uint8_t kMediaFixedDisk = 0xF8;
inline constexpr std::uint8_t kStateDirty = 0x01;  // in the boot sector's state byte
// In FAT[1]: set while the volume is cleanly unmounted (FAT12 has no such bit).
inline constexpr std::uint32_t kFat16CleanShutdown = 0x8000;
inline constexpr std::uint32_t kFat32CleanShutdown = 0x08000000;

// Cluster numbers and FAT entry values.
inline constexpr std::uint32_t kFirstDataCluster = 2;
inline constexpr std::uint32_t kFreeCluster = 0;
inline constexpr std::uint32_t kFat12EndOfChain = 0xFF8;  // this and above end a chain
inline constexpr std::uint32_t kFat16EndOfChain = 0xFFF8;
inline constexpr std::uint32_t kFat32EndOfChain = 0x0FFFFFF8;
inline constexpr std::uint32_t kFat12BadCluster = 0xFF7;
inline constexpr std::uint32_t kFat16BadCluster = 0xFFF7;
inline constexpr std::uint32_t kFat32BadCluster = 0x0FFFFFF7;
inline constexpr std::uint32_t kFat32EntryMask = 0x0FFFFFFF;  // the top 4 bits are reserved
inline constexpr std::uint32_t kMaxFat12Clusters = 4084;
inline constexpr std::uint32_t kMaxFat16Clusters = 65524;
inline constexpr std::uint32_t kMaxFat32Clusters = 0x0FFFFFF5;

// Directory entries.
inline constexpr std::uint32_t kDirEntrySize = 32;
inline constexpr std::uint32_t kMaxDirectoryEntries = 65536;  // 2 MiB of entries per folder
inline constexpr std::uint8_t kEntryEnd = 0x00;      // this slot and all after it are unused
inline constexpr std::uint8_t kEntryDeleted = 0xE5;  // a free slot
inline constexpr std::uint8_t kEntryE5Escape = 0x05;  // a name whose first byte is 0xE5 stores 0x05
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrLongName = 0x0F;      // read-only | hidden | system | label
inline constexpr std::uint8_t kAttrLongNameMask = 0x3F;
inline constexpr std::uint8_t kAttrChangeable = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
inline constexpr std::uint8_t kCaseLowerBase = 0x08;  // the 8.3 base is shown in lower case
inline constexpr std::uint8_t kCaseLowerExtension = 0x10;

// Long names.
inline constexpr std::uint8_t kLongNameLastFlag = 0x40;
inline constexpr std::uint8_t kLongNameOrdinalMask = 0x1F;
inline constexpr std::uint32_t kLongNameCharsPerEntry = 13;
inline constexpr std::uint32_t kMaxLongNameLength = 255;
inline constexpr std::uint32_t kMaxLongNameEntries = 20;  // 255 characters in 13-character pieces
inline constexpr char16_t kLongNamePadding = 0xFFFF;

// The largest file a directory entry can describe.
inline constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFF;

}  // namespace platform::storage::fat
