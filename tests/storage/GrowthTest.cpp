// A card made larger or smaller between two mounts. Its disk is a plain image in memory, as the
// storage manager sees a card's deciphered data area, and each is treated as the storage
// manager treats it at mount: LocateVolume, then GrowVolumeToDisk for a volume it found. The
// grown volumes are judged by fsck.fat and mtools as well as by our own mount.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <map>

#include "platform/core/Text.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/DiskGrowth.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/FaultInjectingDevice.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage;
using fat::FatType;
using fat::FatVolume;

using Data = std::vector<std::byte>;
using Files = std::map<std::u16string, Data>;

constexpr std::uint64_t kMiB = 2048;  // sectors
constexpr std::uint32_t kSector = 512;
// Where the partitioner starts the partition on disks under 64 MiB.
constexpr std::uint64_t kSmallDiskStart = 64;

std::uint32_t Le(const Data& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::to_integer<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

void PutLe(Data& bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(value >> (8 * i));
}

// A card's new sectors hold the decipherment of zeros: one 8-byte block over and over, never
// zeros, so nothing may count on the new part of the disk reading as zero.
Data Resized(const Data& image, std::uint64_t sectors) {
  Data resized(sectors * kSector);
  const std::array<std::uint8_t, 8> block{0x9C, 0x01, 0x7F, 0x33, 0xE0, 0x42, 0x00, 0xA5};
  for (std::size_t at = 0; at < resized.size(); ++at) {
    resized[at] = at < image.size() ? image[at] : static_cast<std::byte>(block[at % 8]);
  }
  return resized;
}

std::shared_ptr<BlockDevice> View(const std::shared_ptr<BlockDevice>& disk, const VolumeLocation& location) {
  auto view = PartitionView::Create(disk, location.firstSector, location.sectorCount);
  EXPECT_TRUE(IsOk(view));
  return view ? std::shared_ptr<BlockDevice>(std::move(*view)) : nullptr;
}

std::shared_ptr<FatVolume> MountAt(const std::shared_ptr<BlockDevice>& disk, const VolumeLocation& location) {
  auto volume = FatVolume::Mount(View(disk, location));
  EXPECT_TRUE(IsOk(volume));
  return volume ? *volume : nullptr;
}

// A folder of long names, a file of many clusters and a few small ones.
Files WriteFiles(FatVolume& volume) {
  std::mt19937 random(7);
  Files files;
  EXPECT_TRUE(IsOk(volume.MakeDirectory(u"Letters to the bank")));
  for (int i = 0; i < 12; ++i) {
    files[u"Letters to the bank/Letter number " + platform::Utf8ToUtf16(std::to_string(i)) + u".txt"] =
        RandomBytes(random, 100 + static_cast<std::size_t>(i) * 700);
  }
  files[u"Holiday.jpeg"] = RandomBytes(random, 700 * 1024);
  files[u"notes.txt"] = Bytes("before the card grew");
  for (const auto& [path, data] : files) EXPECT_TRUE(IsOk(WriteWhole(volume, path, data))) << platform::Utf16ToUtf8(path);
  return files;
}

void ExpectFiles(FatVolume& volume, const Files& files) {
  for (const auto& [path, data] : files) {
    auto read = ReadWhole(volume, path);
    ASSERT_TRUE(IsOk(read)) << platform::Utf16ToUtf8(path);
    EXPECT_TRUE(*read == data) << platform::Utf16ToUtf8(path);
  }
}

// The volume's bytes saved where the peer tools read them: fsck.fat checks a copy of the
// partition alone, mtools reads the disk image at the partition's offset.
struct SavedImage {
  std::string disk;       // for mtools: "image@@offset" on a partitioned disk
  std::filesystem::path partition;
};

SavedImage Save(const Scratch& scratch, const Data& disk, const VolumeLocation& location) {
  const auto image = scratch.Path("disk.img");
  SaveImage(disk, image);
  const auto partition = scratch.Path("partition.img");
  const auto begin = disk.begin() + static_cast<std::ptrdiff_t>(location.firstSector * kSector);
  SaveImage(Data(begin, begin + static_cast<std::ptrdiff_t>(location.sectorCount * kSector)), partition);
  std::string mtoolsImage = image.string();
  if (location.firstSector != 0) mtoolsImage += "@@" + std::to_string(location.firstSector * kSector);
  return {mtoolsImage, partition};
}

// The total cluster count fsck.fat reports ("name: N files, U/T clusters").
std::uint32_t FsckClusters(const std::string& output) {
  const std::size_t slash = output.rfind('/');
  if (slash == std::string::npos) return 0;
  return static_cast<std::uint32_t>(std::stoul(output.substr(slash + 1)));
}

// "   40 312 320 bytes free" as mdir ends its listing.
std::uint64_t MdirFreeBytes(const std::string& output) {
  const std::size_t end = output.rfind(" bytes free");
  if (end == std::string::npos) return 0;
  std::size_t begin = end;
  while (begin > 0 && (std::isdigit(static_cast<unsigned char>(output[begin - 1])) || output[begin - 1] == ' ')) --begin;
  std::string digits;
  for (std::size_t i = begin; i < end; ++i) {
    if (output[i] != ' ') digits += output[i];
  }
  return digits.empty() ? 0 : std::stoull(digits);
}

void ExpectCleanWithFiles(const Scratch& scratch, const Data& disk, const VolumeLocation& location,
                          const Files& files, std::uint32_t clusters) {
  const SavedImage saved = Save(scratch, disk, location);
  const ToolResult check = scratch.Check(saved.partition);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_EQ(FsckClusters(check.output), clusters) << check.output;
  for (const auto& [path, data] : files) {
    std::string mtoolsPath = platform::Utf16ToUtf8(path);
    const ToolResult read = scratch.MtoolsRead(saved.disk, mtoolsPath);
    EXPECT_EQ(read.exitCode, 0) << mtoolsPath << read.errors;
    EXPECT_TRUE(read.output == Text(data)) << mtoolsPath;
  }
}

// Formats a partition (or, at firstSector 0, the whole disk) with a FAT sized for a volume of
// `fatSizedFor` sectors, then makes the volume `volumeSectors` long: a FAT with room for the
// clusters of a larger card. The partition entry is written by hand, as the partitioner would.
std::shared_ptr<MemoryDisk> DiskWithFatRoom(std::uint64_t diskSectors, std::uint64_t firstSector, FatType type,
                                            std::uint32_t clusterBytes, std::uint64_t fatSizedFor) {
  const std::uint64_t volumeSectors = diskSectors - firstSector;
  MemoryDisk scratchVolume(fatSizedFor);
  fat::FormatOptions options;
  options.type = type;
  options.bytesPerCluster = clusterBytes;
  options.hiddenSectors = static_cast<std::uint32_t>(firstSector);
  EXPECT_TRUE(IsOk(fat::FormatVolume(scratchVolume, options)));
  Data volume = scratchVolume.Snapshot();
  volume.resize(volumeSectors * kSector);
  if (type != FatType::Fat32 && volumeSectors <= 0xFFFF) {
    PutLe(volume, 19, 2, static_cast<std::uint32_t>(volumeSectors));
    PutLe(volume, 32, 4, 0);
  } else {
    PutLe(volume, 19, 2, 0);
    PutLe(volume, 32, 4, static_cast<std::uint32_t>(volumeSectors));
  }
  if (type == FatType::Fat32) {
    PutLe(volume, 6 * kSector + 32, 4, static_cast<std::uint32_t>(volumeSectors));  // the backup boot sector
    PutLe(volume, kSector + 488, 4, 0xFFFFFFFF);  // FSInfo: count unknown
  }
  Data disk(firstSector * kSector);
  if (firstSector != 0) {
    disk[446 + 4] = static_cast<std::byte>(PartitionTypeFor(type, firstSector, volumeSectors));
    PutLe(disk, 446 + 8, 4, static_cast<std::uint32_t>(firstSector));
    PutLe(disk, 446 + 12, 4, static_cast<std::uint32_t>(volumeSectors));
    PutLe(disk, 510, 2, 0xAA55);
  }
  disk.insert(disk.end(), volume.begin(), volume.end());
  return std::make_shared<MemoryDisk>(std::move(disk), kSector);
}

std::shared_ptr<MemoryDisk> FormattedCard(std::uint64_t sectors) {
  auto disk = std::make_shared<MemoryDisk>(sectors);
  EXPECT_TRUE(IsOk(PartitionAndFormat(disk)));
  return disk;
}

// A card with files on it, cleanly unmounted: its bytes, where its volume lies, its files.
struct Card {
  Data bytes;
  VolumeLocation location;
  Files files;
  std::uint32_t clusters = 0;
  std::uint32_t freeClusters = 0;
  std::uint32_t clusterBytes = 0;
};

Card FillCard(const std::shared_ptr<MemoryDisk>& disk) {
  Card card;
  auto located = LocateVolume(*disk);
  EXPECT_TRUE(IsOk(located));
  card.location = *located;
  auto volume = MountAt(disk, card.location);
  if (!volume) return card;
  card.files = WriteFiles(*volume);
  auto stats = volume->Stats();
  EXPECT_TRUE(IsOk(stats));
  card.clusters = stats->totalClusters;
  card.freeClusters = stats->freeClusters;
  card.clusterBytes = stats->bytesPerCluster;
  EXPECT_TRUE(IsOk(volume->Unmount()));
  card.bytes = disk->Snapshot();
  return card;
}

// As the storage manager prepares a disk it found a volume on.
Result<VolumeLocation> LocateAndGrow(const std::shared_ptr<BlockDevice>& disk, std::vector<std::string>* lines = nullptr) {
  Result<VolumeLocation> located = LocateVolume(*disk);
  if (!located) return located;
  return GrowVolumeToDisk(disk, *located, [lines](std::string_view line) {
    if (lines) lines->emplace_back(line);
  });
}

// The clusters a FAT of this many sectors holds entries for, below its type's limit: what a
// volume can grow to when nothing moves.
std::uint32_t FatCapacity(const Data& bootSector, FatType type) {
  const std::uint32_t bytesPerSector = Le(bootSector, 11, 2);
  const std::uint32_t sectorsPerFat = type == FatType::Fat32 ? Le(bootSector, 36, 4) : Le(bootSector, 22, 2);
  const std::uint32_t entries = sectorsPerFat * bytesPerSector * 8 / static_cast<std::uint32_t>(type);
  const std::uint32_t limit = type == FatType::Fat12 ? 4084 : type == FatType::Fat16 ? 65524 : 0x0FFFFFF5;
  return std::min(entries - 2, limit);
}

Data BootSectorOf(const Card& card) {
  const auto at = card.bytes.begin() + static_cast<std::ptrdiff_t>(card.location.firstSector * kSector);
  return Data(at, at + kSector);
}

struct GrowCase {
  const char* what;
  std::function<std::shared_ptr<MemoryDisk>()> make;
  std::uint64_t grownSectors;
  FatType type;
  bool fatBound;  // the FAT runs out before the disk does
  std::uint8_t partitionType;  // once grown; 0 on a disk without a table
};

TEST(StorageGrowth, AGrownCardsVolumeTakesTheNewSectorsItsFatAddresses) {
  const std::vector<GrowCase> cases = {
      {"4 MiB card made 8 MiB: FAT12 grows to the largest FAT12 can be", [] { return FormattedCard(4 * kMiB); },
       8 * kMiB, FatType::Fat12, true, kPartitionFat12},
      {"64 MiB card made 80 MiB: FAT16 grows as far as its FAT addresses", [] { return FormattedCard(64 * kMiB); },
       80 * kMiB, FatType::Fat16, true, kPartitionFat16},
      {"FAT16 with room in its FAT, 16 MiB made 40 MiB: to the disk's end, its size in the 32-bit field",
       [] { return DiskWithFatRoom(16 * kMiB, kSmallDiskStart, FatType::Fat16, 2048, 128 * kMiB); }, 40 * kMiB,
       FatType::Fat16, false, kPartitionFat16},
      {"FAT12 with room in its FAT, 4 MiB made 6 MiB", [] {
         return DiskWithFatRoom(4 * kMiB, kSmallDiskStart, FatType::Fat12, 2048, 8 * kMiB);
       }, 6 * kMiB, FatType::Fat12, false, kPartitionFat12},
      {"FAT32 with room in its FAT, 40 MiB made 48 MiB",
       [] { return DiskWithFatRoom(40 * kMiB, kSmallDiskStart, FatType::Fat32, 512, 80 * kMiB); }, 48 * kMiB,
       FatType::Fat32, false, kPartitionFat32},
      {"a disk without a partition table, FAT16 with room, 16 MiB made 24 MiB",
       [] { return DiskWithFatRoom(16 * kMiB, 0, FatType::Fat16, 2048, 64 * kMiB); }, 24 * kMiB, FatType::Fat16,
       false, 0},
  };
  for (const GrowCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const Card card = FillCard(c.make());
    ASSERT_FALSE(card.files.empty());
    {
      const ToolResult before = scratch.Check(Save(scratch, card.bytes, card.location).partition);
      ASSERT_EQ(before.exitCode, 0) << before.output;
    }

    auto disk = std::make_shared<MemoryDisk>(Resized(card.bytes, c.grownSectors), kSector);
    std::vector<std::string> lines;
    auto grown = LocateAndGrow(disk, &lines);
    ASSERT_TRUE(IsOk(grown));
    EXPECT_EQ(grown->layout, card.location.layout);
    EXPECT_EQ(grown->firstSector, card.location.firstSector);
    EXPECT_EQ(grown->sectorCount, c.grownSectors - card.location.firstSector);
    EXPECT_EQ(grown->partitionType, c.partitionType);
    EXPECT_EQ(lines.size(), 1u);
    // The table says what the growth said.
    auto found = LocateVolume(*disk);
    ASSERT_TRUE(IsOk(found));
    EXPECT_EQ(found->sectorCount, grown->sectorCount);
    EXPECT_EQ(found->partitionType, grown->partitionType);

    const Data boot = BootSectorOf(card);
    const std::uint32_t firstData = Le(boot, 14, 2) +
                                    Le(boot, 16, 1) * (c.type == FatType::Fat32 ? Le(boot, 36, 4) : Le(boot, 22, 2)) +
                                    Le(boot, 17, 2) * 32 / kSector;
    const std::uint32_t fitting = static_cast<std::uint32_t>((grown->sectorCount - firstData) / Le(boot, 13, 1));
    const std::uint32_t expected = c.fatBound ? FatCapacity(boot, c.type) : fitting;
    EXPECT_GT(expected, card.clusters);
    EXPECT_EQ(c.fatBound, FatCapacity(boot, c.type) < fitting);

    // The boot sector's size: the disk's, or the end of the last cluster the FAT addresses, in
    // the 16-bit field while it fits there and the volume kept it there.
    const std::uint32_t total = c.fatBound ? firstData + expected * Le(boot, 13, 1)
                                           : static_cast<std::uint32_t>(grown->sectorCount);
    const Data newBoot = BootSectorOf({disk->Snapshot(), *grown, {}, 0, 0, 0});
    const bool field16 = Le(boot, 19, 2) != 0 && total <= 0xFFFF;
    EXPECT_EQ(Le(newBoot, 19, 2), field16 ? total : 0u);
    EXPECT_EQ(Le(newBoot, 32, 4), field16 ? Le(boot, 32, 4) : total);

    Files files = card.files;
    {
      auto volume = MountAt(disk, *grown);
      ASSERT_TRUE(volume);
      EXPECT_EQ(volume->geometry().type, c.type);
      EXPECT_EQ(volume->geometry().clusterCount, expected);
      EXPECT_EQ(volume->geometry().totalSectors, total);
      auto stats = volume->Stats();
      ASSERT_TRUE(IsOk(stats));
      EXPECT_EQ(stats->freeClusters, card.freeClusters + (expected - card.clusters));
      ExpectFiles(*volume, card.files);
      // Every free cluster, the new ones among them, takes data.
      std::mt19937 random(11);
      files[u"Filler.bin"] = RandomBytes(random, static_cast<std::size_t>(stats->freeClusters) * stats->bytesPerCluster);
      EXPECT_TRUE(IsOk(WriteWhole(*volume, u"Filler.bin", files[u"Filler.bin"])));
      EXPECT_EQ(volume->Stats()->freeClusters, 0u);
      EXPECT_TRUE(IsOk(volume->Unmount()));
    }
    const Data after = disk->Snapshot();
    ExpectCleanWithFiles(scratch, after, *grown, files, expected);

    // Grown once, it is left as it is.
    auto again = LocateAndGrow(disk);
    ASSERT_TRUE(IsOk(again));
    EXPECT_EQ(again->sectorCount, grown->sectorCount);
    EXPECT_TRUE(disk->Snapshot() == after);
  }
}

// mdir's free space, read from the FAT by another implementation, counts the new clusters.
TEST(StorageGrowth, MtoolsSeesTheNewFreeSpace) {
  Scratch scratch;
  const Card card = FillCard(DiskWithFatRoom(16 * kMiB, kSmallDiskStart, FatType::Fat16, 2048, 128 * kMiB));
  auto disk = std::make_shared<MemoryDisk>(Resized(card.bytes, 48 * kMiB), kSector);
  auto grown = LocateAndGrow(disk);
  ASSERT_TRUE(IsOk(grown));
  const SavedImage before = Save(scratch, card.bytes, card.location);
  const std::uint64_t freeBefore = MdirFreeBytes(scratch.MtoolsList(before.disk, "").output);
  EXPECT_EQ(freeBefore, static_cast<std::uint64_t>(card.freeClusters) * card.clusterBytes);
  const SavedImage after = Save(scratch, disk->Snapshot(), *grown);
  const ToolResult listed = scratch.MtoolsList(after.disk, "");
  const std::uint64_t addedSectors = 32 * kMiB;
  EXPECT_EQ(MdirFreeBytes(listed.output), freeBefore + addedSectors / 4 * card.clusterBytes) << listed.output;
}

// A crash after any sector of the growth: the disk holds a volume that mounts and checks clean
// at its old size or its new one, with every file, and the next mount finishes the growth.
TEST(StorageGrowth, ACrashAtAnyWriteLeavesAVolumeThatMountsAndChecksClean) {
  struct CrashCase {
    const char* what;
    std::function<std::shared_ptr<MemoryDisk>()> make;
    std::uint64_t grownSectors;
  };
  const std::vector<CrashCase> cases = {
      {"FAT32 with FSInfo and a backup boot sector, 512 clusters more",
       [] { return DiskWithFatRoom(40 * kMiB, kSmallDiskStart, FatType::Fat32, 512, 80 * kMiB); }, 40 * kMiB + 512},
      {"FAT12, bound by its FAT", [] { return FormattedCard(4 * kMiB); }, 8 * kMiB},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const Card card = FillCard(c.make());
    const Data resized = Resized(card.bytes, c.grownSectors);
    std::uint32_t grownClusters = 0;
    {
      auto whole = std::make_shared<MemoryDisk>(resized, kSector);
      auto grown = LocateAndGrow(whole);
      ASSERT_TRUE(IsOk(grown));
      grownClusters = MountAt(whole, *grown)->geometry().clusterCount;
      ASSERT_GT(grownClusters, card.clusters);
    }
    bool finished = false;
    int crashes = 0;
    for (std::uint64_t budget = 0; !finished && budget < 200; ++budget) {
      SCOPED_TRACE("crash after " + std::to_string(budget) + " sectors");
      auto memory = std::make_shared<MemoryDisk>(resized, kSector);
      auto failing = std::make_shared<FaultInjectingDevice>(memory);
      failing->FailWritesAfter(budget);
      finished = LocateAndGrow(failing).ok();
      if (finished) break;
      ++crashes;
      const Data crashed = memory->Snapshot();

      auto located = LocateVolume(*memory);
      ASSERT_TRUE(IsOk(located));
      ASSERT_EQ(located->layout, DiskLayout::Partitioned);
      std::uint32_t clusters = 0;
      {
        auto copy = std::make_shared<MemoryDisk>(crashed, kSector);
        auto volume = MountAt(copy, *located);
        ASSERT_TRUE(volume);
        clusters = volume->geometry().clusterCount;
        EXPECT_TRUE(clusters == card.clusters || clusters == grownClusters) << clusters;
        ExpectFiles(*volume, card.files);
      }
      ExpectCleanWithFiles(scratch, crashed, *located, {}, clusters);

      // The next mount finishes what the crash cut short.
      auto regrown = LocateAndGrow(memory);
      ASSERT_TRUE(IsOk(regrown));
      auto volume = MountAt(memory, *regrown);
      ASSERT_TRUE(volume);
      EXPECT_EQ(volume->geometry().clusterCount, grownClusters);
      ExpectFiles(*volume, card.files);
      EXPECT_TRUE(IsOk(volume->Unmount()));
      ExpectCleanWithFiles(scratch, memory->Snapshot(), *regrown, {}, grownClusters);
    }
    EXPECT_TRUE(finished);
    // FAT sectors, FSInfo, the table, the boot sector(s): several places a crash can fall.
    EXPECT_GE(crashes, 4);
  }
}

// A card made smaller than its partition is refused before anything is written, and made
// large enough again it mounts with every file.
TEST(StorageGrowth, ADiskSmallerThanItsPartitionIsRefusedAndWholeOnceLargeAgain) {
  // A card whose FAT had no room left when it was made larger once more: its partition reaches
  // past the volume, so the volume alone would fit the smaller disk.
  Card partitionOnly = FillCard(FormattedCard(4 * kMiB));
  {
    auto first = std::make_shared<MemoryDisk>(Resized(partitionOnly.bytes, 8 * kMiB), kSector);
    ASSERT_TRUE(IsOk(LocateAndGrow(first)));
    partitionOnly.bytes = first->Snapshot();
    auto located = LocateVolume(*first);
    ASSERT_TRUE(IsOk(located));
    auto second = std::make_shared<MemoryDisk>(Resized(partitionOnly.bytes, 12 * kMiB), kSector);
    auto grown = LocateAndGrow(second);
    ASSERT_TRUE(IsOk(grown));
    ASSERT_EQ(grown->sectorCount, 12 * kMiB - kSmallDiskStart);
    partitionOnly.bytes = second->Snapshot();
    partitionOnly.location = *grown;
    auto volume = MountAt(second, *grown);
    ASSERT_TRUE(volume);
    ASSERT_LT(volume->geometry().totalSectors, 8 * kMiB - kSmallDiskStart);
  }
  const Card card = FillCard(FormattedCard(8 * kMiB));
  struct ShrinkCase {
    const char* what;
    const Card* card;
    std::uint64_t shrunkSectors;
  };
  for (const ShrinkCase& c : {ShrinkCase{"one sector short", &card, 8 * kMiB - 1},
                              ShrinkCase{"to half", &card, 4 * kMiB},
                              ShrinkCase{"to less than a partition start", &card, 32},
                              ShrinkCase{"partition past the end, volume within it", &partitionOnly, 8 * kMiB}}) {
    SCOPED_TRACE(c.what);
    const Data shrunk(c.card->bytes.begin(), c.card->bytes.begin() + static_cast<std::ptrdiff_t>(c.shrunkSectors * kSector));
    auto memory = std::make_shared<MemoryDisk>(shrunk, kSector);
    auto counting = std::make_shared<FaultInjectingDevice>(memory);
    auto located = LocateVolume(*counting);
    ASSERT_TRUE(IsOk(located));
    EXPECT_EQ(located->layout, DiskLayout::Unreadable);
    auto grown = GrowVolumeToDisk(counting, *located);
    ASSERT_TRUE(IsOk(grown));
    EXPECT_EQ(grown->layout, DiskLayout::Unreadable);
    EXPECT_EQ(counting->sectorsWritten(), 0u);
    EXPECT_TRUE(memory->Snapshot() == shrunk);

    // Its old size back, nothing was lost.
    auto restored = std::make_shared<MemoryDisk>(c.card->bytes, kSector);
    auto again = LocateAndGrow(restored);
    ASSERT_TRUE(IsOk(again));
    EXPECT_EQ(again->layout, DiskLayout::Partitioned);
    EXPECT_EQ(again->sectorCount, c.card->location.sectorCount);
    EXPECT_TRUE(restored->Snapshot() == c.card->bytes);
    auto volume = MountAt(restored, *again);
    ASSERT_TRUE(volume);
    ExpectFiles(*volume, c.card->files);
  }
}

// A disk without a table whose volume no longer fits is refused by the mount, unwritten.
TEST(StorageGrowth, AShrunkDiskWithoutATableIsNeitherGrownNorMounted) {
  const Card card = FillCard(DiskWithFatRoom(16 * kMiB, 0, FatType::Fat16, 2048, 32 * kMiB));
  ASSERT_EQ(card.location.layout, DiskLayout::Superfloppy);
  const Data shrunk(card.bytes.begin(), card.bytes.begin() + static_cast<std::ptrdiff_t>(12 * kMiB * kSector));
  auto memory = std::make_shared<MemoryDisk>(shrunk, kSector);
  auto counting = std::make_shared<FaultInjectingDevice>(memory);
  auto grown = LocateAndGrow(counting);
  ASSERT_TRUE(IsOk(grown));
  EXPECT_EQ(grown->sectorCount, 12 * kMiB);
  EXPECT_EQ(ErrorOf(FatVolume::Mount(counting)), StorageError::Corrupt);
  EXPECT_EQ(counting->sectorsWritten(), 0u);
  EXPECT_TRUE(memory->Snapshot() == shrunk);
}

// A volume its last mount left dirty is checked at its old size before it grows.
TEST(StorageGrowth, AVolumeLeftMountedGrowsOnlyOnceAMountHasCheckedIt) {
  auto original = FormattedCard(4 * kMiB);
  auto located = LocateVolume(*original);
  ASSERT_TRUE(IsOk(located));
  auto volume = MountAt(original, *located);
  ASSERT_TRUE(volume);
  const Files files = WriteFiles(*volume);
  ASSERT_TRUE(IsOk(volume->Flush()));
  const std::uint32_t clusters = volume->geometry().clusterCount;
  const Data leftMounted = Resized(original->Snapshot(), 8 * kMiB);
  ASSERT_TRUE(ImageMarkedDirty(Data(leftMounted.begin() + kSmallDiskStart * kSector, leftMounted.end())));

  auto disk = std::make_shared<MemoryDisk>(leftMounted, kSector);
  std::vector<std::string> lines;
  auto first = LocateAndGrow(disk, &lines);
  ASSERT_TRUE(IsOk(first));
  EXPECT_EQ(first->sectorCount, located->sectorCount);
  EXPECT_TRUE(disk->Snapshot() == leftMounted);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not cleanly unmounted"), std::string::npos) << lines[0];
  {
    auto checked = MountAt(disk, *first);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->wasLeftMounted());
    EXPECT_EQ(checked->geometry().clusterCount, clusters);
    EXPECT_TRUE(IsOk(checked->Unmount()));
  }
  auto second = LocateAndGrow(disk);
  ASSERT_TRUE(IsOk(second));
  EXPECT_EQ(second->sectorCount, 8 * kMiB - kSmallDiskStart);
  auto grown = MountAt(disk, *second);
  ASSERT_TRUE(grown);
  EXPECT_GT(grown->geometry().clusterCount, clusters);
  ExpectFiles(*grown, files);
}

