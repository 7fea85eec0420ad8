// Writes into a volume that is nearly full: a write takes what fits and answers the count, the
// next one gets NoSpace, and the entry, the free count and fsck.fat agree with what was written.
#include <gtest/gtest.h>

#include "platform/storage/fat/FatConstants.h"
#include "tests/storage/VolumeFixture.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

constexpr std::uint64_t k2MiB = 4096;  // sectors
constexpr std::uint32_t kCluster = 512;

struct ShortWriteCase {
  const char* name;
  std::uint32_t freeClusters;  // left free before the write
  std::size_t existing;        // the file's size before the write
  std::uint64_t offset;
  std::size_t length;
  // What the write answers (nothing: NoSpace), and what is left afterwards.
  std::optional<std::size_t> count;
  std::size_t size;
  std::uint32_t freeAfter;
};

const ShortWriteCase kCases[] = {
    {"EmptyFileTakesWholeFreeClusters", 3, 0, 0, 4000, 3 * kCluster, 3 * kCluster, 0},
    {"AppendFillsTheLastClusterThenFreeOnes", 3, 700, 700, 4000, 5 * kCluster - 700, 5 * kCluster, 0},
    {"NoFreeClusterStillFillsTheLastCluster", 0, 700, 700, 1000, 2 * kCluster - 700, 2 * kCluster, 0},
    {"NoFreeClusterAndAFullLastClusterIsNoSpace", 0, 2 * kCluster, 2 * kCluster, 10, std::nullopt, 2 * kCluster, 0},
    {"OverwriteAndGrowTakesWhatFits", 3, 700, 100, 5000, 5 * kCluster - 100, 5 * kCluster, 0},
    {"AGapThatFitsIsFilledAndTheRestIsShort", 2, 700, 1500, 2000, 4 * kCluster - 1500, 4 * kCluster, 0},
    {"AGapThatTakesEveryByteLeftIsNoSpace", 1, 700, 3 * kCluster, 100, std::nullopt, 700, 1},
    {"AGapThatDoesNotFitIsNoSpace", 1, 700, 3000, 100, std::nullopt, 700, 1},
    {"AWriteThatFitsIsWhole", 5, 0, 0, 1000, 1000, 1000, 3},
    {"InsideTheFileNeedsNoCluster", 0, 700, 0, 500, 500, 700, 0},
    {"AnEmptyWriteAnswersZeroAnywhere", 0, 700, 5000, 0, 0, 700, 0},
};

class ShortWrite : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWrite, TakesWhatFitsAndLeavesAConsistentVolume) {
  const ShortWriteCase& c = GetParam();
  VolumeFixture fixture(k2MiB, Clusters(kCluster));
  FatVolume& volume = fixture.volume();
  std::mt19937 random(5);
  const std::vector<std::byte> existing = RandomBytes(random, c.existing);
  ASSERT_TRUE(IsOk(WriteWhole(volume, u"target.bin", existing)));
  // A filler takes every cluster but the ones the case leaves free.
  const std::uint32_t freeNow = volume.Stats()->freeClusters;
  ASSERT_GE(freeNow, c.freeClusters);
  auto filler = volume.Create(u"filler", true);
  ASSERT_TRUE(IsOk(filler));
  ASSERT_TRUE(IsOk(filler->Truncate(static_cast<std::uint64_t>(freeNow - c.freeClusters) * kCluster)));
  ASSERT_TRUE(IsOk(filler->Close()));
  ASSERT_EQ(volume.Stats()->freeClusters, c.freeClusters);

  const std::vector<std::byte> data = RandomBytes(random, c.length);
  auto file = volume.Open(u"target.bin");
  ASSERT_TRUE(IsOk(file));
  Result<std::size_t> written = file->Write(c.offset, data);
  if (c.count) {
    ASSERT_TRUE(IsOk(written));
    EXPECT_EQ(*written, *c.count);
  } else {
    EXPECT_EQ(ErrorOf(written), StorageError::NoSpace);
  }
  EXPECT_EQ(file->Stat()->size, c.size);
  EXPECT_EQ(volume.Stats()->freeClusters, c.freeAfter);

  std::vector<std::byte> expected = existing;
  const std::size_t count = written.ok() ? *written : 0;
  if (count > 0) {
    expected.resize(std::max<std::size_t>(expected.size(), c.offset + count));
    std::copy_n(data.begin(), count, expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
  }
  ASSERT_EQ(expected.size(), c.size);
  if (count < c.length && c.freeAfter == 0) {
    // The rest of the write finds no room, and changes nothing.
    const auto rest = std::span(data).subspan(count);
    EXPECT_EQ(ErrorOf(file->Write(c.offset + count, rest)), StorageError::NoSpace);
    EXPECT_EQ(file->Stat()->size, c.size);
  }
  ASSERT_TRUE(IsOk(file->Close()));

  fixture.Remount();
  EXPECT_EQ(fixture.volume().Stat(u"target.bin")->size, c.size);
  EXPECT_EQ(fixture.volume().Stats()->freeClusters, c.freeAfter);
  auto back = ReadWhole(fixture.volume(), u"target.bin");
  ASSERT_TRUE(IsOk(back));
  EXPECT_TRUE(*back == expected);
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(FatFile, ShortWrite, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FatFileLimits, AWritePastTheLargestSizeIsRefusedWholeEvenWithRoomLeft) {
  VolumeFixture fixture(k2MiB, Clusters(kCluster));
  auto file = fixture.volume().Create(u"big", true);
  ASSERT_TRUE(IsOk(file));
  const std::uint32_t freeBefore = fixture.volume().Stats()->freeClusters;
  EXPECT_EQ(ErrorOf(file->Write(kMaxFileSize - 2, Bytes("abc"))), StorageError::FileTooLarge);
  EXPECT_EQ(file->Write(kMaxFileSize + 1, {}).value(), 0u);  // nothing to write is never refused
  EXPECT_EQ(file->Stat()->size, 0u);
  EXPECT_EQ(fixture.volume().Stats()->freeClusters, freeBefore);
}

}  // namespace
}  // namespace storage_test
