// The free space a mount counts, against figures that owe nothing to our FAT code: fsck.fat's
// cluster summary, mtools' free bytes, and a decoder of the on-disk FAT written here from the
// layout alone. Files lie on odd and even clusters with holes between them, around a FAT12
// entry that straddles two sectors and around the point where the count reads the next chunk
// of a large FAT, and the end of every volume is free: an entry decoded from the wrong nibbles,
// skipped at a chunk's edge or at the end, or read with its reserved bits, changes the count.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <regex>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatVolume.h"
#include "tests/storage/VolumeFixture.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

constexpr std::uint32_t kCluster = 512;
constexpr int kScatteredFiles = 40;

std::uint32_t Le(const std::vector<std::byte>& image, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::to_integer<std::uint32_t>(image[at + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

struct FatCensus {
  int bits = 0;
  std::uint32_t clusters = 0;
  std::uint32_t free = 0;
  std::vector<bool> isFree;  // by cluster number, from 2

  // What a scene must hold for a misread entry to show: a free cluster followed by a taken one,
  // once on an odd and once on an even cluster, and a free last cluster.
  bool HasFreeBeforeTakenOnBothParitiesAndAFreeEnd() const {
    bool odd = false;
    bool even = false;
    for (std::uint32_t cluster = 2; cluster + 1 < clusters + 2; ++cluster) {
      if (!isFree[cluster] || isFree[cluster + 1]) continue;
      (cluster % 2 == 0 ? even : odd) = true;
    }
    return odd && even && isFree[clusters + 1];
  }
};

// Reads the first FAT of a volume image. FAT12 entries are taken as three 4-bit digits each,
// least significant first, from a run of digits in which every byte holds its low digit first.
FatCensus CountFreeClusters(const std::vector<std::byte>& image) {
  const std::uint32_t bytesPerSector = Le(image, 11, 2);
  const std::uint32_t sectorsPerCluster = Le(image, 13, 1);
  const std::uint32_t reserved = Le(image, 14, 2);
  const std::uint32_t fats = Le(image, 16, 1);
  const std::uint32_t rootSectors = (Le(image, 17, 2) * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint32_t total = Le(image, 19, 2) != 0 ? Le(image, 19, 2) : Le(image, 32, 4);
  const std::uint32_t fatSectors = Le(image, 22, 2) != 0 ? Le(image, 22, 2) : Le(image, 36, 4);
  FatCensus census;
  census.clusters = (total - reserved - fats * fatSectors - rootSectors) / sectorsPerCluster;
  census.bits = census.clusters < 4085 ? 12 : census.clusters < 65525 ? 16 : 32;
  const std::size_t fat = static_cast<std::size_t>(reserved) * bytesPerSector;
  auto digit = [&](std::size_t n) { return (Le(image, fat + n / 2, 1) >> (n % 2 == 0 ? 0 : 4)) & 0xF; };
  census.isFree.assign(census.clusters + 2, false);
  for (std::uint32_t cluster = 2; cluster < census.clusters + 2; ++cluster) {
    std::uint32_t entry = 0;
    switch (census.bits) {
      case 12: entry = digit(3 * cluster) | digit(3 * cluster + 1) << 4 | digit(3 * cluster + 2) << 8; break;
      case 16: entry = Le(image, fat + cluster * 2u, 2); break;
      default: entry = Le(image, fat + cluster * 4u, 4) & 0x0FFFFFFF; break;
    }
    census.isFree[cluster] = entry == 0;
    if (entry == 0) ++census.free;
  }
  return census;
}

// fsck.fat's summary line: "<image>: <n> files, <used>/<total> clusters".
struct FsckSummary {
  std::uint32_t used = 0;
  std::uint32_t total = 0;
};

std::optional<FsckSummary> FsckClusters(const Scratch& scratch, const std::filesystem::path& image) {
  const ToolResult result = scratch.Run({"fsck.fat", "-n", image.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  std::smatch match;
  if (!std::regex_search(result.output, match, std::regex(R"(files, (\d+)/(\d+) clusters)"))) return std::nullopt;
  return FsckSummary{static_cast<std::uint32_t>(std::stoul(match[1])), static_cast<std::uint32_t>(std::stoul(match[2]))};
}

// mdir's last line, "<n> bytes free", with whatever digit grouping it uses.
std::optional<std::uint64_t> MtoolsFreeBytes(const Scratch& scratch, const std::filesystem::path& image) {
  const ToolResult result = scratch.Run({"mdir", "-i", image.string(), "::"});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  const std::size_t end = result.output.find("bytes free");
  if (end == std::string::npos) return std::nullopt;
  const std::size_t start = result.output.rfind('\n', end);
  std::string digits;
  for (std::size_t at = start == std::string::npos ? 0 : start; at < end; ++at) {
    if (std::isdigit(static_cast<unsigned char>(result.output[at])) != 0) digits += result.output[at];
  }
  if (digits.empty()) return std::nullopt;
  return std::stoull(digits);
}

// The files of a scene: a lead file that takes the clusters up to the region of interest, then
// files of one, two and three clusters (each ending inside its last cluster), every other one
// deleted afterwards, so runs of free and taken clusters start on odd and even clusters alike.
struct SceneFile {
  std::string name;
  std::uint32_t bytes;
  bool deleted;
};

std::vector<SceneFile> SceneFiles(std::uint32_t leadClusters) {
  std::vector<SceneFile> files;
  if (leadClusters > 0) files.push_back({"lead.bin", leadClusters * kCluster, false});
  for (int i = 0; i < kScatteredFiles; ++i) {
    files.push_back({"f" + std::to_string(i) + ".bin", static_cast<std::uint32_t>(i % 3 + 1) * kCluster - 100, i % 2 == 1});
  }
  return files;
}

std::vector<std::byte> Content(const SceneFile& file) {
  std::vector<std::byte> bytes(file.bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 7 + file.name.size());
  return bytes;
}

// Writes the scene's files through the volume, then deletes the ones it marks.
void WriteScene(FatVolume& volume, const std::vector<SceneFile>& files) {
  for (const SceneFile& file : files) {
    ASSERT_TRUE(IsOk(WriteWhole(volume, platform::Utf8ToUtf16(file.name), Content(file)))) << file.name;
  }
  for (const SceneFile& file : files) {
    if (file.deleted) {
      ASSERT_TRUE(IsOk(volume.Delete(platform::Utf8ToUtf16(file.name)))) << file.name;
    }
  }
}

struct Case {
  const char* name;
  FatType type;
  int bits;
  std::uint32_t kib;
  // Clusters before the scattered files: the FAT12 entry 341 straddles the first two FAT
  // sectors; FAT16 and FAT32 counts read 128 FAT sectors at a time (32768 and 16384 entries).
  std::uint32_t leadClusters;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Fat12", FatType::Fat12, 12, 2048, 320},
    {"Fat16", FatType::Fat16, 16, 20480, 32740},
    {"Fat32", FatType::Fat32, 32, 40960, 16360},
};

class FreeSpaceOracle : public ::testing::TestWithParam<Case> {};

// Compares a fresh mount's count with the decoder's and fsck.fat's figures for the same bytes.
void ExpectIndependentCountsAgree(const VolumeStats& stats, const std::vector<std::byte>& image, const Scratch& scratch,
                                  const std::filesystem::path& imagePath) {
  const FatCensus census = CountFreeClusters(image);
  EXPECT_EQ(stats.totalClusters, census.clusters);
  EXPECT_EQ(stats.freeClusters, census.free);
  const auto fsck = FsckClusters(scratch, imagePath);
  ASSERT_TRUE(fsck);
  EXPECT_EQ(stats.totalClusters, fsck->total);
  EXPECT_EQ(stats.freeClusters, fsck->total - fsck->used);
}

TEST_P(FreeSpaceOracle, OurVolumeCountsWhatTheBytesHoldAtMount) {
  const Case& c = GetParam();
  VolumeFixture fixture(static_cast<std::uint64_t>(c.kib) * 2, Clusters(kCluster, c.type));
  ASSERT_EQ(fixture.volume().geometry().type, c.type);
  ASSERT_NO_FATAL_FAILURE(WriteScene(fixture.volume(), SceneFiles(c.leadClusters)));
  fixture.Dismount();
  const std::vector<std::byte> image = fixture.disk().Snapshot();
  const FatCensus census = CountFreeClusters(image);
  ASSERT_EQ(census.bits, c.bits);
  ASSERT_TRUE(census.HasFreeBeforeTakenOnBothParitiesAndAFreeEnd());

  fixture.Remount();
  const auto stats = fixture.volume().Stats();
  ASSERT_TRUE(IsOk(stats));
  const auto path = fixture.scratch().Path("ours.img");
  SaveImage(image, path);
  ExpectIndependentCountsAgree(*stats, image, fixture.scratch(), path);
}

TEST_P(FreeSpaceOracle, APeerWrittenVolumeCountsWhatFsckAndMtoolsCount) {
  const Case& c = GetParam();
  Scratch scratch;
  const auto image = scratch.MakePeerImage("peer.img", c.bits, c.kib, {"-s", "1"});
  const auto files = SceneFiles(c.leadClusters);
  std::vector<std::string> copy = {"mcopy", "-i", image.string()};
  std::vector<std::string> remove = {"mdel", "-i", image.string()};
  for (const SceneFile& file : files) {
    const auto local = scratch.Path(file.name);
    SaveImage(Content(file), local);
    copy.push_back(local.string());
    if (file.deleted) remove.push_back("::" + file.name);
  }
  copy.push_back("::");
  ASSERT_EQ(scratch.Run(copy).exitCode, 0);
  ASSERT_EQ(scratch.Run(remove).exitCode, 0);

  std::vector<std::byte> bytes(std::filesystem::file_size(image));
  {
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const FatCensus census = CountFreeClusters(bytes);
  ASSERT_EQ(census.bits, c.bits);
  ASSERT_TRUE(census.HasFreeBeforeTakenOnBothParitiesAndAFreeEnd());
  MountOptions options;
  options.readOnly = true;
  auto volume = FatVolume::Mount(OpenImage(image), std::move(options));
  ASSERT_TRUE(IsOk(volume));
  const auto stats = (*volume)->Stats();
  ASSERT_TRUE(IsOk(stats));
  EXPECT_EQ(stats->type, c.type);
  ExpectIndependentCountsAgree(*stats, bytes, scratch, image);
  if (c.type != FatType::Fat32) {  // FAT32's figure is FSInfo's, not a count of the FAT
    const auto freeBytes = MtoolsFreeBytes(scratch, image);
    ASSERT_TRUE(freeBytes);
    EXPECT_EQ(static_cast<std::uint64_t>(stats->freeClusters) * stats->bytesPerCluster, *freeBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Fat, FreeSpaceOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The top four bits of a FAT32 entry are reserved: a free entry whose reserved bits another
// system set is still free, for fsck.fat as for us.
TEST(FreeSpaceOracle, Fat32FreeEntriesWithReservedBitsSetAreFree) {
  VolumeFixture fixture(40960 * 2, Clusters(kCluster, FatType::Fat32));
  ASSERT_NO_FATAL_FAILURE(WriteScene(fixture.volume(), SceneFiles(0)));
  fixture.Dismount();
  std::vector<std::byte> image = fixture.disk().Snapshot();
  const FatCensus before = CountFreeClusters(image);
  const std::uint32_t reserved = Le(image, 14, 2);
  const std::uint32_t fatSectors = Le(image, 36, 4);
  // Every free entry among the files (they end before cluster 128), and the volume's last.
  std::vector<std::uint32_t> marked;
  for (std::uint32_t cluster = 2; cluster < before.clusters + 2; ++cluster) {
    if (before.isFree[cluster] && (cluster < 128 || cluster == before.clusters + 1)) marked.push_back(cluster);
  }
  ASSERT_GE(marked.size(), static_cast<std::size_t>(kScatteredFiles / 2));
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    const std::size_t fat = (reserved + static_cast<std::size_t>(copy) * fatSectors) * 512;
    for (std::uint32_t cluster : marked) image[fat + cluster * 4u + 3] = std::byte{0xF0};
  }
  ASSERT_TRUE(IsOk(fixture.disk().Write(0, static_cast<std::uint32_t>(image.size() / 512), image)));
  EXPECT_EQ(CountFreeClusters(image).free, before.free);

  fixture.Remount();
  const auto stats = fixture.volume().Stats();
  ASSERT_TRUE(IsOk(stats));
  const auto path = fixture.scratch().Path("reserved.img");
  SaveImage(image, path);
  ExpectIndependentCountsAgree(*stats, image, fixture.scratch(), path);
}

}  // namespace
}  // namespace storage_test
