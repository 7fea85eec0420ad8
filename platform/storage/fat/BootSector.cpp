/*
 * Reads a FAT boot sector into its stored fields, checks them, and derives the geometry a volume
 * is mounted with; it also writes boot sectors and FSInfo sectors back. ParseBootSector chains the
 * steps: it checks the size and the trailing signature, ParseBootParameters copies fields from
 * fixed offsets, and ComputeGeometry rejects what no FAT volume could be and works out where the
 * FATs, the fixed root and the data area begin. EncodeBootSector writes the same offsets
 * ParseBootParameters reads, so a sector it writes parses back to the fields it was given.
 */
#include "platform/storage/fat/BootSector.h"

#include <algorithm>

#include "platform/core/LittleEndian.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {
namespace {

constexpr std::size_t kBootSectorBytes = 512;
// With 512-byte sectors this allows up to 128 sectors a cluster, but with 4096-byte sectors only
// 16.
constexpr std::uint32_t kMaxBytesPerCluster = 64 * 1024;
constexpr std::uint32_t kMaxFatCount = 16;
// When bit 7 of the FAT32 flags is set, only one FAT copy is in use, and the low four bits say
// which one.
constexpr std::uint16_t kMirroringDisabled = 0x0080;
constexpr std::uint16_t kActiveFatMask = 0x000F;
// Offsets of the extended boot record, which moves on FAT32.
constexpr std::size_t kExtendedRecordFat16 = 36;
// On FAT32 the fields at 36 to 63 push the extended record from 36 to 64.
constexpr std::size_t kExtendedRecordFat32 = 64;
// The boot code follows the 8-byte type text, which ends 26 bytes into the extended record: 36 +
// 26 = 62 and 64 + 26 = 90.
constexpr std::size_t kBootCodeFat16 = 62;
constexpr std::size_t kBootCodeFat32 = 90;

// Clearing the lowest set bit leaves zero only for a single bit; for example 512 & 511 == 0. Zero
// is excluded by name because 0 & anything is also 0.
bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Copies raw bytes in order with no byte swapping, for the name, label and type text fields.
template <std::size_t N>
void LoadBytes(std::span<const std::byte> bytes, std::size_t at, std::array<std::uint8_t, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = Load8(bytes, at + i);
}

template <std::size_t N>
void StoreBytes(std::span<std::byte> bytes, std::size_t at, const std::array<std::uint8_t, N>& in) {
  for (std::size_t i = 0; i < N; ++i) Store8(bytes, at + i, in[i]);
}

}  // namespace

std::uint32_t FatGeometry::EndOfChainValue() const {
  switch (type) {
    case FatType::Fat12: return kFat12EndOfChain;
    case FatType::Fat16: return kFat16EndOfChain;
    case FatType::Fat32: return kFat32EndOfChain;
  }
  // Reached only for a value outside the three enumerators.
  return kFat32EndOfChain;
}

std::uint32_t FatGeometry::BadClusterValue() const {
  switch (type) {
    case FatType::Fat12: return kFat12BadCluster;
    case FatType::Fat16: return kFat16BadCluster;
    case FatType::Fat32: return kFat32BadCluster;
  }
  return kFat32BadCluster;
}

// All ones in the entry's width; on FAT32 the mask keeps the top four bits of the 32-bit entry
// out.
std::uint32_t FatGeometry::EndOfChainMark() const {
  switch (type) {
    case FatType::Fat12: return 0xFFF;
    case FatType::Fat16: return 0xFFFF;
    case FatType::Fat32: return kFat32EntryMask;
  }
  return kFat32EntryMask;
}

BootParameters ParseBootParameters(std::span<const std::byte> s) {
  BootParameters p;
  LoadBytes(s, 3, p.oemName);
  p.bytesPerSector = Load16(s, 11);
  p.sectorsPerCluster = Load8(s, 13);
  p.reservedSectors = Load16(s, 14);
  p.fatCount = Load8(s, 16);
  p.rootEntryCount = Load16(s, 17);
  p.totalSectors16 = Load16(s, 19);
  p.media = Load8(s, 21);
  p.sectorsPerFat16 = Load16(s, 22);
  p.sectorsPerTrack = Load16(s, 24);
  p.heads = Load16(s, 26);
  p.hiddenSectors = Load32(s, 28);
  p.totalSectors32 = Load32(s, 32);
  std::size_t record = kExtendedRecordFat16;
  // This test reads sectorsPerFat16, which was loaded above, so it must come after that line.
  if (p.fat32Layout()) {
    p.sectorsPerFat32 = Load32(s, 36);
    p.extendedFlags = Load16(s, 40);
    p.version = Load16(s, 42);
    p.rootCluster = Load32(s, 44);
    p.fsInfoSector = Load16(s, 48);
    p.backupBootSector = Load16(s, 50);
    record = kExtendedRecordFat32;
  }
  // The drive byte is read even without an extended record. The id, label and type text are read
  // only when the 0x29 signature is present, and stay zero otherwise.
  p.driveNumber = Load8(s, record);
  p.hasExtendedRecord = Load8(s, record + 2) == kExtendedBootSignature;
  if (p.hasExtendedRecord) {
    p.volumeId = Load32(s, record + 3);
    LoadBytes(s, record + 7, p.label);
    LoadBytes(s, record + 18, p.typeText);
  }
  return p;
}

