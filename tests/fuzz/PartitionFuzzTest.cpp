// Finding a disk's volume on damaged disks: partition tables, boot sectors and formatted
// partitions made by our own partitioner and formatter, never-written disks, then damaged, on
// disks of many sizes, including sizes where a partition's end passes 2^32 sectors.
// LocateVolume must answer, never write, and give only a location that lies on the disk and
// that the disk itself describes; only a disk whose head is one pattern may be called blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/MemoryDisk.h"

namespace {

using namespace platform::storage;
using fuzz_test::Bytes;

using Pattern = std::array<std::byte, 8>;

// A disk of any size that keeps only the sectors written to it and shows one 8-byte pattern
// elsewhere (zeros, or what a never-mounted card deciphers to), so sizes of terabytes cost
// nothing. It counts writes once it is sealed.
class SparseDisk final : public BlockDevice {
 public:
  SparseDisk(std::uint64_t sectors, std::uint32_t sectorSize, Pattern fill = {})
      : sectors_(sectors), sectorSize_(sectorSize), fill_(fill), filled_(Repeated(fill, sectorSize)) {}
  std::uint32_t sectorSize() const override { return sectorSize_; }
  std::uint64_t sectorCount() const override { return sectors_; }
  Status Flush() override { return {}; }
  void Put(std::uint64_t lba, Bytes sector) { stored_[lba] = std::move(sector); }
  const std::map<std::uint64_t, Bytes>& stored() const { return stored_; }
  const Pattern& fill() const { return fill_; }
  void Seal() { sealed_ = true; }
  int writesAfterSeal() const { return writes_; }

 protected:
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override {
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto found = stored_.find(lba + i);
      const auto to = buffer.subspan(static_cast<std::size_t>(i) * sectorSize_, sectorSize_);
      const Bytes& from = found != stored_.end() ? found->second : filled_;
      std::copy(from.begin(), from.end(), to.begin());
    }
    return {};
  }
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override {
    if (sealed_) {
      ++writes_;
      return {};
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto from = data.subspan(static_cast<std::size_t>(i) * sectorSize_, sectorSize_);
      stored_[lba + i].assign(from.begin(), from.end());
    }
    return {};
  }

 private:
  static Bytes Repeated(const Pattern& pattern, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at) bytes[at] = pattern[at % pattern.size()];
    return bytes;
  }

  const std::uint64_t sectors_;
  const std::uint32_t sectorSize_;
  const Pattern fill_;
  const Bytes filled_;  // a sector of the pattern
  std::map<std::uint64_t, Bytes> stored_;
  bool sealed_ = false;
  int writes_ = 0;
};

// A disk's sectors as made, before damage: what differs from its fill pattern.
struct Seed {
  const char* what;
  DiskLayout layout;
  std::uint64_t diskSectors;
  std::uint32_t sectorSize;
  Pattern fill;
  std::map<std::uint64_t, Bytes> sectors;
};

Bytes ReadSector(BlockDevice& disk, std::uint64_t lba) {
  Bytes sector(disk.sectorSize());
  EXPECT_TRUE(disk.Read(lba, 1, sector).ok());
  return sector;
}

// Sector 0 and the partition's boot sector of a disk partitioned and formatted as a store is.
Seed Partitioned(const char* what, std::uint64_t sectors, std::uint32_t sectorSize) {
  auto disk = std::make_shared<SparseDisk>(sectors, sectorSize);
  const Result<VolumeLocation> made = PartitionWholeDisk(*disk);
  EXPECT_TRUE(made.ok()) << what;
  if (!made) return {what, DiskLayout::Partitioned, sectors, sectorSize, {}, {}};
  auto view = PartitionView::Create(disk, made->firstSector, made->sectorCount);
  EXPECT_TRUE(view.ok()) << what;
  fat::FormatOptions options;
  options.hiddenSectors = static_cast<std::uint32_t>(made->firstSector);
  EXPECT_TRUE(fat::FormatVolume(**view, options).ok()) << what;
  return {what, DiskLayout::Partitioned, sectors, sectorSize, {},
          {{0, ReadSector(*disk, 0)}, {made->firstSector, ReadSector(*disk, made->firstSector)}}};
}

