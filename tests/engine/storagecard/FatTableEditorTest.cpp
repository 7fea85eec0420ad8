// The FAT editor over images made by mkfs.fat and by our formatter: the geometry it reads from
// the boot sector, the entries it reads and writes through its window, the copies it writes
// back, and the forward search for free clusters.
#include "engine/storagecard/FatTableEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"
#include "tests/engine/storagecard/CardImages.h"
#include "tests/engine/storagecard/StorageCardDoubles.h"

namespace storagecard_test {
namespace {

using engine::FatTableEditor;

// Each test gets its own scratch area for images, a prompt that records the questions it is asked,
// and a counter that stands in for waits.
class FatTableEditorTest : public ::testing::Test {
 protected:
  // The editor takes ownership of the partition; a null result means Open refused the volume.
  std::unique_ptr<FatTableEditor> OpenEditor(const CardImage& image) {
    return FatTableEditor::Open(std::make_unique<BlockDevicePartition>(image.Open()), prompt, waits.Wait());
  }

  storage_test::Scratch scratch;
  ScriptedPrompt prompt;
  WaitCounter waits;
};

struct GeometryCase {
  ImagePlan plan;
  std::uint32_t fatType;
  std::uint32_t bytesPerCluster;
};

class FatGeometryTest : public FatTableEditorTest, public ::testing::WithParamInterface<GeometryCase> {};

// fsck.fat, reading the same image, says how many clusters the volume has.
TEST_P(FatGeometryTest, AgreesWithTheCheckerOnTypeAndClusters) {
  const GeometryCase& c = GetParam();
  const CardImage image(scratch, c.plan);
  const storage_test::ToolResult check = image.Check();
  ASSERT_EQ(check.exitCode, 0) << check.output;
  std::smatch clusters;
  // Group 2 of a match such as 12/2036 clusters, the number after the slash, is taken as the
  // volume's cluster count.
  ASSERT_TRUE(std::regex_search(check.output, clusters, std::regex(R"((\d+)/(\d+) clusters)"))) << check.output;

  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr) << platform::GetLastError();
  const engine::FatGeometry& g = editor->geometry();
  EXPECT_EQ(g.fatType, c.fatType);
  EXPECT_EQ(g.bytesPerCluster, c.bytesPerCluster);
  EXPECT_EQ(g.clusterCount, std::stoul(clusters[2].str()));
  // Cluster numbers start at 2, so 2036 clusters run from 2 to 2037 and the highest is the count
  // plus one.
  EXPECT_EQ(g.highestCluster, g.clusterCount + 1);
  EXPECT_EQ(g.fatCount, 2u);
  EXPECT_EQ(g.activeFat, 1u);
  const Layout layout = ReadLayout(image.Bytes());
  EXPECT_EQ(g.firstDataSector, layout.firstDataSector);
  EXPECT_EQ(g.sectorsPerFat, layout.sectorsPerFat);
  // FAT32 keeps its root directory in clusters, from cluster 2 here, so it has no fixed root
  // region; FAT12 and FAT16 put 32 root sectors after the reserved sectors and both FAT copies.
  if (c.fatType == 32) {
    EXPECT_EQ(g.rootDirSectors, 0u);
    EXPECT_EQ(g.rootCluster, 2u);
  } else {
    EXPECT_EQ(g.rootDirSectors, 32u);
    EXPECT_EQ(g.firstRootDirSector, layout.reserved + 2 * layout.sectorsPerFat);
  }
}

// Every FAT type is made once by mkfs.fat and once by the formatter, and each test is named after
// its plan.
INSTANTIATE_TEST_SUITE_P(
    Images, FatGeometryTest,
    ::testing::Values(GeometryCase{{"mkfs12", Maker::Mkfs, 12, 2048, 2048, {}}, 12, 2048},
                      GeometryCase{{"mkfs16", Maker::Mkfs, 16, 16384, 2048, {}}, 16, 2048},
                      GeometryCase{{"mkfs32", Maker::Mkfs, 32, 40000, 512, {}}, 32, 512},
                      GeometryCase{{"ours12", Maker::Formatter, 12, 4096, 1024, {}}, 12, 1024},
                      GeometryCase{{"ours16", Maker::Formatter, 16, 32768, 2048, {}}, 16, 2048},
                      GeometryCase{{"ours32", Maker::Formatter, 32, 65536, 512, {}}, 32, 512}),
    [](const ::testing::TestParamInfo<GeometryCase>& tested) { return tested.param.plan.name; });

// Boot sectors changed by hand: the number of FATs, the type field, the FAT size and the
// cluster size.
struct BootSectorCase {
  const char* name;
  int fatBits;
  // Written to boot sector offset 16, the number of FATs; 0 is accepted only with the type TFAT.
  std::uint8_t fatCount;
  const char* type;  // written into the type field; nullptr leaves it
  // Zeroes the 32-bit FAT size at offset 36, which is a FAT32 field, so only a FAT32 case sets it.
  bool zeroFatSize;
  // Zeroes offset 13, the sectors-per-cluster byte.
  bool zeroClusterSize;
  bool opens;
};

class BootSectorCheckTest : public FatTableEditorTest, public ::testing::WithParamInterface<BootSectorCase> {};

TEST_P(BootSectorCheckTest, OpensOnlyWhatDescribesAFatVolume) {
  const BootSectorCase& c = GetParam();
  const CardImage image(scratch, {c.name, Maker::Mkfs, c.fatBits, c.fatBits == 32 ? 40000u : 16384u, 2048, {}});
  const std::shared_ptr<platform::storage::BlockDevice> disk = image.Open();
  std::vector<std::byte> boot(512);
  ASSERT_TRUE(disk->Read(0, 1, boot).ok());
  platform::Store8(boot, 16, c.fatCount);
  if (c.type != nullptr) {
    for (std::size_t i = 0; i < 8; ++i) {
      // Padded with spaces to the field's 8 bytes, so TFAT becomes TFAT followed by four spaces;
      // the field starts at 82 on FAT32 and at 54 otherwise.
      const char character = i < std::strlen(c.type) ? c.type[i] : ' ';
      platform::Store8(boot, (c.fatBits == 32 ? 82 : 54) + i, static_cast<std::uint8_t>(character));
    }
  }
  if (c.zeroFatSize) platform::Store32(boot, 36, 0);
  if (c.zeroClusterSize) platform::Store8(boot, 13, 0);
  ASSERT_TRUE(disk->Write(0, 1, boot).ok());

  // Cleared so that an error left by earlier calls cannot satisfy the check below.
  platform::SetLastError(0);
  const std::unique_ptr<FatTableEditor> editor =
      FatTableEditor::Open(std::make_unique<BlockDevicePartition>(disk), prompt, waits.Wait());
  if (!c.opens) {
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(platform::GetLastError(), engine::kErrorUnrecognizedVolume);
    return;
  }
  ASSERT_NE(editor, nullptr) << platform::GetLastError();
  // Even where the count byte says 0, a TFAT volume is reported with two FAT copies.
  EXPECT_EQ(editor->geometry().fatCount, 2u);
}

// A FAT count of 0 opens only with TFAT in the type field, not with FAT16 or with the type
// mkfs.fat wrote; a zero FAT size or cluster size is refused even with two FATs.
INSTANTIATE_TEST_SUITE_P(
    Checks, BootSectorCheckTest,
    ::testing::Values(BootSectorCase{"TfatWithoutFats16", 16, 0, "TFAT", false, false, true},
                      BootSectorCase{"TfatWithoutFats32", 32, 0, "TFAT", false, false, true},
                      BootSectorCase{"NoFatsWithoutTfat16", 16, 0, "FAT16", false, false, false},
                      BootSectorCase{"NoFatsWithoutTfat32", 32, 0, nullptr, false, false, false},
                      BootSectorCase{"TfatWithTwoFats", 16, 2, "TFAT", false, false, true},
                      BootSectorCase{"NoFatSize", 32, 2, nullptr, true, false, false},
                      BootSectorCase{"NoClusterSize", 16, 2, nullptr, false, true, false}),
    [](const ::testing::TestParamInfo<BootSectorCase>& tested) { return tested.param.name; });

TEST_F(FatTableEditorTest, AnEmptyPartitionIsNoVolume) {
  const auto disk = storage_test::CreateImage(scratch.Path("blank.img"), 1024 * 1024);
  platform::SetLastError(0);
  EXPECT_EQ(FatTableEditor::Open(std::make_unique<BlockDevicePartition>(disk), prompt, waits.Wait()), nullptr);
  EXPECT_EQ(platform::GetLastError(), engine::kErrorUnrecognizedVolume);
}

// Each 12-bit entry is written without disturbing the nibble its neighbour shares with it.
TEST_F(FatTableEditorTest, Fat12EntriesKeepTheirNeighbours) {
  const CardImage image(scratch, {"fat12", Maker::Mkfs, 12, 2048, 512, {}});
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  // In FAT12, entry n starts at byte n*3/2; an even entry takes that byte and the low nibble of
  // the next, and an odd one takes the high nibble and the byte after. Entries 10 and 11 share
  // byte 16: 0xABC and 0x123 give bytes 0xBC, 0x3A, 0x12.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> values{
      {10, 0xABC}, {11, 0x123}, {12, 0xFED}, {13, 0x004}, {14, 0x800}, {200, 0xFFF}, {201, 0x00F}};
  for (const auto& [cluster, value] : values) ASSERT_TRUE(editor->SetFatEntry(cluster, value));
  for (const auto& [cluster, value] : values) EXPECT_EQ(editor->GetFatEntry(cluster), value) << cluster;
  // Changing one entry of each pair again leaves its partner as it was.
  ASSERT_TRUE(editor->SetFatEntry(11, 0x0000));
  // kEndOfChain is stored as FAT12's mark, 0xFFF.
  ASSERT_TRUE(editor->SetFatEntry(12, engine::kEndOfChain));
  EXPECT_EQ(editor->GetFatEntry(10), 0xABCu);
  EXPECT_EQ(editor->GetFatEntry(11), 0u);
  EXPECT_EQ(editor->GetFatEntry(12), 0xFFFu);
  EXPECT_EQ(editor->GetFatEntry(13), 0x004u);
  // Until this call the changes live only in the editor's window, and the raw reads below need
  // them on the image.
  ASSERT_TRUE(editor->WriteBackFat());

