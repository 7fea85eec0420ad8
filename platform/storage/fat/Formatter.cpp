/*
 * Chooses a FAT layout for a device and writes an empty volume with it. PlanFormat picks the type
 * and cluster size, either from the caller's options or from kSizeTable by volume size. TryPlan
 * turns each candidate into sector counts and keeps it only when its cluster count suits the type.
 * FormatVolume then zeroes everything up to the end of the root folder and writes the boot sector,
 * adding its backup and the FSInfo pair on FAT32. It seeds the first sector of each FAT, adds a
 * root label entry when a label is given, and flushes.
 */
#include "platform/storage/fat/Formatter.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/storage/fat/DirectoryEntry.h"
#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/FatTime.h"

namespace platform::storage::fat {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

struct SizeBand {
  std::uint64_t upToBytes;
  FatType type;
  std::uint32_t bytesPerCluster;
};

// Bands are in ascending upToBytes order, and the last one is unbounded; a 100 MiB volume first
// matches the 128 MiB band, giving FAT16 with 2048-byte clusters.
constexpr std::array<SizeBand, 13> kSizeTable = {{
    {2 * kMiB, FatType::Fat12, 512},
    {4 * kMiB, FatType::Fat12, 1024},
    {8 * kMiB, FatType::Fat12, 2048},
    {16 * kMiB, FatType::Fat12, 4096},
    {128 * kMiB, FatType::Fat16, 2048},
    {256 * kMiB, FatType::Fat16, 4096},
    {512 * kMiB, FatType::Fat16, 8192},
    {1 * kGiB, FatType::Fat16, 16384},
    {2 * kGiB, FatType::Fat16, 32768},
    {8 * kGiB, FatType::Fat32, 4096},
    {16 * kGiB, FatType::Fat32, 8192},
    {32 * kGiB, FatType::Fat32, 16384},
    {UINT64_MAX, FatType::Fat32, 32768},
}};

constexpr std::uint32_t kFatCount = 2;
constexpr std::uint32_t kRootEntries = 512;
// FAT32's reserved area holds the boot sector at 0 and FSInfo at kFsInfoSector, with their backups
// at kBackupBootSector and the sector after it.
constexpr std::uint32_t kFat32ReservedSectors = 32;
constexpr std::uint32_t kFsInfoSector = 1;
constexpr std::uint32_t kBackupBootSector = 6;
constexpr std::uint32_t kRootCluster = 2;
constexpr std::uint32_t kMaxBytesPerCluster = 32768;
constexpr std::uint16_t kSectorsPerTrack = 63;
constexpr std::uint16_t kHeads = 255;
constexpr std::uint8_t kFixedDiskDrive = 0x80;
// WriteZeros writes at most this many sectors per device call.
constexpr std::uint32_t kZeroChunkSectors = 128;

// FatType's underlying value is used directly as the number of bits per FAT entry when the FAT is
// sized.
std::uint32_t EntryBits(FatType type) { return static_cast<std::uint32_t>(type); }

// The layout of one type and cluster size, when the cluster count fits the type.
std::optional<FormatPlan> TryPlan(std::uint32_t totalSectors, std::uint32_t bps, FatType type,
                                  std::uint32_t bytesPerCluster) {
  // The cluster size must be a power of two from the sector size up to 32 KiB; (x & (x - 1)) is
  // nonzero for any x that is not a power of two.
  if (bytesPerCluster < bps || bytesPerCluster > kMaxBytesPerCluster || (bytesPerCluster & (bytesPerCluster - 1)) != 0) {
    return std::nullopt;
  }
  FormatPlan plan;
  plan.type = type;
  plan.bytesPerSector = bps;
  plan.sectorsPerCluster = bytesPerCluster / bps;
  plan.fatCount = kFatCount;
  plan.totalSectors = totalSectors;
  plan.reservedSectors = type == FatType::Fat32 ? kFat32ReservedSectors : 1;
  plan.rootEntryCount = type == FatType::Fat32 ? 0 : kRootEntries;
  const std::uint32_t rootSectors = (plan.rootEntryCount * kDirEntrySize + bps - 1) / bps;
  const std::uint64_t overhead = plan.reservedSectors + rootSectors;
  if (overhead >= totalSectors) return std::nullopt;
  // Sized for every cluster the area could hold before the FATs take their share: a few
  // sectors more than needed at most.
  const std::uint64_t mostClusters = (totalSectors - overhead) / plan.sectorsPerCluster;
  // Example: 16777216 sectors of 512 bytes as FAT32 with 4096-byte clusters give at most 2097148
  // clusters; with the two reserved entries that is 8388600 FAT bytes, 16384 sectors per FAT,
  // 32800 metadata sectors and 2093052 clusters.
  const std::uint64_t fatBytes = ((mostClusters + 2) * EntryBits(type) + 7) / 8;
  plan.sectorsPerFat = static_cast<std::uint32_t>((fatBytes + bps - 1) / bps);
  const std::uint64_t metadata = overhead + static_cast<std::uint64_t>(kFatCount) * plan.sectorsPerFat;
  if (metadata >= totalSectors) return std::nullopt;
  plan.clusterCount = static_cast<std::uint32_t>((totalSectors - metadata) / plan.sectorsPerCluster);
  // A cluster count outside the type's range rejects the plan, because the cluster count is what
  // identifies a FAT volume's type.
  const bool fits = type == FatType::Fat12   ? plan.clusterCount >= 1 && plan.clusterCount <= kMaxFat12Clusters
                    : type == FatType::Fat16 ? plan.clusterCount > kMaxFat12Clusters && plan.clusterCount <= kMaxFat16Clusters
                                             : plan.clusterCount > kMaxFat16Clusters && plan.clusterCount <= kMaxFat32Clusters;
  if (!fits) return std::nullopt;
  return plan;
}

// The table's cluster size for this type nearest to the volume's size.
std::uint32_t PreferredClusterBytes(FatType type, std::uint64_t bytes) {
  // Takes the first band of the type that covers bytes, or the type's last band when none does, so
  // FAT12 on 100 MiB gets 4096.
  std::uint32_t preferred = 0;
  for (const SizeBand& band : kSizeTable) {
    if (band.type != type) continue;
    preferred = band.bytesPerCluster;
    if (bytes <= band.upToBytes) break;
  }
  return preferred;
}

Result<LabelBytes> EncodeLabel(std::u16string_view label) {
  LabelBytes bytes;
  bytes.fill(' ');
  // The label is case-folded and converted with WideToAnsi before checking; an empty label leaves
  // all spaces.
  const std::string converted = platform::WideToAnsi(platform::FoldCase(label));
  // A label longer than LabelBytes or starting with a space is refused, as are control characters,
  // DEL and the listed punctuation below.
  if (converted.size() > bytes.size() || (!converted.empty() && converted.front() == ' ')) {
    return StorageError::InvalidName;
  }
  for (std::size_t i = 0; i < converted.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(converted[i]);
    if (c < 0x20 || c == 0x7F || std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) != std::string_view::npos) {
      return StorageError::InvalidName;
    }
    bytes[i] = c;
  }
  return bytes;
}

