// The formatter: its size table, and volumes of every type that fsck.fat passes and mtools
// reads and writes.
#include <gtest/gtest.h>

#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

// Sizes are counted in 512-byte sectors, so a MiB is 2048 of them and a GiB 2,097,152.
constexpr std::uint64_t kMiB = 2048;  // sectors of 512 bytes
constexpr std::uint64_t kGiB = 1024 * kMiB;

struct SizeCase {
  std::uint64_t sectors;
  FatType type;
  std::uint32_t bytesPerCluster;
};

TEST(FatFormatter, ChoosesTypeAndClusterSizeBySize) {
  // The rows pin each edge: 15 MiB is still FAT12 with 4 KiB clusters while 16 MiB is FAT16 with 2
  // KiB; 2 GiB less a MiB is FAT16 with 32 KiB clusters while 2 GiB is FAT32 with 4 KiB.
  const SizeCase cases[] = {
      {1 * kMiB, FatType::Fat12, 512},       {2 * kMiB, FatType::Fat12, 512},
      {3 * kMiB, FatType::Fat12, 1024},      {8 * kMiB, FatType::Fat12, 2048},
      {15 * kMiB, FatType::Fat12, 4096},     {16 * kMiB, FatType::Fat16, 2048},
      {100 * kMiB, FatType::Fat16, 2048},    {128 * kMiB, FatType::Fat16, 2048},
      {200 * kMiB, FatType::Fat16, 4096},    {256 * kMiB, FatType::Fat16, 4096},
      {1 * kGiB, FatType::Fat16, 16384},     {2 * kGiB - kMiB, FatType::Fat16, 32768},
      {2 * kGiB, FatType::Fat32, 4096},      {8 * kGiB, FatType::Fat32, 4096},
      {20 * kGiB, FatType::Fat32, 16384},    {64 * kGiB, FatType::Fat32, 32768},
  };
  for (const SizeCase& c : cases) {
    auto plan = PlanFormat(c.sectors, 512, {});
    ASSERT_TRUE(IsOk(plan)) << c.sectors;
    EXPECT_EQ(plan->type, c.type) << c.sectors / kMiB << " MiB";
    EXPECT_EQ(plan->sectorsPerCluster * 512, c.bytesPerCluster) << c.sectors / kMiB << " MiB";
    // The FATs hold an entry for every cluster.
    const std::uint64_t bits = static_cast<std::uint64_t>(c.type);
    // The two extra entries are the reserved entries 0 and 1: FAT16 with N clusters needs (N + 2)
    // * 16 bits.
    EXPECT_GE(static_cast<std::uint64_t>(plan->sectorsPerFat) * 512 * 8, (plan->clusterCount + 2ull) * bits);
  }
}

TEST(FatFormatter, HonoursForcedTypesWhereTheSizeAllowsThem) {
  FormatOptions fat32;
  fat32.type = FatType::Fat32;
  // 40 MiB is 81920 sectors, enough for FAT32's minimum cluster count only with one-sector
  // clusters; 20 MiB, 40960 sectors, cannot reach it at any cluster size.
  EXPECT_EQ(PlanFormat(40 * kMiB, 512, fat32)->sectorsPerCluster, 1u);
  EXPECT_EQ(ErrorOf(PlanFormat(20 * kMiB, 512, fat32)), StorageError::InvalidArgument);
  FormatOptions fat16;
  fat16.type = FatType::Fat16;
  // A type may be forced above the size's default, as FAT16 on 4 MiB, but FAT12 cannot address 1
  // GiB.
  EXPECT_EQ(PlanFormat(4 * kMiB, 512, fat16)->type, FatType::Fat16);
  FormatOptions fat12;
  fat12.type = FatType::Fat12;
  EXPECT_EQ(ErrorOf(PlanFormat(1 * kGiB, 512, fat12)), StorageError::InvalidArgument);
  FormatOptions oddCluster;
  // 3000 is not a power of two.
  oddCluster.bytesPerCluster = 3000;
  EXPECT_EQ(ErrorOf(PlanFormat(16 * kMiB, 512, oddCluster)), StorageError::InvalidArgument);
  // Ten sectors is too small, 300 is no valid sector size, and 2^33 sectors does not fit the boot
  // sector's 32-bit sector count.
  EXPECT_EQ(ErrorOf(PlanFormat(10, 512, {})), StorageError::InvalidArgument);
  EXPECT_EQ(ErrorOf(PlanFormat(16 * kMiB, 300, {})), StorageError::InvalidArgument);
  EXPECT_EQ(ErrorOf(PlanFormat(1ull << 33, 512, {})), StorageError::InvalidArgument);
}

struct FormatCase {
  const char* name;
  std::uint64_t bytes;
  std::optional<FatType> forced;
  FatType expected;
};