  const std::vector<std::byte> bytes = image.Bytes();
  const Layout layout = ReadLayout(bytes);
  // Both copies must carry the entries, and entries 9 and 15 must still be 0 beside them.
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 10), 0xABCu);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 11), 0u);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 12), 0xFFFu);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 13), 0x004u);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 14), 0x800u);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 9), 0u);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 15), 0u);
  }
}

// A FAT that starts at sector 251 puts the two bytes of cluster 1706's entry on both sides of
// the window's end (sector 256).
TEST_F(FatTableEditorTest, Fat12EntryAcrossTheWindowEnd) {
  // The extra mkfs.fat argument -R 251 sets 251 reserved sectors. Entry 1706 starts at FAT byte
  // 1706*3/2 = 2559, the last byte of FAT sector 4 (absolute 255). Its top nibble sits in byte
  // 2560, the first byte of sector 256, which it shares with entry 1707.
  const CardImage image(scratch, {"straddle", Maker::Mkfs, 12, 1536, 512, {"-R", "251"}});
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->geometry().reservedSectors, 251u);
  ASSERT_GT(editor->geometry().highestCluster, 1707u);
  // Entry 1707 shares byte 2560 with 1706, and 1705 ends just before byte 2559, so a straddling
  // write that spilled would show in them.
  ASSERT_TRUE(editor->SetFatEntry(1705, 0x321));
  ASSERT_TRUE(editor->SetFatEntry(1706, 0xABC));
  ASSERT_TRUE(editor->SetFatEntry(1707, 0x456));
  EXPECT_EQ(editor->GetFatEntry(1706), 0xABCu);
  ASSERT_TRUE(editor->WriteBackFat());
  const std::vector<std::byte> bytes = image.Bytes();
  const Layout layout = ReadLayout(bytes);
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 1705), 0x321u);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 1706), 0xABCu);
    EXPECT_EQ(RawFatEntry(bytes, layout, copy, 1707), 0x456u);
  }
}

