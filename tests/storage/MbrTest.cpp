// The partitioner and the search for a disk's volume: partitioned, superfloppy, blank, foreign,
// recovered behind a damaged table, unreadable.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage;
using fat::FatType;

// Counts are in 512-byte sectors: 2048 sectors make 1 MiB.
constexpr std::uint64_t kMiB = 2048;

// A first sector with the given partition entries (status, type, first, count) and signature.
std::vector<std::byte> MbrWith(const std::vector<std::array<std::uint32_t, 4>>& entries) {
  // Each entry is 16 bytes starting at 446, so entry 1 begins at 462. Status goes at +0, type at
  // +4, and the little-endian first sector and count at +8 and +12. The CHS fields stay zero.
  std::vector<std::byte> sector(512);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 446 + i * 16;
    sector[at] = static_cast<std::byte>(entries[i][0]);
    sector[at + 4] = static_cast<std::byte>(entries[i][1]);
    for (int b = 0; b < 4; ++b) {
      sector[at + 8 + b] = static_cast<std::byte>((entries[i][2] >> (8 * b)) & 0xFF);
      sector[at + 12 + b] = static_cast<std::byte>((entries[i][3] >> (8 * b)) & 0xFF);
    }
  }
  sector[510] = std::byte{0x55};
  sector[511] = std::byte{0xAA};
  return sector;
}

// The disk is 8 MiB unless given. A failed LocateVolume is recorded by EXPECT_TRUE and then
// reported as Blank, so the caller's layout check fails too.
DiskLayout LayoutOf(const std::vector<std::byte>& firstSector, std::uint64_t sectors = 8 * kMiB) {
  MemoryDisk disk(sectors);
  EXPECT_TRUE(IsOk(disk.Write(0, 1, firstSector)));
  auto located = LocateVolume(disk);
  EXPECT_TRUE(IsOk(located));
  return located ? located->layout : DiskLayout::Blank;
}

// The same FAT type maps to different types by size: FAT16 gives the small type at 20 MiB and the
// other at 32 MiB, and FAT32 switches to the LBA type between 4096 and 16384 MiB.
TEST(StorageMbr, PartitionTypesFollowFatTypeAndSize) {
  EXPECT_EQ(PartitionTypeFor(FatType::Fat12, 64, 4 * kMiB), kPartitionFat12);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat16, 64, 20 * kMiB), kPartitionFat16Small);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat16, 2048, 32 * kMiB), kPartitionFat16);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat32, 2048, 4096 * kMiB), kPartitionFat32);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat32, 2048, 16384 * kMiB), kPartitionFat32Lba);
}

// The partition start depends on the disk size: 64 sectors on the 4 and 20 MiB disks, 2048 on 64
// MiB. The partition always runs to the last sector.
TEST(StorageMbr, PartitionsAWholeDiskAlignedAndFindsItAgain) {
  struct Case {
    std::uint64_t sectors;
    std::uint64_t first;
    std::uint8_t type;
  };
  for (const Case& c : {Case{4 * kMiB, 64, kPartitionFat12}, Case{20 * kMiB, 64, kPartitionFat16Small},
                        Case{64 * kMiB, 2048, kPartitionFat16}}) {
    auto disk = std::make_shared<MemoryDisk>(c.sectors);
    // The future first partition sector is filled with 0xEE first. Mount must still say NotFat, so
    // that leftover data is not taken for a volume.
    ASSERT_TRUE(IsOk(disk->Write(c.first, 1, std::vector<std::byte>(512, std::byte{0xEE}))));
    auto made = PartitionWholeDisk(*disk);
    ASSERT_TRUE(IsOk(made));
    EXPECT_EQ(made->firstSector, c.first);
    EXPECT_EQ(made->sectorCount, c.sectors - c.first);
    EXPECT_EQ(made->partitionType, c.type);
    auto found = LocateVolume(*disk);
    ASSERT_TRUE(IsOk(found));
    EXPECT_EQ(found->layout, DiskLayout::Partitioned);
    EXPECT_EQ(found->firstSector, c.first);
    EXPECT_EQ(found->sectorCount, c.sectors - c.first);
    // The partition starts out unformatted, whatever was there before.
    auto view = PartitionView::Create(disk, found->firstSector, found->sectorCount);
    ASSERT_TRUE(IsOk(view));
    EXPECT_EQ(ErrorOf(fat::FatVolume::Mount(std::shared_ptr<BlockDevice>(std::move(*view)))), StorageError::NotFat);
  }
  // 32 sectors (16 KiB) leave no room for an aligned partition.
  MemoryDisk tiny(32);
  EXPECT_EQ(ErrorOf(PartitionWholeDisk(tiny)), StorageError::NoSpace);
}

