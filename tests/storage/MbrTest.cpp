// The partitioner and the search for a disk's volume: partitioned, superfloppy, blank, foreign.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/storage/device/MemoryDisk.h"
#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"

namespace storage_test {
namespace {

using namespace platform::storage;
using fat::FatType;

constexpr std::uint64_t kMiB = 2048;

// A first sector with the given partition entries (status, type, first, count) and signature.
std::vector<std::byte> MbrWith(const std::vector<std::array<std::uint32_t, 4>>& entries) {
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

DiskLayout LayoutOf(const std::vector<std::byte>& firstSector, std::uint64_t sectors = 8 * kMiB) {
  MemoryDisk disk(sectors);
  EXPECT_TRUE(IsOk(disk.Write(0, 1, firstSector)));
  auto located = LocateVolume(disk);
  EXPECT_TRUE(IsOk(located));
  return located ? located->layout : DiskLayout::Blank;
}

TEST(StorageMbr, PartitionTypesFollowFatTypeAndSize) {
  EXPECT_EQ(PartitionTypeFor(FatType::Fat12, 64, 4 * kMiB), kPartitionFat12);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat16, 64, 20 * kMiB), kPartitionFat16Small);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat16, 2048, 32 * kMiB), kPartitionFat16);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat32, 2048, 4096 * kMiB), kPartitionFat32);
  EXPECT_EQ(PartitionTypeFor(FatType::Fat32, 2048, 16384 * kMiB), kPartitionFat32Lba);
}

TEST(StorageMbr, PartitionsAWholeDiskAlignedAndFindsItAgain) {
  struct Case {
    std::uint64_t sectors;
    std::uint64_t first;
    std::uint8_t type;
  };
  for (const Case& c : {Case{4 * kMiB, 64, kPartitionFat12}, Case{20 * kMiB, 64, kPartitionFat16Small},
                        Case{64 * kMiB, 2048, kPartitionFat16}}) {
    auto disk = std::make_shared<MemoryDisk>(c.sectors);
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
  MemoryDisk tiny(32);
  EXPECT_EQ(ErrorOf(PartitionWholeDisk(tiny)), StorageError::NoSpace);
}

TEST(StorageMbr, APartitionedAndFormattedImageServesUsAndMtools) {
  Scratch scratch;
  const auto image = scratch.Path("partitioned.img");
  const std::uint64_t first = 2048;
  {
    auto disk = CreateImage(image, 64ull << 20);
    auto made = PartitionWholeDisk(*disk);
    ASSERT_TRUE(IsOk(made));
    auto view = PartitionView::Create(disk, made->firstSector, made->sectorCount);
    ASSERT_TRUE(IsOk(view));
    std::shared_ptr<BlockDevice> partition(std::move(*view));
    fat::FormatOptions options;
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
  const std::string offsetImage = image.string() + "@@" + std::to_string(first * 512);
  const ToolResult read = scratch.Run({"mcopy", "-n", "-i", offsetImage, "::In The Partition.txt", "-"});
  EXPECT_EQ(read.output, "partitioned") << read.errors;
  // fsck.fat takes no offset: it checks a copy of the partition.
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(first * 512));
  std::vector<char> partition((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(scratch.Path("partition.img"), std::ios::binary).write(partition.data(), static_cast<std::streamsize>(partition.size()));
  const ToolResult check = scratch.Check(scratch.Path("partition.img"));
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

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
  EXPECT_EQ(LayoutOf(std::vector<std::byte>(512)), DiskLayout::Blank);
  std::mt19937 random(5);
  auto garbage = RandomBytes(random, 512);
  garbage[510] = std::byte{0x55};
  garbage[511] = std::byte{0xAA};
  EXPECT_EQ(LayoutOf(garbage), DiskLayout::Blank);
  EXPECT_EQ(LayoutOf(MbrWith({})), DiskLayout::Blank);
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x07, 2048, 4096}})), DiskLayout::Foreign);
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x07, 2048, 4096}, {0x80, 0x0C, 8192, 4096}})), DiskLayout::Partitioned);
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 2048, 8 * kMiB}})), DiskLayout::Blank);  // past the end
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 0, 4096}})), DiskLayout::Blank);         // over the MBR
  EXPECT_EQ(LayoutOf(MbrWith({{0x00, 0x06, 2048, 4096}, {0x00, 0x01, 4000, 100}})), DiskLayout::Blank);  // overlap
  EXPECT_EQ(LayoutOf(MbrWith({{0x12, 0x06, 2048, 4096}})), DiskLayout::Blank);  // bad status byte
  auto unsigned_ = MbrWith({{0x00, 0x06, 2048, 4096}});
  unsigned_[511] = std::byte{0};
  EXPECT_EQ(LayoutOf(unsigned_), DiskLayout::Blank);
  MemoryDisk empty(0);
  EXPECT_EQ(LocateVolume(empty)->layout, DiskLayout::Blank);
}

}  // namespace
}  // namespace storage_test