std::array<std::uint8_t, 16> EntryOf(const Data& mbr, std::size_t index) {
  std::array<std::uint8_t, 16> entry{};
  for (std::size_t i = 0; i < entry.size(); ++i) entry[i] = std::to_integer<std::uint8_t>(mbr[446 + index * 16 + i]);
  return entry;
}

// The CHS address BIOSes translate an LBA to: 255 heads, 63 sectors a track, 1023 cylinders at most.
std::array<std::uint8_t, 3> Chs(std::uint64_t lba) {
  std::uint64_t cylinder = lba / (255 * 63);
  std::uint64_t head = lba / 63 % 255;
  std::uint64_t sector = lba % 63 + 1;
  if (cylinder > 1023) {
    cylinder = 1023;
    head = 254;
    sector = 63;
  }
  return {static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0)),
          static_cast<std::uint8_t>(cylinder & 0xFF)};
}

// The lengthened entry reads as the partitioner writes one: its last CHS address, and its type
// as the size now asks, unless someone chose another type.
TEST(StorageGrowth, TheLengthenedPartitionEntryIsWrittenAsThePartitionerWritesIt) {
  {
    auto disk = std::make_shared<MemoryDisk>(Resized(FillCard(FormattedCard(4 * kMiB)).bytes, 8 * kMiB), kSector);
    ASSERT_TRUE(IsOk(LocateAndGrow(disk)));
    MemoryDisk fresh(8 * kMiB);
    ASSERT_TRUE(IsOk(PartitionWholeDisk(fresh)));
    EXPECT_EQ(EntryOf(disk->Snapshot(), 0), EntryOf(fresh.Snapshot(), 0));
  }
  struct TypeCase {
    const char* what;
    std::uint8_t typeBefore;
    std::uint8_t typeAfter;
  };
  for (const TypeCase& c : {TypeCase{"FAT16 under 32 MiB becomes FAT16", kPartitionFat16Small, kPartitionFat16},
                            TypeCase{"a type chosen on purpose stays", kPartitionFat16Lba, kPartitionFat16Lba}}) {
    SCOPED_TRACE(c.what);
    auto small = DiskWithFatRoom(16 * kMiB, kSmallDiskStart, FatType::Fat16, 2048, 128 * kMiB);
    Data bytes = small->Snapshot();
    bytes[446 + 4] = static_cast<std::byte>(c.typeBefore);
    auto disk = std::make_shared<MemoryDisk>(Resized(bytes, 40 * kMiB), kSector);
    ASSERT_TRUE(IsOk(LocateAndGrow(disk)));
    const auto entry = EntryOf(disk->Snapshot(), 0);
    EXPECT_EQ(entry[4], c.typeAfter);
    const auto last = Chs(40 * kMiB - 1);
    EXPECT_EQ((std::array<std::uint8_t, 3>{entry[5], entry[6], entry[7]}), last);
    EXPECT_EQ(Le(disk->Snapshot(), 446 + 12, 4), 40 * kMiB - kSmallDiskStart);
  }
}

