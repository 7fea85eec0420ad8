// The boot sector (BIOS parameter block) and the FAT32 FSInfo sector: their byte layouts, and
// the checked geometry a volume is mounted with.
//
// Boot sector, all fields little-endian:
//   0 jump (3)  3 OEM name (8)  11 bytes/sector (2)  13 sectors/cluster (1)  14 reserved sectors (2)
//   16 FAT count (1)  17 root entries (2)  19 total sectors 16 (2)  21 media (1)  22 sectors/FAT 16 (2)
//   24 sectors/track (2)  26 heads (2)  28 hidden sectors (4)  32 total sectors 32 (4)
//   FAT12/16: 36 drive (1)  37 state (1)  38 signature 0x29 (1)  39 volume id (4)  43 label (11)
//             54 type text (8)  62 boot code
//   FAT32:    36 sectors/FAT 32 (4)  40 flags (2)  42 version (2)  44 root cluster (4)  48 FSInfo sector (2)
//             50 backup boot sector (2)  52 reserved (12)  64 drive  65 state  66 signature 0x29
//             67 volume id (4)  71 label (11)  82 type text (8)  90 boot code
//   510 signature 0x55 0xAA
// The state byte exists only with the extended boot record (signature 0x29); its bit 0 is set
// while a driver has the volume mounted, and stays set when it was not unmounted cleanly.
// FSInfo: 0 lead signature  484 struct signature  488 free cluster count  492 next free hint
//   508 trail signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/storage/StorageResult.h"

namespace platform::storage::fat {

enum class FatType : std::uint8_t { Fat12 = 12, Fat16 = 16, Fat32 = 32 };

using LabelBytes = std::array<std::uint8_t, 11>;

// The boot sector's fields as stored.
struct BootParameters {
  std::array<std::uint8_t, 8> oemName{};
  std::uint16_t bytesPerSector = 0;
  std::uint8_t sectorsPerCluster = 0;
  std::uint16_t reservedSectors = 0;
  std::uint8_t fatCount = 0;
  std::uint16_t rootEntryCount = 0;
  std::uint16_t totalSectors16 = 0;
  std::uint8_t media = 0;
  std::uint16_t sectorsPerFat16 = 0;  // 0 marks the FAT32 layout
  std::uint16_t sectorsPerTrack = 0;
  std::uint16_t heads = 0;
  std::uint32_t hiddenSectors = 0;
  std::uint32_t totalSectors32 = 0;
  // FAT32 layout only.
  std::uint32_t sectorsPerFat32 = 0;
  std::uint16_t extendedFlags = 0;
  std::uint16_t version = 0;
  std::uint32_t rootCluster = 0;
  std::uint16_t fsInfoSector = 0;
  std::uint16_t backupBootSector = 0;
  // Extended boot record.
  std::uint8_t driveNumber = 0;
  bool hasExtendedRecord = false;
  std::uint32_t volumeId = 0;
  LabelBytes label{};
  std::array<std::uint8_t, 8> typeText{};

  bool fat32Layout() const { return sectorsPerFat16 == 0; }
};

// Derived from checked boot parameters; fixed for a mounted volume. Sector numbers count the
// volume's own sectors (bytesPerSector) from the boot sector.
struct FatGeometry {
  FatType type = FatType::Fat12;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t activeFat = 0;     // the FAT copy read (0-based)
  bool mirrorFats = true;          // writes go to every copy
  std::uint32_t rootEntryCount = 0;  // the fixed root of FAT12/16; 0 on FAT32
  std::uint32_t rootDirSector = 0;
  std::uint32_t rootDirSectors = 0;
  std::uint32_t firstDataSector = 0;
  std::uint32_t totalSectors = 0;
  std::uint32_t clusterCount = 0;
  std::uint32_t rootCluster = 0;   // FAT32 only
  std::uint32_t fsInfoSector = 0;  // FAT32 only; 0 when there is none to keep
  std::uint32_t volumeId = 0;
  LabelBytes label{};
  std::uint32_t stateOffset = 0;   // the boot sector's state byte; 0 when it has none

  std::uint32_t bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
  std::uint32_t highestCluster() const { return clusterCount + 1; }
  bool IsDataCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster <= highestCluster(); }
  std::uint32_t ClusterSector(std::uint32_t cluster) const {
    return firstDataSector + (cluster - 2) * sectorsPerCluster;
  }
  std::uint32_t FatSector(std::uint32_t copy) const { return reservedSectors + copy * sectorsPerFat; }
  std::uint32_t EndOfChainValue() const;  // the first value that ends a chain
  std::uint32_t BadClusterValue() const;
  std::uint32_t EndOfChainMark() const;   // what we write to end a chain
};

BootParameters ParseBootParameters(std::span<const std::byte> sector);
// Checks the parameters and derives the geometry; NotFat for anything a FAT volume cannot be.
Result<FatGeometry> ComputeGeometry(const BootParameters& parameters);
// Both of the above; the sector must hold at least 512 bytes.
Result<FatGeometry> ParseBootSector(std::span<const std::byte> sector);
// Writes a complete 512-byte boot sector (boot code that halts, signature) into `sector`.
void EncodeBootSector(const BootParameters& parameters, std::span<std::byte> sector);

struct FsInfo {
  std::uint32_t freeCount = kUnknown;
  std::uint32_t nextFree = kUnknown;
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
};
// Nothing when the signatures are wrong.
std::optional<FsInfo> ParseFsInfo(std::span<const std::byte> sector);
// Writes signatures and both fields; other bytes are left as they are.
void EncodeFsInfo(const FsInfo& info, std::span<std::byte> sector);

}  // namespace platform::storage::fat
