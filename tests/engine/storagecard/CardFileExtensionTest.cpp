// Lengthening a card file in the FAT of images that mkfs.fat or our formatter made and mtools
// filled, judged by fsck.fat, mtools and a reading of the FAT from the image's bytes: the chain's
// length, both FAT copies, the entry's size, neighbours that share a FAT12 entry's bytes, the
// top bits of FAT32 entries, a volume without room, and writes failing part way.
#include "engine/storagecard/CardFileExtension.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/core/LittleEndian.h"
#include "platform/core/Win32Errors.h"
#include "tests/engine/storagecard/CardImages.h"
#include "tests/engine/storagecard/StorageCardDoubles.h"
#include "tests/support/FaultInjectingDevice.h"

namespace storagecard_test {
namespace {

using engine::FatTableEditor;

constexpr std::uint32_t kHeaderBytes = 1024;

std::vector<std::byte> Clusters(std::size_t count, std::uint32_t clusterBytes, std::uint8_t fill) {
  return std::vector<std::byte>(count * clusterBytes, std::byte{fill});
}

// A card file of 512 bytes in Velnor\Data, with used and free clusters after it in turn, so the
// clusters the extension takes lie between clusters of other files.
void PrepareCard(const CardImage& image, std::uint32_t clusterBytes) {
  image.PutCardFile("Photos.nbl");
  for (int i = 0; i < 12; ++i) image.PutFile("f" + std::to_string(i), Clusters(1, clusterBytes, 0x40));
  for (int i = 1; i < 12; i += 2) image.DeleteFile("f" + std::to_string(i));
}

std::uint32_t FirstCluster(const std::vector<std::byte>& image, const engine::DirEntryPlace& place, int fatBits) {
  const std::size_t at = std::size_t{place.sector} * 512 + std::size_t{place.index} * 32;
  const std::uint32_t high = fatBits == 32 ? platform::Load16(image, at + 20) : 0;
  return (high << 16) | platform::Load16(image, at + 26);
}

class CardFileExtensionTest : public ::testing::Test {
 protected:
  std::unique_ptr<FatTableEditor> OpenEditor(std::shared_ptr<platform::storage::BlockDevice> disk) {
    return FatTableEditor::Open(std::make_unique<BlockDevicePartition>(std::move(disk)), prompt, waits.Wait());
  }

  static engine::DirEntryPlace Locate(FatTableEditor& editor) {
    const std::optional<engine::DirEntryPlace> place = engine::FindFileEntry(editor, u"Velnor\\Data\\Photos.nbl");
    EXPECT_TRUE(place);
    return place.value_or(engine::DirEntryPlace{});
  }

  // What mtools reads of the card file, and fsck.fat's verdict on the whole image.
  void ExpectCardFileOf(const CardImage& image, std::uint32_t length) {
    const storage_test::ToolResult read = image.Read("Velnor/Data/Photos.nbl");
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    ASSERT_EQ(read.output.size(), length);
    EXPECT_EQ(read.output.substr(0, 512), std::string(512, '\x01'));
    const storage_test::ToolResult listed = image.List("Velnor/Data");
    EXPECT_NE(listed.output.find(std::to_string(length)), std::string::npos) << listed.output;
    const storage_test::ToolResult check = image.Check();
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  }

  storage_test::Scratch scratch;
  ScriptedPrompt prompt;
  WaitCounter waits;
};

struct ExtensionCase {
  ImagePlan plan;
  std::uint32_t cardBytes;
};

class ExtendsTheChain : public CardFileExtensionTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtendsTheChain, ToTheCardsLengthInEveryFatCopy) {
  const ExtensionCase& c = GetParam();
  const CardImage image(scratch, c.plan);
  PrepareCard(image, c.plan.clusterBytes);
  const std::vector<std::byte> before = image.Bytes();
  const Layout layout = ReadLayout(before);
  const std::uint32_t length = c.cardBytes + kHeaderBytes;
  const std::uint32_t needed = (length - 1) / layout.bytesPerCluster() + 1;

