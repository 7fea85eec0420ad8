// The FAT itself: 12-bit entries across a sector boundary, the reserved bits of FAT32 entries,
// damaged chains and allocation that fails cleanly.
#include <gtest/gtest.h>

#include "platform/storage/fat/FatConstants.h"
#include "platform/storage/fat/VolumeCore.h"
#include "tests/storage/VolumeFixture.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::MemoryDisk;

// Formats an in-memory disk, then builds a VolumeCore from its parsed boot sector with a fixed
// clock and loads the FAT.
struct FatOnDisk {
  FatOnDisk(std::uint64_t sectors, const FormatOptions& options) : disk(std::make_shared<MemoryDisk>(sectors)) {
    EXPECT_TRUE(IsOk(FormatVolume(*disk, options)));
    std::vector<std::byte> boot(512);
    EXPECT_TRUE(IsOk(disk->Read(0, 1, boot)));
    core = std::make_unique<VolumeCore>(disk, *ParseBootSector(boot), 16, [] { return kFixedTime; });
    EXPECT_TRUE(IsOk(core->fat.Load(0)));
  }
  // Reads the disk, not the core's cache, so callers flush the cache first to see their changes.
  std::uint8_t DiskByte(std::uint64_t offset) const {
    std::vector<std::byte> sector(512);
    EXPECT_TRUE(IsOk(disk->Read(offset / 512, 1, sector)));
    return std::to_integer<std::uint8_t>(sector[offset % 512]);
  }

  std::shared_ptr<MemoryDisk> disk;
  std::unique_ptr<VolumeCore> core;
};

TEST(FatTable, Fat12EntriesStraddlingTwoSectorsKeepTheirNeighbours) {
  FatOnDisk fat(4096, Clusters(512, FatType::Fat12));
  const FatGeometry& g = fat.core->geometry;
  ASSERT_EQ(g.type, FatType::Fat12);
  // Entry 341 starts at byte 511 of the FAT: its low nibble in sector 0, its high byte in sector 1.
  ASSERT_TRUE(IsOk(fat.core->fat.Set(340, 0x123)));
  // Entry 341 is odd: its low nibble C shares byte 511 with entry 340's top nibble 1, giving 0xC1,
  // and its high byte AB fills byte 512.
  ASSERT_TRUE(IsOk(fat.core->fat.Set(341, 0xABC)));
  // Entry 342 is even and starts at byte 513: 0x56 there, and its top nibble 4 in the low half of
  // byte 514.
  ASSERT_TRUE(IsOk(fat.core->fat.Set(342, 0x456)));
  ASSERT_TRUE(IsOk(fat.core->fat.Set(341, 0xABC)));
  EXPECT_EQ(*fat.core->fat.Get(340), 0x123u);
  EXPECT_EQ(*fat.core->fat.Get(341), 0xABCu);
  EXPECT_EQ(*fat.core->fat.Get(342), 0x456u);
  ASSERT_TRUE(IsOk(fat.core->cache.Flush()));
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const std::uint64_t fatStart = static_cast<std::uint64_t>(g.FatSector(copy)) * 512;
    EXPECT_EQ(fat.DiskByte(fatStart + 510), 0x23) << copy;
    EXPECT_EQ(fat.DiskByte(fatStart + 511), 0xC1) << copy;
    EXPECT_EQ(fat.DiskByte(fatStart + 512), 0xAB) << copy;
    EXPECT_EQ(fat.DiskByte(fatStart + 513), 0x56) << copy;
    EXPECT_EQ(fat.DiskByte(fatStart + 514), 0x04) << copy;
  }
}