TEST(StorageMbr, APartitionedAndFormattedImageServesUsAndMtools) {
  Scratch scratch;
  const auto image = scratch.Path("partitioned.img");
  const std::uint64_t first = 2048;
  {
    // 64 << 20 bytes is 64 MiB, which matches the 2048-sector start checked below.
    auto disk = CreateImage(image, 64ull << 20);
    auto made = PartitionWholeDisk(*disk);
    ASSERT_TRUE(IsOk(made));
    auto view = PartitionView::Create(disk, made->firstSector, made->sectorCount);
    ASSERT_TRUE(IsOk(view));
    std::shared_ptr<BlockDevice> partition(std::move(*view));
    fat::FormatOptions options;
    // The boot sector records the partition's offset on the disk as hidden sectors.
    options.hiddenSectors = static_cast<std::uint32_t>(made->firstSector);
    ASSERT_TRUE(IsOk(fat::FormatVolume(*partition, options)));
    auto volume = fat::FatVolume::Mount(partition);
    ASSERT_TRUE(IsOk(volume));
    ASSERT_TRUE(IsOk(WriteWhole(**volume, u"In The Partition.txt", Bytes("partitioned"))));
    ASSERT_TRUE(IsOk((*volume)->Flush()));
    auto found = LocateVolume(*disk);
    ASSERT_TRUE(IsOk(found));
    EXPECT_EQ(found->layout, DiskLayout::Partitioned);
    EXPECT_EQ(found->firstSector, first);
  }
  // mtools reads "file@@offset" as an image starting at that byte: 2048 * 512 = 1048576.
  const std::string offsetImage = image.string() + "@@" + std::to_string(first * 512);
  const ToolResult read = scratch.Run({"mcopy", "-n", "-i", offsetImage, "::In The Partition.txt", "-"});
  EXPECT_EQ(read.output, "partitioned") << read.errors;
  // fsck.fat takes no offset: it checks a copy of the partition.
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(first * 512));
  // Reads from the partition's start to the end of the image, so the copy holds the whole
  // partition.
  std::vector<char> partition((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(scratch.Path("partition.img"), std::ios::binary).write(partition.data(), static_cast<std::streamsize>(partition.size()));
  const ToolResult check = scratch.Check(scratch.Path("partition.img"));
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

// Both our whole-disk format and an unpartitioned mkfs.fat image must count as Superfloppy,
// spanning the whole disk from sector 0.
TEST(StorageMbr, AFatBootSectorInSectorZeroIsASuperfloppy) {
  MemoryDisk ours(8 * kMiB);
  ASSERT_TRUE(IsOk(fat::FormatVolume(ours)));
  auto located = LocateVolume(ours);
  ASSERT_TRUE(IsOk(located));
  EXPECT_EQ(located->layout, DiskLayout::Superfloppy);
  EXPECT_EQ(located->firstSector, 0u);
  EXPECT_EQ(located->sectorCount, 8 * kMiB);

  Scratch scratch;
  const auto image = scratch.MakePeerImage("peer.img", 16, 20480);
  auto peer = OpenImage(image);
  EXPECT_EQ(LocateVolume(*peer)->layout, DiskLayout::Superfloppy);
}

TEST(StorageMbr, TellsBlankForeignAndInvalidTablesApart) {
  // A zeroed sector 0 on an otherwise zeroed disk is Blank.
  EXPECT_EQ(LayoutOf(std::vector<std::byte>(512)), DiskLayout::Blank);
  std::mt19937 random(5);
  auto garbage = RandomBytes(random, 512);
  garbage[510] = std::byte{0x55};
  garbage[511] = std::byte{0xAA};
  // Written, but neither a table nor a volume: never taken for a new disk.
  EXPECT_EQ(LayoutOf(garbage), DiskLayout::Unreadable);
  // A valid signature with no entries, or only entries of a type it does not mount, is Foreign.
  // Adding a second entry of type 0x0C makes the same table Partitioned.
  EXPECT_EQ(LayoutOf(MbrWith({})), DiskLayout::Foreign);
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x07, 2048, 4096}})), DiskLayout::Foreign);
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x07, 2048, 4096}, {0x80, 0x0C, 8192, 4096}})), DiskLayout::Partitioned);
  // The disk has 16384 sectors, and 2048 + 16384 runs past its end.
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 2048, 8 * kMiB}})), DiskLayout::Unreadable);  // past the end
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 0, 4096}})), DiskLayout::Unreadable);         // over the MBR
  // The first entry covers sectors 2048 to 6143, and the second starts inside it at 4000.
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 2048, 4096}, {0x00, 0x01, 4000, 100}})), DiskLayout::Unreadable);  // overlap
  EXPECT_EQ(LayoutOf(MbrWith({{0x12, 0x06, 2048, 4096}})), DiskLayout::Unreadable);  // bad status byte
  // Without the 0xAA byte the sector is not a table, but its nonzero bytes still keep the disk
  // from being Blank.
  auto unsigned_ = MbrWith({{0x00, 0x06, 2048, 4096}});
  unsigned_[511] = std::byte{0};
  EXPECT_EQ(LayoutOf(unsigned_), DiskLayout::Unreadable);
  // A disk with no sectors is Blank, not an error.
  MemoryDisk empty(0);
  EXPECT_EQ(LocateVolume(empty)->layout, DiskLayout::Blank);
}