Seed Superfloppy(const char* what, std::uint64_t sectors, fat::FatType type) {
  SparseDisk disk(sectors, 512);
  fat::FormatOptions options;
  options.type = type;
  options.bytesPerCluster = 512;
  EXPECT_TRUE(fat::FormatVolume(disk, options).ok()) << what;
  return {what, DiskLayout::Superfloppy, sectors, 512, {}, {{0, ReadSector(disk, 0)}}};
}

// A table of four entries (status, type, first sector, count) with its signature.
Seed Table(const char* what, DiskLayout layout, const std::array<std::array<std::uint32_t, 4>, 4>& entries,
           std::uint64_t sectors) {
  Bytes sector(512);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 446 + i * 16;
    sector[at] = static_cast<std::byte>(entries[i][0]);
    sector[at + 4] = static_cast<std::byte>(entries[i][1]);
    for (std::size_t b = 0; b < 4; ++b) {
      sector[at + 8 + b] = static_cast<std::byte>(entries[i][2] >> (8 * b));
      sector[at + 12 + b] = static_cast<std::byte>(entries[i][3] >> (8 * b));
    }
  }
  sector[510] = std::byte{0x55};
  sector[511] = std::byte{0xAA};
  return {what, layout, sectors, 512, {}, {{0, std::move(sector)}}};
}

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  seeds.push_back(Partitioned("small partitioned disk", 4096, 512));
  seeds.push_back(Partitioned("FAT16 partitioned disk", 81920, 512));
  seeds.push_back(Partitioned("partition at 1 MiB", 140000, 512));
  seeds.push_back(Partitioned("4 KiB sector disk", 2048, 4096));
  seeds.push_back(Superfloppy("FAT12 superfloppy", 4096, fat::FatType::Fat12));
  seeds.push_back(Superfloppy("FAT16 superfloppy", 16384, fat::FatType::Fat16));
  seeds.push_back(Superfloppy("FAT32 superfloppy", 70000, fat::FatType::Fat32));
  seeds.push_back(Table("four entries, FAT second", DiskLayout::Partitioned,
                        {{{0x80, 0x83, 64, 1000}, {0, 0x06, 2048, 4096}, {0, 0x0C, 6144, 100}, {0, 0x05, 7000, 50}}},
                        8192));
  seeds.push_back(Table("foreign only", DiskLayout::Foreign, {{{0, 0x83, 2048, 4096}, {}, {}, {}}}, 8192));
  seeds.push_back(Table("a partition ending at 2^32 sectors", DiskLayout::Partitioned,
                        {{{0, 0x0C, 0xFFFFF000u, 0x1000}, {}, {}, {}}}, 0x100000000ull));
  seeds.push_back({"never written", DiskLayout::Blank, 4096, 512, {}, {}});
  const Pattern card = {std::byte{0x9C}, std::byte{0x01}, std::byte{0x7F}, std::byte{0x33},
                        std::byte{0xE0}, std::byte{0x42}, std::byte{0x00}, std::byte{0xA5}};
  seeds.push_back({"never-mounted card", DiskLayout::Blank, 20000, 512, card, {}});
  return seeds;
}

struct Entry {
  std::uint8_t status;
  std::uint8_t type;
  std::uint64_t first;
  std::uint64_t count;
  bool empty() const { return type == 0 || count == 0; }
};

std::uint32_t Word(const Bytes& sector, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < 4; ++b) value |= std::to_integer<std::uint32_t>(sector[at + b]) << (8 * b);
  return value;
}

