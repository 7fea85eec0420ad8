/*
 * Reads a FAT boot sector into the geometry the card editors use: sector and cluster sizes, where
 * the FATs, the FAT12/16 root region and the data begin, the cluster count and the FAT type.
 * ReadFatGeometry fails with kErrorUnrecognizedVolume whenever the numbers would put a cluster's
 * FAT entry past the FAT's end or the FAT32 root cluster outside the volume. IsEndOfChain,
 * IsInvalidCluster and EntryOffset then read FAT values and positions by the type chosen.
 */
#include "engine/storagecard/FatGeometry.h"

#include <algorithm>
#include <array>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"

namespace engine {
namespace {

using platform::Load16;
using platform::Load32;
using platform::Load8;

// Below this cluster count a non-FAT32 volume is FAT12, otherwise FAT16. FAT32 is chosen instead
// by a zero 16-bit FAT size.
constexpr std::uint32_t kFat16MinClusters = 4085;
constexpr std::size_t kFat32TypeField = 82;
constexpr std::size_t kFat1216TypeField = 54;
// A boot sector that gives a FAT count of zero is accepted only when its type field reads TFAT; it
// then counts as having two copies.
constexpr std::array<std::byte, 4> kTfat{std::byte{'T'}, std::byte{'F'}, std::byte{'A'}, std::byte{'T'}};
constexpr std::uint32_t kTfatFatCount = 2;
constexpr std::size_t kBootSectorBytes = 512;

std::optional<FatGeometry> Unrecognized() {
  platform::SetLastError(kErrorUnrecognizedVolume);
  return std::nullopt;
}

bool FitsIn32(std::uint64_t value) { return value <= UINT32_MAX; }

}  // namespace

bool FatGeometry::IsEndOfChain(std::uint32_t value) const {
  switch (fatType) {
    case 12:
      return value >= 0xFF8;
    case 16:
      return value >= 0xFFF8;
    default:
      return value >= 0x0FFFFFF8;
  }
}

bool FatGeometry::IsInvalidCluster(std::uint32_t value) const {
  // Values 0 and 1 never name a cluster. On FAT16 with highestCluster 5000, the value 6000 is
  // invalid but 0xFFF8 is not.
  return value < 2 || (value > highestCluster && !IsEndOfChain(value));
}

std::uint64_t FatGeometry::EntryOffset(std::uint32_t cluster) const {
  const std::uint64_t c = cluster;
  switch (fatType) {
    case 12:
      // FAT12 packs two 12-bit entries into three bytes, so cluster 5's entry starts at byte 5 + 2
      // = 7.
      return c + c / 2;
    case 16:
      return c * 2;
    default:
      return c * 4;
  }
}

std::optional<FatGeometry> ReadFatGeometry(std::span<const std::byte> bootSector, std::uint32_t bytesPerSector) {
  if (bootSector.size() < kBootSectorBytes) return Unrecognized();
  FatGeometry g;
  const std::uint32_t bootBytesPerSector = Load16(bootSector, 11);
  const std::uint32_t fatSize16 = Load16(bootSector, 22);
  const bool fat32 = fatSize16 == 0;
  const std::size_t typeField = fat32 ? kFat32TypeField : kFat1216TypeField;
  // The type field is at 82 or 54, both inside the 512 bytes already checked.
  const bool tfat = std::equal(kTfat.begin(), kTfat.end(), bootSector.begin() + static_cast<std::ptrdiff_t>(typeField));

  g.bytesPerSector = bytesPerSector;
  g.sectorsPerCluster = Load8(bootSector, 13);
  g.reservedSectors = Load16(bootSector, 14);
  g.fatCount = Load8(bootSector, 16);
  if (g.fatCount == 0) {
    if (!tfat) return Unrecognized();
    g.fatCount = kTfatFatCount;
  }
  g.sectorsPerFat = fat32 ? Load32(bootSector, 36) : fatSize16;
  if (g.sectorsPerFat == 0 || g.sectorsPerCluster == 0) return Unrecognized();
  // Offsets counted in the partition's sectors mean what the boot sector says only when both
  // speak of sectors of the same size; the FAT must not cover the boot sector.
  if (bootBytesPerSector != bytesPerSector || g.reservedSectors == 0) return Unrecognized();

  // Summed in 64 bits so a large sectorsPerFat times fatCount cannot wrap before the 32-bit check.
  const std::uint64_t fatsEnd = std::uint64_t{g.reservedSectors} + std::uint64_t{g.sectorsPerFat} * g.fatCount;
  if (!FitsIn32(fatsEnd)) return Unrecognized();
  std::uint32_t totalSectors = Load16(bootSector, 19);
  // FAT32 always takes the 32-bit total; FAT12/16 take it only when the 16-bit field is zero.
  if (fat32 || totalSectors == 0) totalSectors = Load32(bootSector, 32);
  if (fat32) {
    g.rootEntryCount = 0;
    g.rootDirSectors = 0;
    g.firstDataSector = static_cast<std::uint32_t>(fatsEnd);
    g.rootCluster = Load32(bootSector, 44);
    const std::uint32_t fsInfo = Load16(bootSector, 48);
    // An FSInfo sector outside the reserved region counts as none, 0.
    g.fsInfoSector = fsInfo >= 1 && fsInfo < g.reservedSectors ? fsInfo : 0;
  } else {
    g.rootEntryCount = Load16(bootSector, 17);
    g.firstRootDirSector = static_cast<std::uint32_t>(fatsEnd);
    // Rounded up: 512 root entries of 32 bytes with 512-byte sectors take 32 sectors.
    g.rootDirSectors = (g.rootEntryCount * 32 + bootBytesPerSector - 1) / bootBytesPerSector;
    g.firstDataSector = g.firstRootDirSector + g.rootDirSectors;
  }
  if (totalSectors <= g.firstDataSector) return Unrecognized();
  g.dataSectors = totalSectors - g.firstDataSector;
  g.clusterCount = g.dataSectors / g.sectorsPerCluster;
  // Clusters are numbered from 2, so 1000 clusters run from 2 to 1001.
  g.highestCluster = g.clusterCount + 1;
  g.fatType = fat32 ? 32 : (g.clusterCount < kFat16MinClusters ? 12 : 16);
  g.bytesPerCluster = g.sectorsPerCluster * bytesPerSector;
  g.activeFat = 1;

  // Every cluster's entry must lie inside the FAT: an edit past its end would land in the next
  // FAT copy or the data.
  const std::uint64_t lastEntryEnd = g.EntryOffset(g.highestCluster) + (g.fatType == 32 ? 4 : 2);
  // Two bytes are enough to cover a FAT12 entry. For example, FAT16 with highest cluster 1001
  // needs 2002 + 2 = 2004 bytes, which is at least four 512-byte sectors per FAT.
  if (g.clusterCount == 0 || lastEntryEnd > std::uint64_t{g.sectorsPerFat} * bytesPerSector) return Unrecognized();
  if (fat32 && (g.rootCluster < 2 || g.rootCluster > g.highestCluster)) return Unrecognized();
  return g;
}

}  // namespace engine