// The top 4 bits of a FAT32 entry belong to no cluster number: they are read as 0 and kept.
TEST_F(FatTableEditorTest, Fat32EntriesKeepTheirTopBits) {
  const CardImage image(scratch, {"fat32", Maker::Mkfs, 32, 40000, 512, {}});
  {
    // Sets top bits straight on the first sector of the first FAT copy before any editor reads it.
    // Entry n sits at byte 4n, so entries 40 and 41 are at bytes 160 and 164.
    const std::shared_ptr<platform::storage::BlockDevice> disk = image.Open();
    const Layout layout = ReadLayout(image.Bytes());
    std::vector<std::byte> sector(512);
    ASSERT_TRUE(disk->Read(layout.reserved, 1, sector).ok());
    platform::Store32(sector, 40 * 4, 0xA0000000);
    platform::Store32(sector, 41 * 4, 0x50000000);
    ASSERT_TRUE(disk->Write(layout.reserved, 1, sector).ok());
  }
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  // Reads are masked to 28 bits, so 0xA0000000 reads as free.
  EXPECT_EQ(editor->GetFatEntry(40), 0u);
  ASSERT_TRUE(editor->SetFatEntry(40, 41));
  ASSERT_TRUE(editor->SetFatEntry(41, engine::kEndOfChain));
  EXPECT_EQ(editor->GetFatEntry(41), 0x0FFFFFFFu);
  ASSERT_TRUE(editor->WriteBackFat());
  const std::vector<std::byte> bytes = image.Bytes();
  const Layout layout = ReadLayout(bytes);
  // 41 is 0x29, written under the kept top nibble 0xA; the end-of-chain value 0x0FFFFFFF under 0x5
  // gives 0x5FFFFFFF.
  EXPECT_EQ(RawFatEntry(bytes, layout, 0, 40), 0xA0000029u);
  EXPECT_EQ(RawFatEntry(bytes, layout, 0, 41), 0x5FFFFFFFu);
  // The second copy takes the first copy's sectors whole.
  EXPECT_EQ(RawFatEntry(bytes, layout, 1, 40), 0xA0000029u);
}