Result<FatGeometry> ComputeGeometry(const BootParameters& p) {
  FatGeometry g;
  g.bytesPerSector = p.bytesPerSector;
  g.sectorsPerCluster = p.sectorsPerCluster;
  // The only sizes accepted are 512, 1024, 2048 and 4096.
  if (!IsPowerOfTwo(g.bytesPerSector) || g.bytesPerSector < 512 || g.bytesPerSector > 4096) return StorageError::NotFat;
  if (!IsPowerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128) return StorageError::NotFat;
  // For example, 4096-byte sectors with 32 sectors a cluster make 128 KiB, which is rejected.
  if (g.bytesPerCluster() > kMaxBytesPerCluster) return StorageError::NotFat;
  g.reservedSectors = p.reservedSectors;
  g.fatCount = p.fatCount;
  if (g.reservedSectors == 0 || g.fatCount == 0 || g.fatCount > kMaxFatCount) return StorageError::NotFat;
  g.sectorsPerFat = p.fat32Layout() ? p.sectorsPerFat32 : p.sectorsPerFat16;
  // The 16-bit count wins whenever it is nonzero.
  g.totalSectors = p.totalSectors16 != 0 ? p.totalSectors16 : p.totalSectors32;
  if (g.sectorsPerFat == 0 || g.totalSectors == 0) return StorageError::NotFat;

  g.rootEntryCount = p.rootEntryCount;
  // A FAT32 layout must have no fixed root entries, and a FAT12/16 layout must have some.
  if (p.fat32Layout() != (g.rootEntryCount == 0)) return StorageError::NotFat;
  // The value is rounded up. With 32-byte entries and 512-byte sectors, 16 entries take 1 sector
  // and 17 take 2.
  g.rootDirSectors = (g.rootEntryCount * kDirEntrySize + g.bytesPerSector - 1) / g.bytesPerSector;
  // The sum is computed in 64 bits, so up to 16 copies of a 32-bit FAT size cannot wrap. The data
  // area must begin before the last sector.
  const std::uint64_t fatEnd = g.reservedSectors + static_cast<std::uint64_t>(g.fatCount) * g.sectorsPerFat;
  const std::uint64_t firstData = fatEnd + g.rootDirSectors;
  if (firstData >= g.totalSectors) return StorageError::NotFat;
  // Both values fit in 32 bits, because they are below totalSectors, which is itself 32-bit.
  g.rootDirSector = static_cast<std::uint32_t>(fatEnd);
  g.firstDataSector = static_cast<std::uint32_t>(firstData);
  // Sectors left over after the last whole cluster belong to no cluster.
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (g.clusterCount == 0) return StorageError::NotFat;

  std::uint64_t bitsPerEntry = 32;
  if (p.fat32Layout()) {
    g.type = FatType::Fat32;
    if (p.version != 0 || g.clusterCount > kMaxFat32Clusters) return StorageError::NotFat;
  } else if (g.clusterCount <= kMaxFat12Clusters) {
    g.type = FatType::Fat12;
    bitsPerEntry = 12;
  } else {
    g.type = FatType::Fat16;
    bitsPerEntry = 16;
    if (g.clusterCount > kMaxFat16Clusters) return StorageError::NotFat;
  }
  // Every cluster must have its entry inside one FAT copy.
  const std::uint64_t fatBits = static_cast<std::uint64_t>(g.sectorsPerFat) * g.bytesPerSector * 8;
  // Entries 0 and 1 are reserved, hence the + 2. For example, a FAT16 FAT of one 512-byte sector
  // holds 4096 bits, which is 256 entries, so at most 254 clusters fit.
  if (fatBits < (static_cast<std::uint64_t>(g.clusterCount) + 2) * bitsPerEntry) return StorageError::NotFat;

  if (g.type == FatType::Fat32) {
    g.rootCluster = p.rootCluster;
    // The root cluster must lie between 2 and clusterCount + 1.
    if (!g.IsDataCluster(g.rootCluster)) return StorageError::NotFat;
    if ((p.extendedFlags & kMirroringDisabled) != 0) {
      g.mirrorFats = false;
      g.activeFat = p.extendedFlags & kActiveFatMask;
      if (g.activeFat >= g.fatCount) return StorageError::NotFat;
    }
    // An FSInfo sector outside the reserved area, or at 0, leaves fsInfoSector at 0, meaning there
    // is none to keep.
    if (p.fsInfoSector != 0 && p.fsInfoSector < g.reservedSectors) g.fsInfoSector = p.fsInfoSector;
  }
  g.volumeId = p.volumeId;
  g.label = p.label;
  if (p.hasExtendedRecord) {
    // The state byte is the one after the drive number: offset 37 on FAT12/16 and 65 on FAT32.
    g.stateOffset = static_cast<std::uint32_t>((p.fat32Layout() ? kExtendedRecordFat32 : kExtendedRecordFat16) + 1);
  }
  return g;
}