  engine::DirEntryPlace place;
  {
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(image.Open());
    ASSERT_NE(editor, nullptr);
    place = Locate(*editor);
    ASSERT_TRUE(engine::ExtendFileChain(*editor, place, length)) << platform::GetLastError();
  }
  const std::vector<std::byte> after = image.Bytes();
  const std::vector<std::uint32_t> chain = Chain(after, layout, FirstCluster(after, place, layout.fatBits));
  ASSERT_EQ(chain.size(), needed);
  EXPECT_TRUE(IsEndMark(layout, RawFatEntry(after, layout, 0, chain.back())));
  for (std::uint32_t copy = 1; copy < layout.fats; ++copy) {
    EXPECT_TRUE(FatCopy(after, layout, 0) == FatCopy(after, layout, copy)) << "FAT copy " << copy;
  }
  // Every entry the chain does not hold is as it was, the neighbours of FAT12 entries included.
  const std::set<std::uint32_t> linked(chain.begin(), chain.end());
  for (std::uint32_t cluster = 0; cluster <= layout.clusters + 1; ++cluster) {
    if (linked.count(cluster) != 0) continue;
    ASSERT_EQ(RawFatEntry(after, layout, 0, cluster), RawFatEntry(before, layout, 0, cluster)) << cluster;
  }
  // The clusters came from the holes between the other files first: forward from cluster 2.
  EXPECT_TRUE(std::is_sorted(chain.begin() + 1, chain.end()));
  EXPECT_TRUE(prompt.asked.empty());
  ExpectCardFileOf(image, length);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ExtendsTheChain,
    ::testing::Values(
        // 1 MB on FAT16 with 2048-byte clusters: 1049600 bytes in 513 clusters.
        ExtensionCase{{"mkfs16_1MB", Maker::Mkfs, 16, 16384, 2048, {}}, 1048576},
        ExtensionCase{{"mkfs12", Maker::Mkfs, 12, 2048, 512, {}}, 512 * 1024},
        // Past the first window of the FAT: 40962 clusters of 512 bytes.
        ExtensionCase{{"mkfs32", Maker::Mkfs, 32, 40000, 512, {}}, 20 * 1048576},
        ExtensionCase{{"ours12", Maker::Formatter, 12, 4096, 1024, {}}, 1048576},
        ExtensionCase{{"ours16", Maker::Formatter, 16, 32768, 2048, {}}, 8 * 1048576},
        ExtensionCase{{"ours32", Maker::Formatter, 32, 65536, 512, {}}, 24 * 1048576},
        // A card of size 0 is its header alone: 1024 bytes.
        ExtensionCase{{"mkfs16_empty", Maker::Mkfs, 16, 16384, 512, {}}, 0}),
    [](const ::testing::TestParamInfo<ExtensionCase>& tested) { return tested.param.plan.name; });

TEST_F(CardFileExtensionTest, KeepsTheTopBitsOfFat32Entries) {
  const CardImage image(scratch, {"topbits", Maker::Mkfs, 32, 40000, 512, {}});
  image.PutCardFile("Photos.nbl");
  Layout layout = ReadLayout(image.Bytes());
  // Free entries with their top bits set still read as free.
  {
    const std::shared_ptr<platform::storage::BlockDevice> disk = image.Open();
    std::vector<std::byte> sector(512);
    ASSERT_TRUE(disk->Read(layout.reserved, 1, sector).ok());
    for (std::size_t entry = 2; entry < 128; ++entry) {
      if (platform::Load32(sector, entry * 4) == 0) platform::Store32(sector, entry * 4, 0xA0000000);
    }
    ASSERT_TRUE(disk->Write(layout.reserved, 1, sector).ok());
  }
  engine::DirEntryPlace place;
  {
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(image.Open());
    ASSERT_NE(editor, nullptr);
    place = Locate(*editor);
    ASSERT_TRUE(engine::ExtendFileChain(*editor, place, 60 * 512));
  }
  const std::vector<std::byte> after = image.Bytes();
  const std::vector<std::uint32_t> chain = Chain(after, layout, FirstCluster(after, place, 32));
  ASSERT_EQ(chain.size(), 60u);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const std::uint32_t raw = RawFatEntry(after, layout, 0, chain[i]);
    EXPECT_EQ(raw & 0xF0000000, 0xA0000000u) << chain[i];
    EXPECT_EQ(raw & 0x0FFFFFFF, i + 1 < chain.size() ? chain[i + 1] : 0x0FFFFFFFu) << chain[i];
  }
  ExpectCardFileOf(image, 60 * 512);
}

TEST_F(CardFileExtensionTest, AVolumeWithoutRoomIsLeftAsItWas) {
  const CardImage image(scratch, {"full", Maker::Mkfs, 12, 1024, 512, {}});
  image.PutCardFile("Photos.nbl");
  const std::vector<std::byte> before = image.Bytes();
  {
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(image.Open());
    ASSERT_NE(editor, nullptr);
    const engine::DirEntryPlace place = Locate(*editor);
    platform::SetLastError(0);
    EXPECT_FALSE(engine::ExtendFileChain(*editor, place, 2 * 1048576 + kHeaderBytes));
    EXPECT_EQ(platform::GetLastError(), engine::kErrorDiskFull);
  }
  EXPECT_TRUE(image.Bytes() == before);
  ExpectCardFileOf(image, 512);
}