std::array<Entry, 4> EntriesOf(const Bytes& sector) {
  std::array<Entry, 4> entries{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = 446 + i * 16;
    entries[i] = {std::to_integer<std::uint8_t>(sector[at]), std::to_integer<std::uint8_t>(sector[at + 4]),
                  Word(sector, at + 8), Word(sector, at + 12)};
  }
  return entries;
}

bool IsFatType(std::uint8_t type) {
  return type == kPartitionFat12 || type == kPartitionFat16Small || type == kPartitionFat16 ||
         type == kPartitionFat32 || type == kPartitionFat32Lba || type == kPartitionFat16Lba;
}

// A partition table as Mbr.h describes one: signed, no bad status byte, every partition on the
// disk past the MBR, none overlapping another.
bool IsValidTable(const Bytes& sector, std::uint64_t diskSectors) {
  if (sector[510] != std::byte{0x55} || sector[511] != std::byte{0xAA}) return false;
  const std::array<Entry, 4> entries = EntriesOf(sector);
  for (const Entry& entry : entries) {
    if (entry.status != 0x00 && entry.status != 0x80) return false;
    if (entry.empty()) continue;
    if (entry.first == 0 || entry.first + entry.count > diskSectors) return false;
    for (const Entry& other : entries) {
      if (&other == &entry || other.empty()) continue;
      if (entry.first < other.first + other.count && other.first < entry.first + entry.count) return false;
    }
  }
  return true;
}

// True when the disk's first 1 MiB + 64 KiB (or all of a smaller disk) is one 8-byte pattern.
bool HeadIsOnePattern(BlockDevice& disk) {
  const std::uint64_t head = std::min<std::uint64_t>(disk.sectorCount(), (1024 * 1024 + 64 * 1024) / disk.sectorSize());
  Bytes bytes(head * disk.sectorSize());
  EXPECT_TRUE(disk.Read(0, static_cast<std::uint32_t>(head), bytes).ok());
  for (std::size_t at = 8; at < bytes.size(); at += 8) {
    if (!std::equal(bytes.begin(), bytes.begin() + 8, bytes.begin() + static_cast<std::ptrdiff_t>(at))) return false;
  }
  return true;
}

// What a found location says about the disk, checked from the layouts written in Mbr.h rather
// than from the parser's own steps.
void CheckLocation(const VolumeLocation& found, BlockDevice& disk, int round) {
  SCOPED_TRACE("round " + std::to_string(round));
  const std::uint64_t diskSectors = disk.sectorCount();
  const Bytes sector = ReadSector(disk, 0);
  const bool bootSector = fat::ParseBootSector(sector).ok();
  const bool validTable = IsValidTable(sector, diskSectors);
  if (found.layout != DiskLayout::Superfloppy && found.layout != DiskLayout::Partitioned &&
      found.layout != DiskLayout::Recovered) {
    EXPECT_EQ(found.firstSector, 0u);
    EXPECT_EQ(found.sectorCount, 0u);
  }
  switch (found.layout) {
    case DiskLayout::Superfloppy:
      EXPECT_TRUE(bootSector);
      EXPECT_EQ(found.firstSector, 0u);
      EXPECT_EQ(found.sectorCount, diskSectors);
      return;
    case DiskLayout::Blank:
      EXPECT_FALSE(bootSector);
      EXPECT_TRUE(HeadIsOnePattern(disk)) << "a disk that holds data taken for a new one";
      return;
    case DiskLayout::Foreign:
      EXPECT_FALSE(bootSector);
      EXPECT_TRUE(validTable);
      for (const Entry& entry : EntriesOf(sector)) EXPECT_TRUE(entry.empty() || !IsFatType(entry.type));
      return;
    case DiskLayout::Unreadable:
      EXPECT_FALSE(bootSector);
      EXPECT_FALSE(validTable);
      EXPECT_FALSE(HeadIsOnePattern(disk));
      return;
    case DiskLayout::Recovered: {
      EXPECT_FALSE(bootSector);
      EXPECT_FALSE(validTable);
      const std::uint64_t start = found.firstSector * disk.sectorSize();
      EXPECT_TRUE(start == 63 * 512 || start == 32 * 1024 || start == 64 * 1024 || start == 1024 * 1024) << start;
      EXPECT_GE(found.sectorCount, 1u);
      EXPECT_LE(found.firstSector + found.sectorCount, diskSectors);
      if (found.firstSector < diskSectors) {
        EXPECT_TRUE(fat::ParseBootSector(ReadSector(disk, found.firstSector)).ok());
      }
      return;
    }
    case DiskLayout::Partitioned:
      break;
  }
  EXPECT_FALSE(bootSector);
  EXPECT_TRUE(validTable);
  EXPECT_TRUE(IsFatType(found.partitionType));
  EXPECT_GE(found.firstSector, 1u);
  EXPECT_GE(found.sectorCount, 1u);
  EXPECT_LE(found.firstSector + found.sectorCount, diskSectors);
  // It is the table's first FAT entry.
  for (const Entry& entry : EntriesOf(sector)) {
    if (entry.empty() || !IsFatType(entry.type)) continue;
    EXPECT_EQ(found.firstSector, entry.first);
    EXPECT_EQ(found.sectorCount, entry.count);
    EXPECT_EQ(found.partitionType, entry.type);
    break;
  }
}