std::uint32_t VolumeIdFromClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds, multiplied by a constant, are mixed with nanoseconds; 0 becomes 1, because
  // FormatVolume treats an id of 0 in the options as a request for this one.
  const auto id = static_cast<std::uint32_t>(now.tv_sec) * 2654435761u ^ static_cast<std::uint32_t>(now.tv_nsec);
  return id != 0 ? id : 1;
}

Status WriteZeros(BlockDevice& device, std::uint64_t first, std::uint64_t count) {
  const std::uint32_t bps = device.sectorSize();
  // One zeroed buffer of kZeroChunkSectors sectors is reused for every call, and the last call
  // writes only its first n sectors.
  const std::vector<std::byte> zeros(static_cast<std::size_t>(kZeroChunkSectors) * bps);
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kZeroChunkSectors, count - done));
    if (Status written = device.Write(first + done, n, std::span(zeros).first(static_cast<std::size_t>(n) * bps)); !written) {
      return written;
    }
    done += n;
  }
  return {};
}

BootParameters BootParametersOf(const FormatPlan& plan, const FormatOptions& options, const LabelBytes& label,
                                 std::uint32_t volumeId) {
  BootParameters p;
  constexpr std::string_view kOemName = "MSWIN4.1";  // the OEM name other drivers expect
  std::copy(kOemName.begin(), kOemName.end(), p.oemName.begin());
  p.bytesPerSector = static_cast<std::uint16_t>(plan.bytesPerSector);
  p.sectorsPerCluster = static_cast<std::uint8_t>(plan.sectorsPerCluster);
  p.reservedSectors = static_cast<std::uint16_t>(plan.reservedSectors);
  p.fatCount = static_cast<std::uint8_t>(plan.fatCount);
  p.rootEntryCount = static_cast<std::uint16_t>(plan.rootEntryCount);
  const bool fat32 = plan.type == FatType::Fat32;
  // The 16-bit total is used only on FAT12/16 volumes that fit in it; otherwise the 32-bit field
  // holds the count.
  if (!fat32 && plan.totalSectors <= 0xFFFF) {
    p.totalSectors16 = static_cast<std::uint16_t>(plan.totalSectors);
  } else {
    p.totalSectors32 = plan.totalSectors;
  }
  p.media = kMediaFixedDisk;
  p.sectorsPerTrack = kSectorsPerTrack;
  p.heads = kHeads;
  p.hiddenSectors = options.hiddenSectors;
  // FAT32 keeps its FAT size, root cluster, FSInfo and backup locations in the extended fields;
  // FAT12/16 sets only the 16-bit FAT size.
  if (fat32) {
    p.sectorsPerFat32 = plan.sectorsPerFat;
    p.rootCluster = kRootCluster;
    p.fsInfoSector = kFsInfoSector;
    p.backupBootSector = kBackupBootSector;
  } else {
    p.sectorsPerFat16 = static_cast<std::uint16_t>(plan.sectorsPerFat);
  }
  p.driveNumber = kFixedDiskDrive;
  p.hasExtendedRecord = true;
  p.volumeId = volumeId;
  p.label = label;
  // Each type text is padded with spaces to eight characters.
  const std::string_view typeText = fat32 ? "FAT32   " : plan.type == FatType::Fat16 ? "FAT16   " : "FAT12   ";
  std::copy(typeText.begin(), typeText.end(), p.typeText.begin());
  return p;
}

}  // namespace

