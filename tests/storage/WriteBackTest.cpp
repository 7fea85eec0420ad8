// Metadata write-back without a sync: what WriteBack() and closing a file put on the device, seen
// by a second mount of the device's bytes alone, and what it costs when nothing waits.
#include <gtest/gtest.h>

#include "platform/storage/fat/Formatter.h"
#include "tests/storage/VolumeFixture.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::MemoryDisk;

// Counts what reaches the device it wraps. Used from one thread.
class CountingDevice final : public BlockDevice {
 public:
  // Both sizes come from the wrapped device, so the volume sees the same geometry with or without
  // the counter in between.
  explicit CountingDevice(std::shared_ptr<BlockDevice> inner) : inner_(std::move(inner)) {}
  std::uint32_t sectorSize() const override { return inner_->sectorSize(); }
  std::uint64_t sectorCount() const override { return inner_->sectorCount(); }
  Status Flush() override {
    ++flushes;
    return inner_->Flush();
  }

  // Reads and writes count sectors (each call adds its count), while flushes count calls; tests
  // compare a snapshot taken before an action with the value after it.
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::uint64_t flushes = 0;

 protected:
  // The count is added before forwarding, so a read the inner device refuses is still counted.
  Status ReadSectors(std::uint64_t lba, std::uint32_t count, std::span<std::byte> buffer) override {
    reads += count;
    return inner_->Read(lba, count, buffer);
  }
  Status WriteSectors(std::uint64_t lba, std::uint32_t count, std::span<const std::byte> data) override {
    writes += count;
    return inner_->Write(lba, count, data);
  }

 private:
  const std::shared_ptr<BlockDevice> inner_;
};

// What another reader of the device finds now: a read-only mount of a copy of its bytes.
std::shared_ptr<FatVolume> MountCopy(const MemoryDisk& disk) {
  MountOptions options;
  options.readOnly = true;
  auto copy = FatVolume::Mount(std::make_shared<MemoryDisk>(disk.Snapshot(), 512), options);
  EXPECT_TRUE(IsOk(copy));
  // Returns null when the mount failed, after the EXPECT has recorded the failure.
  return copy ? *copy : nullptr;
}

// One FAT type with a disk size in sectors large enough to format that type.
struct WriteBackCase {
  FatType type;
  std::uint64_t sectors;
};

class WriteBack : public ::testing::TestWithParam<WriteBackCase> {
 protected:
  void SetUp() override {
    disk = std::make_shared<MemoryDisk>(GetParam().sectors);
    FormatOptions format;
    format.type = GetParam().type;
    format.bytesPerCluster = 512;
    ASSERT_TRUE(IsOk(FormatVolume(*disk, format)));
    // The counter wraps the disk only after formatting, so its counts start at the mount.
    device = std::make_shared<CountingDevice>(disk);
    auto mounted = FatVolume::Mount(device);
    ASSERT_TRUE(IsOk(mounted));
    volume = *mounted;
  }

  std::shared_ptr<MemoryDisk> disk;
  std::shared_ptr<CountingDevice> device;
  std::shared_ptr<FatVolume> volume;
};

TEST_P(WriteBack, PutsWaitingMetadataOnTheDeviceWithoutASync) {
  ASSERT_TRUE(IsOk(volume->MakeDirectory(u"Folder")));
  auto file = volume->Create(u"Folder/A Fresh File.txt", true);
  ASSERT_TRUE(IsOk(file));
  std::mt19937 random(1);
  const auto data = RandomBytes(random, 3000);
  ASSERT_EQ(file->Write(0, data).value(), data.size());
  // The write leaves directory entries waiting in memory, so a copy of the disk does not yet show
  // even the folder.
  EXPECT_TRUE(volume->HasUnwrittenMetadata());
  EXPECT_EQ(ErrorOf(MountCopy(*disk)->Stat(u"Folder")), StorageError::NotFound);

  // A snapshot, so the test checks that WriteBack adds no flush, not what the mount did before.
  const std::uint64_t flushes = device->flushes;
  ASSERT_TRUE(IsOk(volume->WriteBack()));
  EXPECT_EQ(device->flushes, flushes);  // no request for stable storage
  EXPECT_FALSE(volume->HasUnwrittenMetadata());
  auto copy = MountCopy(*disk);
  // The lower-case spelling still finds the file, so the copy's lookup ignores case.
  auto info = copy->Stat(u"folder/a fresh file.txt");
  ASSERT_TRUE(IsOk(info));
  EXPECT_EQ(info->size, data.size());
  EXPECT_EQ(ReadWhole(*copy, u"Folder/A Fresh File.txt").value(), data);
  // The copy counts free clusters from its own view of the disk, so the FAT written back must
  // match the live volume's allocation.
  EXPECT_EQ(copy->Stats()->freeClusters, volume->Stats()->freeClusters);
  if (GetParam().type == FatType::Fat32) {
    std::vector<std::byte> sector(512);
    // On FAT32, sector 1 is read as the FSInfo sector; its free count must be written back too,
    // not just the FAT.
    ASSERT_TRUE(IsOk(disk->Read(1, 1, sector)));
    EXPECT_EQ(ParseFsInfo(sector)->freeCount, volume->Stats()->freeClusters);
  }

  // Nothing waits: nothing is read or written.
  const std::uint64_t reads = device->reads;
  const std::uint64_t writes = device->writes;
  // With nothing waiting, a second WriteBack must not touch the device at all.
  ASSERT_TRUE(IsOk(volume->WriteBack()));
  EXPECT_EQ(device->reads, reads);
  EXPECT_EQ(device->writes, writes);
  // Flush, unlike WriteBack, asks the device for stable storage exactly once.
  ASSERT_TRUE(IsOk(volume->Flush()));
  EXPECT_EQ(device->flushes, flushes + 1);
  ASSERT_TRUE(IsOk(file->Close()));
}