Result<FatGeometry> ParseBootSector(std::span<const std::byte> sector) {
  // The size check comes first, so reading the signature at offset 510 stays within the span.
  if (sector.size() < kBootSectorBytes) return StorageError::NotFat;
  if (Load16(sector, kBootSignatureOffset) != kBootSignature) return StorageError::NotFat;
  return ComputeGeometry(ParseBootParameters(sector));
}

void EncodeBootSector(const BootParameters& p, std::span<std::byte> s) {
  // The whole 512 bytes are zeroed first. Fields not written below, such as the FAT32 reserved
  // bytes and the state byte, end up zero, so a new volume starts in the clean state.
  std::fill(s.begin(), s.begin() + kBootSectorBytes, std::byte{0});
  const std::size_t bootCode = p.fat32Layout() ? kBootCodeFat32 : kBootCodeFat16;
  // A short jump over the parameter block to the boot code.
  Store8(s, 0, 0xEB);
  // The short jump's displacement counts from the byte after its 2 bytes. For boot code at 62 it
  // is 60, and 2 + 60 lands on 62.
  Store8(s, 1, static_cast<std::uint8_t>(bootCode - 2));
  Store8(s, 2, 0x90);
  StoreBytes(s, 3, p.oemName);
  Store16(s, 11, p.bytesPerSector);
  Store8(s, 13, p.sectorsPerCluster);
  Store16(s, 14, p.reservedSectors);
  Store8(s, 16, p.fatCount);
  Store16(s, 17, p.rootEntryCount);
  Store16(s, 19, p.totalSectors16);
  Store8(s, 21, p.media);
  Store16(s, 22, p.sectorsPerFat16);
  Store16(s, 24, p.sectorsPerTrack);
  Store16(s, 26, p.heads);
  Store32(s, 28, p.hiddenSectors);
  Store32(s, 32, p.totalSectors32);
  std::size_t record = kExtendedRecordFat16;
  if (p.fat32Layout()) {
    Store32(s, 36, p.sectorsPerFat32);
    Store16(s, 40, p.extendedFlags);
    Store16(s, 42, p.version);
    Store32(s, 44, p.rootCluster);
    Store16(s, 48, p.fsInfoSector);
    Store16(s, 50, p.backupBootSector);
    record = kExtendedRecordFat32;
  }
  Store8(s, record, p.driveNumber);
  if (p.hasExtendedRecord) {
    Store8(s, record + 2, kExtendedBootSignature);
    Store32(s, record + 3, p.volumeId);
    StoreBytes(s, record + 7, p.label);
    StoreBytes(s, record + 18, p.typeText);
  }
  // The volume is not bootable: the boot code halts (hlt; jmp back to it).
  Store8(s, bootCode, 0xF4);
  Store8(s, bootCode + 1, 0xEB);
  Store8(s, bootCode + 2, 0xFD);
  Store16(s, kBootSignatureOffset, kBootSignature);
}

std::optional<FsInfo> ParseFsInfo(std::span<const std::byte> sector) {
  // All three signatures must match. The counts are then taken as stored, including
  // FsInfo::kUnknown.
  if (sector.size() < 512 || Load32(sector, 0) != kFsInfoLeadSignature ||
      Load32(sector, 484) != kFsInfoStructSignature || Load32(sector, 508) != kFsInfoTrailSignature) {
    return std::nullopt;
  }
  return FsInfo{Load32(sector, 488), Load32(sector, 492)};
}

// The writes reach byte 511, so the sector must hold at least 512 bytes.
void EncodeFsInfo(const FsInfo& info, std::span<std::byte> sector) {
  Store32(sector, 0, kFsInfoLeadSignature);
  Store32(sector, 484, kFsInfoStructSignature);
  Store32(sector, 488, info.freeCount);
  Store32(sector, 492, info.nextFree);
  Store32(sector, 508, kFsInfoTrailSignature);
}

}  // namespace platform::storage::fat