enum class FailAt { FirstCopyMidway, SecondCopy, DirectorySector };

struct RollBackCase {
  const char* name;
  ImagePlan plan;
  FailAt at;
};

class RollsBack : public CardFileExtensionTest, public ::testing::WithParamInterface<RollBackCase> {};

// A write fails for good part way; the user, asked, cancels (after the card came back, so the
// roll-back's writes reach it). The FAT and the entry are as before the extension.
TEST_P(RollsBack, AfterAWriteFailsPartWay) {
  const RollBackCase& c = GetParam();
  const CardImage image(scratch, c.plan);
  image.PutCardFile("Photos.nbl");
  const std::vector<std::byte> before = image.Bytes();
  const Layout layout = ReadLayout(before);
  // The extension's writes: the FSInfo sector on FAT32, then the window's FAT sectors to each
  // copy (window 0: from the first FAT sector up to sector 256), then the directory sector.
  const std::uint32_t fsInfo = layout.fatBits == 32 ? 1 : 0;
  const std::uint32_t windowSectors = std::min(257u, layout.reserved + layout.sectorsPerFat) - layout.reserved;
  std::uint64_t budget = 0;
  switch (c.at) {
    case FailAt::FirstCopyMidway:
      budget = fsInfo + windowSectors / 2;
      break;
    case FailAt::SecondCopy:
      budget = fsInfo + windowSectors;
      break;
    case FailAt::DirectorySector:
      budget = fsInfo + 2 * std::uint64_t{windowSectors};
      break;
  }
  const auto faulty = std::make_shared<platform::storage::FaultInjectingDevice>(image.Open());
  prompt.answer = [&](std::size_t) {
    faulty->Heal();
    return false;
  };
  {
    const std::unique_ptr<FatTableEditor> editor = OpenEditor(faulty);
    ASSERT_NE(editor, nullptr);
    const engine::DirEntryPlace place = Locate(*editor);
    faulty->FailWritesAfter(budget);
    platform::SetLastError(0);
    EXPECT_FALSE(engine::ExtendFileChain(*editor, place, 100 * layout.bytesPerCluster()));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_WRITE_FAULT);
  }
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].second, u"Write Sector");
  const std::vector<std::byte> after = image.Bytes();
  for (std::uint32_t copy = 0; copy < layout.fats; ++copy) {
    EXPECT_TRUE(FatCopy(after, layout, copy) == FatCopy(before, layout, 0)) << "FAT copy " << copy;
  }
  ExpectCardFileOf(image, 512);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, RollsBack,
    ::testing::Values(RollBackCase{"Fat12FirstCopy", {"rb12a", Maker::Mkfs, 12, 2048, 512, {}}, FailAt::FirstCopyMidway},
                      RollBackCase{"Fat12SecondCopy", {"rb12b", Maker::Mkfs, 12, 2048, 512, {}}, FailAt::SecondCopy},
                      RollBackCase{"Fat16Directory", {"rb16", Maker::Formatter, 16, 16384, 2048, {}},
                                   FailAt::DirectorySector},
                      RollBackCase{"Fat16SecondCopy", {"rb16b", Maker::Mkfs, 16, 16384, 2048, {}}, FailAt::SecondCopy},
                      RollBackCase{"Fat32FirstCopy", {"rb32a", Maker::Mkfs, 32, 40000, 512, {}},
                                   FailAt::FirstCopyMidway},
                      RollBackCase{"Fat32SecondCopy", {"rb32b", Maker::Formatter, 32, 65536, 512, {}},
                                   FailAt::SecondCopy},
                      RollBackCase{"Fat32Directory", {"rb32c", Maker::Mkfs, 32, 40000, 512, {}},
                                   FailAt::DirectorySector}),
    [](const ::testing::TestParamInfo<RollBackCase>& tested) { return tested.param.name; });

TEST_F(CardFileExtensionTest, ClustersForALength) {
  EXPECT_EQ(engine::ClustersFor(0, 512), 1u);
  EXPECT_EQ(engine::ClustersFor(1, 512), 1u);
  EXPECT_EQ(engine::ClustersFor(512, 512), 1u);
  EXPECT_EQ(engine::ClustersFor(513, 512), 2u);
  EXPECT_EQ(engine::ClustersFor(1049600, 2048), 513u);
}

}  // namespace
}  // namespace storagecard_test