// Closing a file that was never written still puts its directory entry, with size 0, on the
// device.
TEST_P(WriteBack, AFileCreatedAndClosedUnwrittenReachesTheDevice) {
  auto file = volume->Create(u"Empty But Named.txt", true);
  ASSERT_TRUE(IsOk(file));
  ASSERT_TRUE(IsOk(file->Close()));
  EXPECT_FALSE(volume->HasUnwrittenMetadata());
  auto info = MountCopy(*disk)->Stat(u"Empty But Named.txt");
  ASSERT_TRUE(IsOk(info));
  EXPECT_EQ(info->size, 0u);
}

// The delete stays waiting in memory, and closing an unrelated file writes back all waiting
// metadata, the delete included.
TEST_P(WriteBack, AFileClosedAfterADeleteElsewhereTakesTheDeleteAlong) {
  ASSERT_TRUE(IsOk(WriteWhole(*volume, u"old.txt", Bytes("old"))));
  ASSERT_TRUE(IsOk(volume->Delete(u"old.txt")));
  EXPECT_TRUE(volume->HasUnwrittenMetadata());
  auto reader = volume->Create(u"other.txt", false);
  ASSERT_TRUE(IsOk(reader));
  ASSERT_TRUE(IsOk(reader->Close()));
  EXPECT_EQ(ErrorOf(MountCopy(*disk)->Stat(u"old.txt")), StorageError::NotFound);
}

// The test name suffix is the FatType's integer value, not a spelled-out name.
INSTANTIATE_TEST_SUITE_P(Fat, WriteBack,
                         ::testing::Values(WriteBackCase{FatType::Fat12, 4096}, WriteBackCase{FatType::Fat16, 32768},
                                           WriteBackCase{FatType::Fat32, 81920}),
                         [](const auto& test) { return "Fat" + std::to_string(static_cast<int>(test.param.type)); });

// A read-only mount writes no sector through WriteBack or Unmount; once unmounted, a volume
// reports nothing waiting and WriteBack fails with Unmounted.
TEST(WriteBackLimits, ReadOnlyVolumesWriteNothingAndUnmountedOnesRefuse) {
  VolumeFixture fixture(8192);
  ASSERT_TRUE(IsOk(WriteWhole(fixture.volume(), u"kept.txt", Bytes("kept"))));
  ASSERT_TRUE(IsOk(fixture.volume().Flush()));
  // Copied after Flush, so kept.txt is in the bytes the read-only mount sees.
  auto device = std::make_shared<CountingDevice>(std::make_shared<MemoryDisk>(fixture.disk().Snapshot(), 512));
  MountOptions options;
  options.readOnly = true;
  auto readOnly = FatVolume::Mount(device, options);
  ASSERT_TRUE(IsOk(readOnly));
  EXPECT_EQ(Text(ReadWhole(**readOnly, u"kept.txt").value()), "kept");
  EXPECT_FALSE((*readOnly)->HasUnwrittenMetadata());
  EXPECT_TRUE(IsOk((*readOnly)->WriteBack()));
  ASSERT_TRUE(IsOk((*readOnly)->Unmount()));
  EXPECT_EQ(device->writes, 0u);

  // The file is created but left open; Unmount must still write its entry, leaving nothing
  // waiting.
  ASSERT_TRUE(IsOk(fixture.volume().Create(u"late", true)));
  ASSERT_TRUE(IsOk(fixture.volume().Unmount()));
  EXPECT_FALSE(fixture.volume().HasUnwrittenMetadata());
  EXPECT_EQ(ErrorOf(fixture.volume().WriteBack()), StorageError::Unmounted);
}

}  // namespace
}  // namespace storage_test
