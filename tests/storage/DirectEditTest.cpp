// What a program that edits the FAT directly (with the volume dismounted) relies on: a long
// name sits on the sectors right before its short entry, metadata is on the device once a
// written file is closed, and a free count it did not update is not believed at the next mount.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"
#include "platform/storage/fat/Directory.h"
#include "tests/storage/VolumeFixture.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::Load32;
using platform::Store32;

TEST(FatDirectEdit, LongNamesStayOnTheSectorsBeforeTheirShortEntry) {
  // One sector per cluster, and a file taking a cluster after each of the folder's, so the
  // folder's clusters are scattered and many names would otherwise cross into a distant one.
  VolumeFixture fixture(32768, Clusters(512, FatType::Fat16));
  FatVolume& volume = fixture.volume();
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"Velnor")));
  for (int i = 0; i < 60; ++i) {
    const std::u16string number = platform::Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(IsOk(volume.Create(u"Velnor/Card file with a long name " + number + u".nbl", true)));
    ASSERT_TRUE(IsOk(WriteWhole(volume, u"spacer " + number, std::vector<std::byte>(100))));
  }
  ASSERT_TRUE(IsOk(volume.Flush()));

  std::vector<std::byte> boot(512);
  ASSERT_TRUE(IsOk(fixture.disk().Read(0, 1, boot)));
  VolumeCore core(fixture.sharedDisk(), *ParseBootSector(boot), 64, [] { return kFixedTime; });
  ASSERT_TRUE(IsOk(core.fat.Load(0)));
  auto folder = Directory::Open(core, fixture.volume().Stat(u"Velnor")->firstCluster);
  ASSERT_TRUE(IsOk(folder));
  std::set<std::uint32_t> clusters;
  int named = 0;
  ASSERT_TRUE(IsOk(folder->Scan([&](const DirItem& item) {
    EXPECT_FALSE(item.longName.empty());
    for (std::uint32_t slot = item.firstSlot; slot < item.shortSlot; ++slot) {
      const std::uint32_t here = folder->Address(slot).sector;
      const std::uint32_t next = folder->Address(slot + 1).sector;
      EXPECT_TRUE(next == here || next == here + 1) << platform::Utf16ToUtf8(item.longName);
    }
    ++named;
    return true;
  })));
  EXPECT_EQ(named, 60);
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(FatDirectEdit, AClosedFileIsOnTheDeviceAndAStaleFreeCountIsNotBelieved) {
  VolumeFixture fixture(81920, Clusters(512, FatType::Fat32));
  {
    auto file = fixture.volume().Create(u"Card.nbl", true);
    ASSERT_TRUE(IsOk(file));
    ASSERT_TRUE(IsOk(file->Write(0, std::vector<std::byte>(512, std::byte{1}))));
    ASSERT_TRUE(IsOk(file->Close()));
  }
  // Without a flush, a reader of the raw device sees the new file's entry and its cluster.
  auto raw = FatVolume::Mount(std::make_shared<platform::storage::MemoryDisk>(fixture.disk().Snapshot(), 512));
  ASSERT_TRUE(IsOk(raw));
  EXPECT_EQ((*raw)->Stat(u"card.nbl")->size, 512u);
  const std::uint32_t trueFree = (*raw)->Stats()->freeClusters;

  // An editor links clusters behind the volume's back and leaves FSInfo as it was.
  fixture.Dismount();
  std::vector<std::byte> info(512);
  ASSERT_TRUE(IsOk(fixture.disk().Read(1, 1, info)));
  Store32(info, 488, trueFree + 1000);
  ASSERT_TRUE(IsOk(fixture.disk().Write(1, 1, info)));
  fixture.Remount();
  EXPECT_EQ(fixture.volume().Stats()->freeClusters, trueFree);
  ASSERT_TRUE(IsOk(fixture.volume().Flush()));
  ASSERT_TRUE(IsOk(fixture.disk().Read(1, 1, info)));
  EXPECT_EQ(Load32(info, 488), trueFree);
}

}  // namespace
}  // namespace storage_test