// Disk sizes at the edges of what the first sector describes, or anywhere.
std::uint64_t DiskSize(fuzz_test::Mutator& mutator, const Bytes& sector, std::uint64_t home) {
  const std::array<Entry, 4> entries = EntriesOf(sector);
  const Entry& entry = entries[mutator.Below(4)];
  switch (mutator.Below(10)) {
    case 3: return entry.first + entry.count - 1 + mutator.Below(3);  // one short, exact, one over
    case 4: return mutator.Below(4);
    case 5: return 0xFFFFFFFFull + mutator.Below(3);
    case 6: return mutator.Below(1ull << 34);
    case 7: return mutator.Below(2 * home + 1);
    default: return home;
  }
}

// The usual places of a first partition, in sectors of this size.
std::vector<std::uint64_t> UsualStarts(std::uint32_t sectorSize) {
  std::vector<std::uint64_t> starts;
  for (std::uint64_t bytes : {63 * 512, 32 * 1024, 64 * 1024, 1024 * 1024}) {
    if (bytes % sectorSize == 0) starts.push_back(bytes / sectorSize);
  }
  return starts;
}

TEST(PartitionFuzz, DamagedDisksGiveOnlyLocationsTheyDescribe) {
  const std::vector<Seed> seeds = MakeSeeds();
  std::vector<Bytes> corpus;
  for (const Seed& seed : seeds) {
    for (const auto& [lba, sector] : seed.sectors) corpus.push_back(sector);
  }
  std::vector<std::size_t> fields = {510, 511, 11, 13, 14, 16, 17, 19, 22, 32, 36, 42, 44};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t offset : {0, 4, 8, 12}) fields.push_back(446 + i * 16 + offset);
  }
  fuzz_test::Mutator mutator(0x4D4252, {}, fields);
  fuzz_test::Watchdog watchdog(std::chrono::seconds(20));
  std::map<DiskLayout, int> layouts;
  constexpr int kRounds = 6000;
  for (int round = 0; round < kRounds; ++round) {
    watchdog.Pet("partition table", round);
    const Seed& seed = seeds[mutator.Below(seeds.size())];
    std::map<std::uint64_t, Bytes> sectors = seed.sectors;
    // Sector 0 damaged most of the time, a boot sector behind it sometimes, and sometimes a
    // boot sector moved to another usual start.
    if (mutator.Below(8) != 0) {
      Bytes first = sectors.count(0) != 0 ? sectors[0] : Bytes(seed.sectorSize);
      if (sectors.count(0) == 0) {
        for (std::size_t at = 0; at < first.size(); ++at) first[at] = seed.fill[at % 8];
      }
      first = round % 40 == 0 ? mutator.RandomBytes(seed.sectorSize) : mutator.Mutate(first, corpus, seed.sectorSize);
      first.resize(seed.sectorSize);
      sectors[0] = std::move(first);
    }
    for (auto& [lba, sector] : sectors) {
      if (lba != 0 && mutator.Below(4) == 0) {
        sector = mutator.Mutate(sector, corpus, seed.sectorSize);
        sector.resize(seed.sectorSize);
      }
    }
    if (sectors.size() > 1 && mutator.Below(6) == 0) {
      auto behind = std::prev(sectors.end());
      const std::vector<std::uint64_t> starts = UsualStarts(seed.sectorSize);
      Bytes moved = std::move(behind->second);
      sectors.erase(behind);
      sectors[starts[mutator.Below(starts.size())]] = std::move(moved);
    }
    const std::uint64_t diskSectors = DiskSize(mutator, sectors.count(0) != 0 ? sectors[0] : Bytes(512), seed.diskSectors);

    auto disk = std::make_shared<SparseDisk>(diskSectors, seed.sectorSize, seed.fill);
    for (auto& [lba, sector] : sectors) {
      if (lba < diskSectors) disk->Put(lba, sector);
    }
    disk->Seal();
    Result<VolumeLocation> found = StorageError::Io;
    // Some rounds on a memory disk holding the same bytes, where it is small enough.
    if (diskSectors >= 1 && diskSectors * seed.sectorSize <= 1024 * 1024 && round % 4 == 0) {
      auto memory = std::make_shared<MemoryDisk>(diskSectors, seed.sectorSize);
      Bytes all(diskSectors * seed.sectorSize);
      ASSERT_TRUE(disk->Read(0, static_cast<std::uint32_t>(diskSectors), all).ok());
      ASSERT_TRUE(memory->Write(0, static_cast<std::uint32_t>(diskSectors), all).ok());
      found = LocateVolume(*memory);
      EXPECT_EQ(memory->Snapshot(), all) << "round " << round << ": the disk changed";
    } else {
      found = LocateVolume(*disk);
      EXPECT_EQ(disk->writesAfterSeal(), 0) << "round " << round;
    }
    ASSERT_TRUE(found.ok()) << "round " << round << ": " << Describe(found.error());
    ++layouts[found->layout];
    if (diskSectors == 0) {
      EXPECT_EQ(found->layout, DiskLayout::Blank) << "round " << round;
      continue;
    }
    CheckLocation(*found, *disk, round);
    if (found->layout == DiskLayout::Partitioned || found->layout == DiskLayout::Recovered) {
      // The location is one the partition view accepts: wholly on the disk.
      EXPECT_TRUE(PartitionView::Create(disk, found->firstSector, found->sectorCount).ok()) << "round " << round;
    }
  }
  // The damage left every kind of disk often enough for the checks above to mean something.
  for (DiskLayout layout : {DiskLayout::Blank, DiskLayout::Partitioned, DiskLayout::Superfloppy, DiskLayout::Foreign,
                            DiskLayout::Recovered, DiskLayout::Unreadable}) {
    EXPECT_GT(layouts[layout], kRounds / 100) << "layout " << static_cast<int>(layout);
  }
}

// The seeds themselves, before damage: each is found as what it is.
TEST(PartitionFuzz, SeedsAreFoundAsMade) {
  for (const Seed& seed : MakeSeeds()) {
    SparseDisk disk(seed.diskSectors, seed.sectorSize, seed.fill);
    for (const auto& [lba, sector] : seed.sectors) disk.Put(lba, sector);
    disk.Seal();
    const Result<VolumeLocation> found = LocateVolume(disk);
    ASSERT_TRUE(found.ok()) << seed.what;
    EXPECT_EQ(found->layout, seed.layout) << seed.what;
    CheckLocation(*found, disk, -1);
    EXPECT_EQ(disk.writesAfterSeal(), 0) << seed.what;
  }
}

}  // namespace