// A card never mounted deciphers its zero-filled data area to one 8-byte block repeated; only
// such a disk is blank. One byte written anywhere in the head makes it a disk that holds data.
TEST(StorageMbr, OnlyADiskWhoseHeadIsOnePatternIsBlank) {
  struct Case {
    const char* what;
    std::uint64_t sectors;
    std::uint64_t changedByte;  // where one byte differs from the pattern; ~0 for none
    DiskLayout layout;
  };
  const std::uint64_t kNone = ~std::uint64_t{0};
  // The head is the first 1 MiB + 64 KiB = 1114112 bytes (2176 sectors). A changed byte at its
  // last offset makes the disk Unreadable, and one byte further the disk is Blank again. A
  // 100-sector disk lies wholly inside the head.
  for (const Case& c : {Case{"pattern everywhere", 8 * kMiB, kNone, DiskLayout::Blank},
                        Case{"small disk, pattern everywhere", 100, kNone, DiskLayout::Blank},
                        Case{"a byte in sector 0", 8 * kMiB, 3, DiskLayout::Unreadable},
                        Case{"a byte where a volume would start", 8 * kMiB, 1024 * 1024 + 11, DiskLayout::Unreadable},
                        Case{"a byte in the last head sector", 8 * kMiB, 1024 * 1024 + 64 * 1024 - 1, DiskLayout::Unreadable},
                        Case{"a byte past the head", 8 * kMiB, 1024 * 1024 + 64 * 1024, DiskLayout::Blank}}) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk(c.sectors);
    const std::array<std::uint8_t, 8> block{0x9C, 0x01, 0x7F, 0x33, 0xE0, 0x42, 0x00, 0xA5};
    std::vector<std::byte> bytes(c.sectors * 512);
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::byte>(block[at % 8]);
    // XOR with 0x10 changes exactly one byte, whatever the block holds there.
    if (c.changedByte != kNone) bytes[c.changedByte] ^= std::byte{0x10};
    // The whole disk is written in one call, pattern included, so every sector is covered.
    ASSERT_TRUE(IsOk(disk.Write(0, static_cast<std::uint32_t>(c.sectors), bytes)));
    auto located = LocateVolume(disk);
    ASSERT_TRUE(IsOk(located));
    EXPECT_EQ(located->layout, c.layout);
  }
}

// A formatted, partitioned disk whose sector 0 is damaged: the volume behind it is found at its
// usual start and offered read-only; with its boot sector damaged too, nothing is found.
TEST(StorageMbr, FindsTheVolumeBehindADamagedTableAtAUsualStart) {
  // Two sizes, so the recovery is not tied to one partition start.
  for (const std::uint64_t sectors : {std::uint64_t{8 * kMiB}, std::uint64_t{80 * kMiB}}) {
    auto disk = std::make_shared<MemoryDisk>(sectors);
    auto made = PartitionAndFormat(disk);
    ASSERT_TRUE(IsOk(made));

    std::vector<std::byte> sector(512);
    ASSERT_TRUE(IsOk(disk->Read(0, 1, sector)));
    std::fill_n(sector.begin() + 446, 8, std::byte{0});  // the first entry's start of record
    // Zeroing byte 510 removes the signature, so sector 0 no longer reads as a table at all.
    sector[510] = std::byte{0};
    ASSERT_TRUE(IsOk(disk->Write(0, 1, sector)));
    auto located = LocateVolume(*disk);
    ASSERT_TRUE(IsOk(located));
    // Recovery must give back the partition's real start and stay within the disk.
    EXPECT_EQ(located->layout, DiskLayout::Recovered);
    EXPECT_EQ(located->firstSector, made->firstSector);
    EXPECT_LE(located->firstSector + located->sectorCount, sectors);

    ASSERT_TRUE(IsOk(disk->Read(made->firstSector, 1, sector)));
    // With the first 16 bytes of the boot sector zeroed, nothing is found at the start. The disk
    // is still Unreadable, not Blank, since it holds data.
    std::fill_n(sector.begin(), 16, std::byte{0});
    ASSERT_TRUE(IsOk(disk->Write(made->firstSector, 1, sector)));
    EXPECT_EQ(LocateVolume(*disk)->layout, DiskLayout::Unreadable);
  }
}

// A disk cut below its partition (a card resized below its file system) is never mounted and
// never taken for a blank one.
TEST(StorageMbr, ADiskSmallerThanItsPartitionIsUnreadable) {
  // The table on the 16 MiB disk describes a partition that runs far past 4 MiB. Only the first 4
  // MiB are copied to the smaller disk, so the partition entry points beyond its end.
  auto disk = std::make_shared<MemoryDisk>(16 * kMiB);
  auto made = PartitionAndFormat(disk);
  ASSERT_TRUE(IsOk(made));
  std::vector<std::byte> head(4 * kMiB * 512);
  ASSERT_TRUE(IsOk(disk->Read(0, static_cast<std::uint32_t>(4 * kMiB), head)));
  MemoryDisk cut(4 * kMiB);
  ASSERT_TRUE(IsOk(cut.Write(0, static_cast<std::uint32_t>(4 * kMiB), head)));
  auto located = LocateVolume(cut);
  ASSERT_TRUE(IsOk(located));
  EXPECT_EQ(located->layout, DiskLayout::Unreadable);
}

}  // namespace
}  // namespace storage_test