TEST(FatTable, Fat32KeepsTheReservedTopBitsOfEveryEntry) {
  FatOnDisk fat(81920, Clusters(512, FatType::Fat32));
  const FatGeometry& g = fat.core->geometry;
  ASSERT_EQ(g.type, FatType::Fat32);
  // Sets the top four bits of entry 10's last byte, byte 43, straight in the cached first-FAT
  // sector, before any Set.
  auto sector = fat.core->cache.Modify(g.FatSector(0));
  ASSERT_TRUE(IsOk(sector));
  (*sector)[10 * 4 + 3] = std::byte{0xF0};  // entry 10, reserved bits set
  ASSERT_TRUE(IsOk(fat.core->fat.Set(10, 0x0FFFFFFF)));
  // Get masks those reserved bits off.
  EXPECT_EQ(*fat.core->fat.Get(10), 0x0FFFFFFFu);
  ASSERT_TRUE(IsOk(fat.core->fat.Set(10, 11)));
  EXPECT_EQ(*fat.core->fat.Get(10), 11u);
  ASSERT_TRUE(IsOk(fat.core->cache.Flush()));
  // 0xF0 survives two Sets in every copy, so Set keeps the reserved bits it finds and carries them
  // into each copy.
  for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
    const std::uint64_t entry = static_cast<std::uint64_t>(g.FatSector(copy)) * 512 + 40;
    EXPECT_EQ(fat.DiskByte(entry), 11) << copy;
    EXPECT_EQ(fat.DiskByte(entry + 3), 0xF0) << copy;
  }
}

TEST(FatTable, DamagedChainsAreCorruptNotEndless) {
  // 16 MiB with 2048-byte clusters is FAT16 by the formatter table, which makes 0xFFF7 the
  // bad-cluster value.
  FatOnDisk fat(32768, Clusters(2048));
  FatTable& table = fat.core->fat;
  const std::uint32_t highest = fat.core->geometry.highestCluster();
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  };
  const Case cases[] = {
      {"a loop", {{5, 6}, {6, 7}, {7, 5}}},
      {"a link to itself", {{5, 5}}},
      {"a link to a free cluster", {{5, 6}, {6, 0}}},
      {"a link to reserved cluster 1", {{5, 1}}},
      {"a link past the last cluster", {{5, highest + 1}}},
      {"a bad cluster", {{5, 0xFFF7}}},
  };
  // Each case hangs off cluster 5 and must read as Corrupt rather than loop; clusters 5 to 7 are
  // then zeroed so the next case starts from free entries.
  for (const Case& c : cases) {
    for (const auto& [from, to] : c.links) ASSERT_TRUE(IsOk(table.Set(from, to)));
    EXPECT_EQ(ErrorOf(table.ReadChain(5)), StorageError::Corrupt) << c.what;
    ASSERT_TRUE(IsOk(table.FreeChainFrom(5))) << c.what;  // frees what it can, ends
    for (std::uint32_t cluster = 5; cluster <= 7; ++cluster) ASSERT_TRUE(IsOk(table.Set(cluster, 0)));
  }
  EXPECT_EQ(ErrorOf(table.ReadChain(highest + 1)), StorageError::Corrupt);
  EXPECT_EQ(ErrorOf(table.ReadChain(1)), StorageError::Corrupt);
  ASSERT_TRUE(IsOk(table.Set(5, 0xFFFF)));
  // The second argument caps the chain length: with 0 even the one-cluster chain ending at 0xFFFF
  // is too long, while the default cap returns it.
  EXPECT_EQ(ErrorOf(table.ReadChain(5, 0)), StorageError::Corrupt);  // longer than allowed
  EXPECT_EQ(table.ReadChain(5)->size(), 1u);
}

TEST(FatTable, AllocationThatCannotBeMetChangesNothing) {
  FatOnDisk fat(4096, Clusters(512, FatType::Fat12));
  FatTable& table = fat.core->fat;
  const std::uint32_t available = table.freeCount();
  // Flushing on both sides of the refused allocation lets the comparison see everything the cache
  // would write.
  ASSERT_TRUE(IsOk(fat.core->cache.Flush()));
  const auto before = fat.disk->Snapshot();
  EXPECT_EQ(ErrorOf(table.Allocate(available + 1, 0)), StorageError::NoSpace);
  ASSERT_TRUE(IsOk(fat.core->cache.Flush()));
  EXPECT_EQ(fat.disk->Snapshot(), before);
  auto all = table.Allocate(available, 0);
  ASSERT_TRUE(IsOk(all));
  EXPECT_EQ(table.freeCount(), 0u);
  // Allocate links every cluster it hands out into one chain, so following it from the first
  // yields all of them.
  EXPECT_EQ(table.ReadChain(all->front())->size(), available);
  ASSERT_TRUE(IsOk(table.Free(*all)));
  EXPECT_EQ(table.freeCount(), available);
}

}  // namespace
}  // namespace storage_test