// The same kEndOfChain becomes 0xFFF on FAT12 and 0xFFFF on FAT16, and the geometry recognises the
// value read back as an end of chain.
TEST_F(FatTableEditorTest, EndOfChainIsEachTypesMark) {
  for (const int bits : {12, 16}) {
    const CardImage image(scratch, {"eoc" + std::to_string(bits), Maker::Mkfs, bits, bits == 12 ? 2048u : 16384u, 0, {}});
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->SetFatEntry(5, engine::kEndOfChain));
    EXPECT_EQ(editor->GetFatEntry(5), bits == 12 ? 0xFFFu : 0xFFFFu);
    EXPECT_TRUE(editor->geometry().IsEndOfChain(editor->GetFatEntry(5)));
  }
}

// Changes stay in the window until they are written back, then reach every copy at once; a move
// to another window writes back the one held first.
TEST_F(FatTableEditorTest, WritesTheWindowBackToEveryCopy) {
  const CardImage image(scratch, {"copies", Maker::Mkfs, 32, 40000, 512, {}});
  const std::vector<std::byte> before = image.Bytes();
  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->SetFatEntry(100, 101));
  // The change is held in the window; nothing has reached the image yet.
  EXPECT_EQ(image.Bytes(), before);
  // Cluster 40000's entry lies in FAT sector 312, in the next window.
  ASSERT_EQ(editor->GetFatEntry(40000), 0u);
  ASSERT_TRUE(editor->SetFatEntry(40000, engine::kEndOfChain));
  const std::vector<std::byte> afterMove = image.Bytes();
  const Layout layout = ReadLayout(afterMove);
  // After the move, entry 100 from the first window is on both copies, while entry 40000, set only
  // in the new window, is still 0 on disk.
  EXPECT_EQ(RawFatEntry(afterMove, layout, 0, 100), 101u);
  EXPECT_EQ(RawFatEntry(afterMove, layout, 1, 100), 101u);
  EXPECT_EQ(RawFatEntry(afterMove, layout, 0, 40000), 0u);
  // Writing back the second window puts entry 40000 on disk and leaves the two copies identical.
  ASSERT_TRUE(editor->WriteBackFat());
  const std::vector<std::byte> after = image.Bytes();
  EXPECT_EQ(RawFatEntry(after, layout, 0, 40000), 0x0FFFFFFFu);
  EXPECT_EQ(FatCopy(after, layout, 0), FatCopy(after, layout, 1));
}