Result<FormatPlan> PlanFormat(std::uint64_t sectorCount, std::uint32_t bytesPerSector, const FormatOptions& options) {
  // The count must fit 32 bits, since that is the widest total-sector field the boot sector has.
  if (!BlockDevice::IsValidSectorSize(bytesPerSector) || sectorCount > 0xFFFFFFFF) return StorageError::InvalidArgument;
  const auto total = static_cast<std::uint32_t>(sectorCount);
  const std::uint64_t bytes = sectorCount * bytesPerSector;
  // With a fixed type, the requested or preferred cluster size is tried first; a failed size given
  // by the caller is final, otherwise every power of two from 512 bytes to 32 KiB is tried,
  // smallest first.
  if (options.type) {
    const std::uint32_t preferred = options.bytesPerCluster.value_or(PreferredClusterBytes(*options.type, bytes));
    if (std::optional<FormatPlan> plan = TryPlan(total, bytesPerSector, *options.type, preferred)) return *plan;
    if (options.bytesPerCluster) return StorageError::InvalidArgument;
    for (std::uint32_t cluster = 512; cluster <= kMaxBytesPerCluster; cluster *= 2) {
      if (std::optional<FormatPlan> plan = TryPlan(total, bytesPerSector, *options.type, cluster)) return *plan;
    }
    return StorageError::InvalidArgument;
  }
  // Without a type, bands too small for the volume are skipped and each later band is tried in
  // order; a caller's cluster size, if given, replaces each band's own.
  for (const SizeBand& band : kSizeTable) {
    if (band.upToBytes < bytes) continue;
    const std::uint32_t cluster = options.bytesPerCluster.value_or(band.bytesPerCluster);
    if (std::optional<FormatPlan> plan = TryPlan(total, bytesPerSector, band.type, cluster)) return *plan;
  }
  return StorageError::InvalidArgument;
}