// A partition followed by another grows only up to where the other starts.
TEST(StorageGrowth, APartitionGrowsNoFurtherThanTheNextOne) {
  auto small = DiskWithFatRoom(16 * kMiB, kSmallDiskStart, FatType::Fat16, 2048, 128 * kMiB);
  Data bytes = Resized(small->Snapshot(), 64 * kMiB);
  const std::uint32_t next = 40 * kMiB;
  bytes[446 + 16 + 4] = std::byte{0x83};
  PutLe(bytes, 446 + 16 + 8, 4, next);
  PutLe(bytes, 446 + 16 + 12, 4, 8 * kMiB);
  auto disk = std::make_shared<MemoryDisk>(bytes, kSector);
  auto grown = LocateAndGrow(disk);
  ASSERT_TRUE(IsOk(grown));
  EXPECT_EQ(grown->sectorCount, next - kSmallDiskStart);
  const Data after = disk->Snapshot();
  EXPECT_EQ(EntryOf(after, 1), EntryOf(bytes, 1));
  // The other partition's sectors are as they were.
  EXPECT_TRUE(std::equal(after.begin() + next * kSector, after.end(), bytes.begin() + next * kSector));
  auto volume = MountAt(disk, *grown);
  ASSERT_TRUE(volume);
  EXPECT_LE(static_cast<std::uint64_t>(volume->geometry().totalSectors), next - kSmallDiskStart);
  EXPECT_GT(volume->geometry().totalSectors, 16 * kMiB);
}

}  // namespace
}  // namespace storage_test