class FormattedImages : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormattedImages, PassFsckAndWorkWithMtools) {
  Scratch scratch;
  const auto image = scratch.Path("formatted.img");
  {
    // The inner block closes the device so fsck.fat and mtools see the finished image.
    auto device = CreateImage(image, GetParam().bytes);
    ASSERT_TRUE(device);
    FormatOptions options;
    options.type = GetParam().forced;
    options.label = u"Velnor Card";
    ASSERT_TRUE(IsOk(FormatVolume(*device, options)));
  }
  const ToolResult check = scratch.Check(image);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  const ToolResult listing = scratch.MtoolsList(image, "");
  EXPECT_EQ(listing.exitCode, 0) << listing.errors;
  // mtools shows the label in upper case, as the formatter stores it.
  EXPECT_NE(listing.output.find("Volume in drive : is VELNOR CARD"), std::string::npos) << listing.output;

  SaveImage(Bytes("written by mtools"), scratch.Path("in.txt"));
  // mtools adds a folder and a file of its own, which the volume must then read.
  ASSERT_EQ(scratch.Run({"mmd", "-i", image.string(), "::Their Folder"}).exitCode, 0);
  ASSERT_EQ(scratch.Run({"mcopy", "-i", image.string(), scratch.Path("in.txt").string(), "::Their Folder/Their File.txt"}).exitCode, 0);
  {
    auto volume = FatVolume::Mount(OpenImage(image));
    ASSERT_TRUE(IsOk(volume));
    EXPECT_EQ((*volume)->geometry().type, GetParam().expected);
    EXPECT_EQ((*volume)->Stats()->label, u"VELNOR CARD");
    // The lower-case path still finds the file, so lookups ignore case.
    EXPECT_EQ(Text(*ReadWhole(**volume, u"their folder/their file.txt")), "written by mtools");
    ASSERT_TRUE(IsOk(WriteWhole(**volume, u"Their Folder/Our Answer.txt", Bytes("written by us"))));
    ASSERT_TRUE(IsOk((*volume)->Flush()));
  }
  // After our Flush, mtools reads our file back and fsck.fat passes again.
  EXPECT_EQ(scratch.MtoolsRead(image, "Their Folder/Our Answer.txt").output, "written by us");
  const ToolResult after = scratch.Check(image);
  EXPECT_EQ(after.exitCode, 0) << after.output << after.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Fat, FormattedImages,
    ::testing::Values(FormatCase{"Fat12Of4MiB", 4 << 20, std::nullopt, FatType::Fat12},
                      FormatCase{"Fat16Of32MiB", 32 << 20, std::nullopt, FatType::Fat16},
                      FormatCase{"Fat32ForcedOn40MiB", 40 << 20, FatType::Fat32, FatType::Fat32},
                      FormatCase{"Fat32Of2100MiB", 2100ull << 20, std::nullopt, FatType::Fat32}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FatFormatter, Fat32WritesABackupBootSectorAndFsInfo) {
  Scratch scratch;
  const auto image = scratch.Path("fat32.img");
  auto device = CreateImage(image, 40 << 20);
  FormatOptions options;
  options.type = FatType::Fat32;
  ASSERT_TRUE(IsOk(FormatVolume(*device, options)));
  std::vector<std::byte> boot(512);
  std::vector<std::byte> backup(512);
  std::vector<std::byte> info(512);
  ASSERT_TRUE(IsOk(device->Read(0, 1, boot)));
  // Here sector 6 holds the backup boot sector and sector 1 the FSInfo sector.
  ASSERT_TRUE(IsOk(device->Read(6, 1, backup)));
  ASSERT_TRUE(IsOk(device->Read(1, 1, info)));
  EXPECT_EQ(boot, backup);
  auto geometry = ParseBootSector(boot);
  ASSERT_TRUE(IsOk(geometry));
  auto fsInfo = ParseFsInfo(info);
  ASSERT_TRUE(fsInfo);
  // The root folder takes the only used cluster, so the free count is clusterCount - 1.
  EXPECT_EQ(fsInfo->freeCount, geometry->clusterCount - 1);  // all but the root folder's
  auto volume = FatVolume::Mount(device);
  ASSERT_TRUE(IsOk(volume));
  // Mount reports the same free count as FSInfo on a fresh volume.
  EXPECT_EQ((*volume)->Stats()->freeClusters, fsInfo->freeCount);
}

TEST(FatFormatter, RefusesLabelsFatCannotHold) {
  auto disk = std::make_shared<platform::storage::MemoryDisk>(8192);
  // Each label is refused: twelve characters where eleven fit, a '.', a '?' and a leading space.
  for (std::u16string_view label : {u"TWELVE CHARS", u"a.b", u"x?", u" lead"}) {
    FormatOptions options;
    options.label = label;
    EXPECT_EQ(ErrorOf(FormatVolume(*disk, options)), StorageError::InvalidName);
  }
}

}  // namespace
}  // namespace storage_test
