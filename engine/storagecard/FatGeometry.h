// The geometry of a storage card's FAT volume, read from its boot sector for editing the FAT
// directly. Boot-sector fields used (offsets in bytes, little-endian):
//   11 bytes per sector (2)  13 sectors per cluster (1)  14 reserved sectors (2)
//   16 number of FATs (1)  17 root entries (2)  19 total sectors (2)  22 sectors per FAT (2)
//   32 total sectors (4)  36 FAT32 sectors per FAT (4)  44 FAT32 root cluster (4)
//   48 FAT32 FSInfo sector (2)  54 file-system type (FAT12/16)  82 file-system type (FAT32)
// A volume is FAT32 when the 16-bit FAT size is 0, else FAT12 below 4085 clusters and FAT16
// from there. A TFAT volume may record 0 FATs; it has 2. Everything else that could not be a
// FAT volume, or that a sector-by-sector edit of it could not address (a FAT too small for its
// clusters, sectors of another size than the partition's), is refused with error 1005.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace engine {

// The device's code for a boot sector that describes no volume it knows.
inline constexpr std::uint32_t kErrorUnrecognizedVolume = 1005;

struct FatGeometry {
  std::uint32_t fatType = 0;  // 12, 16 or 32
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t reservedSectors = 0;  // also the first sector of the first FAT
  std::uint32_t fatCount = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t rootEntryCount = 0;       // 0 for FAT32
  std::uint32_t firstRootDirSector = 0;   // FAT12/16
  std::uint32_t rootDirSectors = 0;       // 0 for FAT32
  std::uint32_t firstDataSector = 0;
  std::uint32_t dataSectors = 0;
  std::uint32_t clusterCount = 0;
  std::uint32_t highestCluster = 0;  // clusterCount + 1
  std::uint32_t rootCluster = 0;     // FAT32; 0 otherwise
  std::uint32_t fsInfoSector = 0;    // FAT32, when it lies among the reserved sectors; 0 otherwise
  std::uint32_t activeFat = 1;       // 1-based; always 1 here

  // The first sector of the active FAT and the one after it.
  std::uint32_t activeFatStart() const { return reservedSectors + (activeFat - 1) * sectorsPerFat; }
  std::uint32_t activeFatEnd() const { return activeFatStart() + sectorsPerFat; }
  // Any value at or above the type's end-of-chain mark (0xFF8, 0xFFF8, 0x0FFFFFF8).
  bool IsEndOfChain(std::uint32_t value) const;
  // Below 2, or above the highest cluster while below end-of-chain.
  bool IsInvalidCluster(std::uint32_t value) const;
  std::uint32_t FirstSectorOfCluster(std::uint32_t cluster) const {
    return firstDataSector + (cluster - 2) * sectorsPerCluster;
  }
  // Where the cluster's entry starts in the FAT, in bytes.
  std::uint64_t EntryOffset(std::uint32_t cluster) const;
};

// The geometry of the boot sector, for a partition of `bytesPerSector`-byte sectors. Nothing,
// with the last error kErrorUnrecognizedVolume, when it describes no FAT volume.
std::optional<FatGeometry> ReadFatGeometry(std::span<const std::byte> bootSector, std::uint32_t bytesPerSector);

}  // namespace engine
