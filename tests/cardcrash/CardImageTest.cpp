// The outside look at a card that the crash test relies on sees real damage: a card just
// dismounted is clean, and the same card with clusters of a file's chain marked free is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/cardcrash/CardImage.h"
#include "tests/dismount/CardDeviceTest.h"

namespace cardcrash_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;

// Boot sector: bytes per sector at 11, reserved sectors (the first FAT follows them) at 14.
std::size_t FirstFatOffset(const std::vector<std::byte>& disk, const VolumeBytes& volume) {
  const auto at = [&](std::size_t offset) { return std::to_integer<std::size_t>(disk[volume.offset + offset]); };
  return volume.offset + (at(11) | at(12) << 8) * (at(14) | at(15) << 8);
}

class CardImageTest : public dismount_test::CardDeviceTest {};

TEST_F(CardImageTest, ACleanCardPassesAndAFileChainWithFreeClustersFails) {
  const ProgramResult created = Ctl({"create", "Checked", "--size", "16"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const fs::path cardFile = CardFileOf(temp.device(), created.out);
  ASSERT_EQ(Ctl({"mount", "Checked"}).exitCode, 0);
  // Spans the first data clusters, whatever their size.
  ASSERT_TRUE(testing_support::WriteWithCalls(Folder("Checked") / "spread.bin", std::string(96 * 1024, 'x')));
  ASSERT_EQ(Ctl({"dismount", "Checked"}).exitCode, 0);
  EXPECT_TRUE(FatVolumeIsClean(cardFile, temp.folder()));

  std::optional<std::vector<std::byte>> disk = ReadCardDisk(cardFile);
  ASSERT_TRUE(disk.has_value());
  std::string why;
  const std::optional<VolumeBytes> volume = FindFatVolume(*disk, why);
  ASSERT_TRUE(volume.has_value()) << why;
  // Clusters 2 and on, in the first FAT only: free in a FAT12 or FAT16 table alike.
  const std::size_t fat = FirstFatOffset(*disk, *volume);
  std::fill(disk->begin() + static_cast<std::ptrdiff_t>(fat + 4), disk->begin() + static_cast<std::ptrdiff_t>(fat + 28),
            std::byte{0});
  ASSERT_TRUE(WriteCardDisk(cardFile, std::move(*disk)));
  const ::testing::AssertionResult damaged = FatVolumeIsClean(cardFile, temp.folder());
  EXPECT_FALSE(damaged);
  // Found by fsck.fat, not by failing to decipher or to find the volume.
  EXPECT_NE(std::string(damaged.message()).find("fsck.fat -n exit 1"), std::string::npos) << damaged.message();
}

}  // namespace
}  // namespace cardcrash_test
