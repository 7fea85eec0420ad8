// The bytes the partitioner and the formatter leave where other systems read them, checked at
// their offsets against figures worked out by hand from the on-disk layouts (BIOS CHS with 255
// heads and 63 sectors a track; the FAT boot sector and the first FAT entries). Neither fsck.fat
// nor mtools looks at these, and our own reader does not either.
#include <gtest/gtest.h>

#include <array>

#include "platform/storage/device/PartitionView.h"
#include "platform/storage/disk/Mbr.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage;
using Bytes3 = std::array<std::uint8_t, 3>;

constexpr std::uint64_t kMiB = 2048;  // sectors of 512 bytes

std::uint8_t At(std::span<const std::byte> bytes, std::size_t offset) { return std::to_integer<std::uint8_t>(bytes[offset]); }
std::uint32_t Le32(std::span<const std::byte> bytes, std::size_t offset) {
  return At(bytes, offset) | At(bytes, offset + 1) << 8 | At(bytes, offset + 2) << 16 |
         static_cast<std::uint32_t>(At(bytes, offset + 3)) << 24;
}

struct PartitionCase {
  const char* what;
  std::uint64_t sectors;
  std::uint32_t first;  // the entry's first sector and count
  std::uint32_t count;
  std::uint8_t type;
  Bytes3 firstChs;  // head, sector with the cylinder's top two bits, cylinder's low byte
  Bytes3 lastChs;
};

// CHS of a sector: cylinder = lba / (255 * 63), head = (lba / 63) % 255, sector = lba % 63 + 1;
// past cylinder 1023 the largest address, 1023/254/63, stands in.
const PartitionCase kPartitions[] = {
    // 64: 0/1/2. 8191: cylinder 0, head 130, sector 2.
    {"4 MiB", 4 * kMiB, 64, 4 * kMiB - 64, 0x01, {0x01, 0x02, 0x00}, {0x82, 0x02, 0x00}},
    // 2048: 0/32/33. 131071: cylinder 8, head 40, sector 32.
    {"64 MiB", 64 * kMiB, 2048, 64 * kMiB - 2048, 0x06, {0x20, 0x21, 0x00}, {0x28, 0x20, 0x08}},
    // 8388607: cylinder 522 (0x20A: top bits 10 go to the sector byte), head 42, sector 32.
    {"4 GiB", 4096 * kMiB, 2048, 4096 * kMiB - 2048, 0x0B, {0x20, 0x21, 0x00}, {0x2A, 0xA0, 0x0A}},
    // Ends past cylinder 1023, so the LBA type and the largest CHS address.
    {"10 GiB", 10240 * kMiB, 2048, 10240 * kMiB - 2048, 0x0C, {0x20, 0x21, 0x00}, {0xFE, 0xFF, 0xFF}},
};

TEST(PartitionBytes, TheEntryHoldsItsPlaceAsLbaAndAsChs) {
  Scratch scratch;
  for (const PartitionCase& c : kPartitions) {
    SCOPED_TRACE(c.what);
    const auto image = scratch.Path("disk.img");
    std::filesystem::remove(image);
    auto disk = CreateImage(image, c.sectors * 512);  // sparse: only two sectors are written
    ASSERT_TRUE(disk);
    ASSERT_TRUE(IsOk(PartitionWholeDisk(*disk)));
    std::vector<std::byte> mbr(512);
    ASSERT_TRUE(IsOk(disk->Read(0, 1, mbr)));
    EXPECT_EQ(At(mbr, 510), 0x55);
    EXPECT_EQ(At(mbr, 511), 0xAA);
    EXPECT_EQ(At(mbr, 446), 0x00);  // status: not the boot partition
    EXPECT_EQ((Bytes3{At(mbr, 447), At(mbr, 448), At(mbr, 449)}), c.firstChs);
    EXPECT_EQ(At(mbr, 450), c.type);
    EXPECT_EQ((Bytes3{At(mbr, 451), At(mbr, 452), At(mbr, 453)}), c.lastChs);
    EXPECT_EQ(Le32(mbr, 454), c.first);
    EXPECT_EQ(Le32(mbr, 458), c.count);
    for (std::size_t at = 462; at < 510; ++at) EXPECT_EQ(At(mbr, at), 0) << "the other entries are empty: " << at;
  }
}

struct FormatCase {
  const char* what;
  std::uint64_t sectors;
  fat::FatType type;
  std::size_t driveNumberOffset;  // in the extended boot record, which sits later on FAT32
  std::vector<std::uint8_t> fatHead;  // the first FAT entries as bytes, in every copy
};

const FormatCase kFormats[] = {
    // FAT[0] is the media byte with every other bit set, FAT[1] an end of chain.
    {"FAT12", 4 * kMiB, fat::FatType::Fat12, 36, {0xF8, 0xFF, 0xFF}},
    {"FAT16", 32 * kMiB, fat::FatType::Fat16, 36, {0xF8, 0xFF, 0xFF, 0xFF}},
    // FAT32 also ends the root folder's chain in FAT[2]; the top four bits stay clear.
    {"FAT32", 40 * kMiB, fat::FatType::Fat32, 64, {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}},
};

TEST(FormatBytes, MediaByteDriveNumberAndTheFirstFatEntries) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk(c.sectors);
    fat::FormatOptions options;
    options.type = c.type;
    ASSERT_TRUE(IsOk(fat::FormatVolume(disk, options)));
    const std::vector<std::byte> image = disk.Snapshot();
    EXPECT_EQ(At(image, 21), 0xF8);  // a fixed disk
    EXPECT_EQ(At(image, c.driveNumberOffset), 0x80);
    EXPECT_EQ(At(image, c.driveNumberOffset + 2), 0x29);  // the extended record is there
    const std::uint32_t reserved = At(image, 14) | At(image, 15) << 8;
    const std::uint32_t fatSectors = c.type == fat::FatType::Fat32 ? Le32(image, 36) : (At(image, 22) | At(image, 23) << 8);
    ASSERT_EQ(At(image, 16), 2);
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
      const std::size_t fatStart = (reserved + static_cast<std::size_t>(copy) * fatSectors) * 512;
      std::vector<std::uint8_t> head;
      for (std::size_t i = 0; i < c.fatHead.size(); ++i) head.push_back(At(image, fatStart + i));
      EXPECT_EQ(head, c.fatHead) << "FAT copy " << copy;
      EXPECT_EQ(At(image, fatStart + c.fatHead.size()), 0) << "the first data entry is free";
    }
  }
}

// A volume in a partition names the partition's first sector as its hidden sectors, as the MBR
// entry does.
TEST(FormatBytes, AVolumeInAPartitionCountsTheSectorsBeforeIt) {
  for (const std::uint64_t sectors : {4 * kMiB, 64 * kMiB}) {
    auto disk = std::make_shared<MemoryDisk>(sectors);
    auto made = PartitionAndFormat(disk);
    ASSERT_TRUE(IsOk(made));
    const std::vector<std::byte> image = disk->Snapshot();
    const std::uint32_t entryFirst = Le32(image, 454);
    EXPECT_EQ(entryFirst, sectors >= 64 * kMiB ? 2048u : 64u);
    EXPECT_EQ(Le32(std::span(image).subspan(static_cast<std::size_t>(entryFirst) * 512), 28), entryFirst);
  }
}

}  // namespace
}  // namespace storage_test