TEST_F(FatTableEditorTest, FindsFreeClustersForwardOnly) {
  const CardImage image(scratch, {"free", Maker::Mkfs, 12, 1024, 512, {}});
  // With 512-byte clusters the files take 3, 1 and 2 clusters; deleting b.bin leaves 5 clusters in
  // use.
  image.PutFile("a.bin", std::vector<std::byte>(3 * 512, std::byte{1}));
  image.PutFile("b.bin", std::vector<std::byte>(512, std::byte{2}));
  image.PutFile("c.bin", std::vector<std::byte>(2 * 512, std::byte{3}));
  image.DeleteFile("b.bin");
  const std::vector<std::byte> bytes = image.Bytes();
  const Layout layout = ReadLayout(bytes);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t cluster = 2; cluster <= layout.clusters + 1; ++cluster) {
    if (RawFatEntry(bytes, layout, 0, cluster) == 0) expected.push_back(cluster);
  }
  ASSERT_EQ(expected.size(), layout.clusters - 5);

  const std::unique_ptr<FatTableEditor> editor = OpenEditor(image);
  ASSERT_NE(editor, nullptr);
  std::vector<std::uint32_t> found;
  // Each call goes on past the cluster it last returned, so the loop sees every free cluster once,
  // in ascending order, until kNoFreeCluster.
  for (std::uint32_t cluster = editor->FindFreeCluster(); cluster != engine::kNoFreeCluster;
       cluster = editor->FindFreeCluster()) {
    found.push_back(cluster);
  }
  EXPECT_EQ(found, expected);
  // Once the end is reached, the search does not start over from the beginning.
  EXPECT_EQ(editor->FindFreeCluster(), engine::kNoFreeCluster);
}

TEST_F(FatTableEditorTest, AnUnreadableFatAnswersUnreadable) {
  const CardImage image(scratch, {"unreadable", Maker::Mkfs, 16, 16384, 2048, {}});
  auto partition = std::make_unique<BlockDevicePartition>(image.Open());
  // control keeps a reference to the partition after ownership moves into the editor, so the test
  // can make it fail only after Open has read the volume.
  BlockDevicePartition& control = *partition;
  const std::unique_ptr<FatTableEditor> editor = FatTableEditor::Open(std::move(partition), prompt, waits.Wait());
  ASSERT_NE(editor, nullptr);
  // With this many failures every retry fails; the prompt, given no answer, cancels, so each call
  // asks once and gives up.
  control.failNext = 100000;
  control.failWith = platform::ERROR_READ_FAULT;
  EXPECT_EQ(editor->GetFatEntry(7), engine::kFatUnreadable);
  EXPECT_EQ(editor->FindFreeCluster(), engine::kFatUnreadable);
  EXPECT_EQ(prompt.asked.size(), 2u);
}

}  // namespace
}  // namespace storagecard_test