Status FormatVolume(BlockDevice& device, const FormatOptions& options) {
  Result<FormatPlan> planned = PlanFormat(device.sectorCount(), device.sectorSize(), options);
  if (!planned) return planned.error();
  const FormatPlan& plan = *planned;
  Result<LabelBytes> label = EncodeLabel(options.label);
  if (!label) return label.error();
  // The boot sector always carries a label, a fixed placeholder when none is given; a root label
  // entry is written further down only for a label the caller gave.
  const LabelBytes bootLabel = options.label.empty() ? LabelBytes{'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '} : *label;
  const std::uint32_t volumeId = options.volumeId != 0 ? options.volumeId : VolumeIdFromClock();
  const BootParameters parameters = BootParametersOf(plan, options, bootLabel, volumeId);
  const bool fat32 = plan.type == FatType::Fat32;
  const std::uint32_t bps = plan.bytesPerSector;

  // Reserved sectors, FATs and the root folder start out zero.
  const std::uint32_t rootSectors = (plan.rootEntryCount * kDirEntrySize + bps - 1) / bps;
  const std::uint64_t metadataEnd = plan.reservedSectors + static_cast<std::uint64_t>(plan.fatCount) * plan.sectorsPerFat;
  const std::uint64_t rootFirst = metadataEnd;  // the fixed root, or cluster 2 on FAT32
  // On FAT32 the root is cluster 2, the first data cluster, right after the FATs, so zeroing
  // through it clears the root; the rest of the data area is not written.
  const std::uint64_t rootCount = fat32 ? plan.sectorsPerCluster : rootSectors;
  if (Status zeroed = WriteZeros(device, 0, rootFirst + rootCount); !zeroed) return zeroed;

  std::vector<std::byte> sector(bps);
  EncodeBootSector(parameters, sector);
  // These writes overwrite parts of the region just zeroed, so the zeroing has to come first.
  if (Status written = device.Write(0, 1, sector); !written) return written;
  if (fat32) {
    if (Status written = device.Write(kBackupBootSector, 1, sector); !written) return written;
    std::fill(sector.begin(), sector.end(), std::byte{0});
    // FSInfo starts with every cluster but the root counted as free, and with the search hint on
    // the cluster after the root.
    EncodeFsInfo(FsInfo{plan.clusterCount - 1, kRootCluster + 1}, sector);
    if (Status written = device.Write(kFsInfoSector, 1, sector); !written) return written;
    if (Status written = device.Write(kBackupBootSector + kFsInfoSector, 1, sector); !written) return written;
  }

  // The first FAT sector: the media byte in entry 0, end-of-chain in entry 1 (and in the FAT32
  // root folder's entry 2).
  std::fill(sector.begin(), sector.end(), std::byte{0});
  switch (plan.type) {
    case FatType::Fat12:
      // On FAT12, entry 0 is the media byte plus the low nibble of byte 1, so writing 0xFFFF at
      // bytes 1 and 2 gives entry 0 the value 0xF00 | media and entry 1 the value 0xFFF.
      Store8(sector, 0, kMediaFixedDisk);
      Store16(sector, 1, 0xFFFF);
      break;
    case FatType::Fat16:
      Store16(sector, 0, static_cast<std::uint16_t>(0xFF00 | kMediaFixedDisk));
      Store16(sector, 2, 0xFFFF);
      break;
    case FatType::Fat32:
      Store32(sector, 0, 0x0FFFFF00 | kMediaFixedDisk);
      Store32(sector, 4, kFat32EntryMask);
      Store32(sector, 8, kFat32EntryMask);
      break;
  }
  // Only the first sector of each FAT copy is written; the rest stays zero from the earlier fill,
  // which marks clusters free.
  for (std::uint32_t copy = 0; copy < plan.fatCount; ++copy) {
    if (Status written = device.Write(plan.reservedSectors + copy * plan.sectorsPerFat, 1, sector); !written) {
      return written;
    }
  }

  // The root label entry uses the encoded label, not the placeholder, and takes the first slot of
  // the root's first sector, which on FAT32 lies in cluster 2.
  if (!options.label.empty()) {
    std::fill(sector.begin(), sector.end(), std::byte{0});
    const FatTimestamp now = EncodeFatTime(CurrentLocalTime());
    ShortEntry entry;
    std::copy(label->begin(), label->end(), entry.name.begin());
    entry.attributes = kAttrVolumeLabel;
    entry.writeDate = entry.createDate = entry.accessDate = now.date;
    entry.writeTime = entry.createTime = now.time;
    EncodeShortEntry(entry, std::span(sector).first(kDirEntrySize));
    if (Status written = device.Write(rootFirst, 1, sector); !written) return written;
  }
  // The device is flushed before success is reported.
  return device.Flush();
}

}  // namespace platform::storage::fat
