// The sector devices: bounds, transfers, partial failures and partition windows.
#include <gtest/gtest.h>

#include "platform/storage/device/ImageFileDevice.h"
#include "platform/storage/device/PartitionView.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/FaultInjectingDevice.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using platform::storage::FaultInjectingDevice;
using platform::storage::ImageFileDevice;
using platform::storage::MemoryDisk;
using platform::storage::PartitionView;

// Fills a buffer with one byte value, so a read can tell which write reached a sector.
std::vector<std::byte> Filled(std::size_t bytes, std::uint8_t value) {
  return std::vector<std::byte>(bytes, std::byte{value});
}

// Every device refuses the same bad requests, before any byte moves.
void ExpectBoundsRefused(BlockDevice& device) {
  // The device needs at least one sector: on an empty one `count - 1` below would wrap to
  // UINT64_MAX.
  const std::uint32_t size = device.sectorSize();
  const std::uint64_t count = device.sectorCount();
  std::vector<std::byte> one(size);
  std::vector<std::byte> two(2 * static_cast<std::size_t>(size));
  // Starting at sectorCount is one past the end; starting at count - 1 with two sectors runs one
  // past it.
  EXPECT_EQ(ErrorOf(device.Read(count, 1, one)), StorageError::OutOfRange);
  EXPECT_EQ(ErrorOf(device.Read(count - 1, 2, two)), StorageError::OutOfRange);
  EXPECT_EQ(ErrorOf(device.Write(count, 1, one)), StorageError::OutOfRange);
  // A start of UINT64_MAX plus one sector wraps to 0, so a range check on that sum alone would let
  // this through.
  EXPECT_EQ(ErrorOf(device.Write(UINT64_MAX, 1, one)), StorageError::OutOfRange);
  EXPECT_EQ(ErrorOf(device.Read(0, 2, one)), StorageError::InvalidArgument);  // buffer too small
  EXPECT_EQ(ErrorOf(device.Write(0, 1, two)), StorageError::InvalidArgument);  // buffer too large
  // The last sector and a zero-sector read with an empty buffer both succeed, placing the refusals
  // above exactly at the edge.
  EXPECT_TRUE(IsOk(device.Read(count - 1, 1, one)));
  EXPECT_TRUE(IsOk(device.Read(0, 0, {})));
}

TEST(StorageMemoryDisk, ReadsWhatWasWrittenAndRefusesOutsideRequests) {
  MemoryDisk disk(16);
  EXPECT_EQ(disk.sectorSize(), 512u);
  EXPECT_EQ(disk.sectorCount(), 16u);
  ASSERT_TRUE(IsOk(disk.Write(3, 2, Filled(1024, 0xAB))));
  std::vector<std::byte> back(1536);
  // Sectors 2 to 4: byte 0 is the unwritten sector 2, byte 512 starts sector 3 and byte 1535 ends
  // sector 4.
  ASSERT_TRUE(IsOk(disk.Read(2, 3, back)));
  EXPECT_EQ(back[0], std::byte{0});
  EXPECT_EQ(back[512], std::byte{0xAB});
  EXPECT_EQ(back[1535], std::byte{0xAB});
  ExpectBoundsRefused(disk);
  const auto snapshot = disk.Snapshot();
  EXPECT_EQ(snapshot.size(), 16u * 512);
  EXPECT_EQ(snapshot[3 * 512], std::byte{0xAB});
}

TEST(StorageImageFile, CreatesOpensAndTransfersWithBounds) {
  Scratch scratch;
  const auto path = scratch.Path("disk.img");
  {
    // 64 KiB of 512-byte sectors is 128 sectors, so sector 127 is the last.
    auto created = ImageFileDevice::Create(path, 64 * 1024);
    ASSERT_TRUE(IsOk(created));
    EXPECT_EQ((*created)->sectorCount(), 128u);
    ASSERT_TRUE(IsOk((*created)->Write(127, 1, Filled(512, 0x5A))));
    ASSERT_TRUE(IsOk((*created)->Flush()));
    ExpectBoundsRefused(**created);
  }
  EXPECT_EQ(std::filesystem::file_size(path), 64u * 1024);
  EXPECT_EQ(ErrorOf(ImageFileDevice::Create(path, 512)), StorageError::AlreadyExists);
  EXPECT_EQ(ErrorOf(ImageFileDevice::Create(scratch.Path("odd.img"), 1000)), StorageError::InvalidArgument);
  EXPECT_EQ(ErrorOf(ImageFileDevice::Open(scratch.Path("missing.img"), ImageFileDevice::Access::ReadOnly)),
            StorageError::NotFound);

  // With 4096-byte sectors the file is 65536 / 4096 = 16 sectors; sector 15 covers bytes 61440 to
  // 65535, ending in the 0x5A sector and starting in unwritten ones.
  auto readOnly = ImageFileDevice::Open(path, ImageFileDevice::Access::ReadOnly, 4096);
  ASSERT_TRUE(IsOk(readOnly));
  EXPECT_EQ((*readOnly)->sectorCount(), 16u);
  std::vector<std::byte> last(4096);
  ASSERT_TRUE(IsOk((*readOnly)->Read(15, 1, last)));
  EXPECT_EQ(last[4095], std::byte{0x5A});
  EXPECT_EQ(last[0], std::byte{0});
  EXPECT_EQ(ErrorOf((*readOnly)->Write(0, 1, last)), StorageError::ReadOnly);
  EXPECT_EQ(ErrorOf(ImageFileDevice::Open(path, ImageFileDevice::Access::ReadOnly, 1000)),
            StorageError::InvalidArgument);
}

TEST(StorageImageFile, NeverFollowsALinkAndDropsAPartialLastSector) {
  Scratch scratch;
  const auto path = scratch.Path("real.img");
  // 1000 bytes is one whole 512-byte sector plus 488 bytes, which sectorCount leaves out.
  SaveImage(Filled(1000, 1), path);
  std::filesystem::create_symlink(path, scratch.Path("link.img"));
  EXPECT_EQ(ErrorOf(ImageFileDevice::Open(scratch.Path("link.img"), ImageFileDevice::Access::ReadWrite)),
            StorageError::AccessDenied);
  auto device = ImageFileDevice::Open(path, ImageFileDevice::Access::ReadWrite);
  ASSERT_TRUE(IsOk(device));
  EXPECT_EQ((*device)->sectorCount(), 1u);
}

TEST(StorageFaultInjection, StoresTheSectorsBeforeTheLimitThenFails) {
  auto disk = std::make_shared<MemoryDisk>(32);
  FaultInjectingDevice faulty(disk);
  ASSERT_TRUE(IsOk(faulty.Write(0, 2, Filled(1024, 1))));
  // The budget counts from this call: the next one-sector write uses one of three, leaving two.
  faulty.FailWritesAfter(3);
  ASSERT_TRUE(IsOk(faulty.Write(4, 1, Filled(512, 2))));
  // Two of these four sectors still fit in the budget: they land, the rest does not.
  EXPECT_EQ(ErrorOf(faulty.Write(8, 4, Filled(2048, 3))), StorageError::Io);
  EXPECT_EQ(ErrorOf(faulty.Write(20, 1, Filled(512, 4))), StorageError::Io);
  EXPECT_EQ(ErrorOf(faulty.Flush()), StorageError::Io);
  // sectorsWritten spans the device's whole life: 2 before the limit, 1, then the 2 that fit, 5 in
  // all.
  EXPECT_EQ(faulty.sectorsWritten(), 5u);
  const auto bytes = disk->Snapshot();
  EXPECT_EQ(bytes[8 * 512], std::byte{3});
  EXPECT_EQ(bytes[9 * 512 + 511], std::byte{3});
  // Sector 10, the third of the torn write, and sector 20 stay zero.
  EXPECT_EQ(bytes[10 * 512], std::byte{0});
  EXPECT_EQ(bytes[20 * 512], std::byte{0});

  faulty.FailReadsAfter(1);
  std::vector<std::byte> buffer(1024);
  EXPECT_EQ(ErrorOf(faulty.Read(0, 2, buffer)), StorageError::Io);
  // Heal lifts both the read and the write limits.
  faulty.Heal();
  EXPECT_TRUE(IsOk(faulty.Read(0, 2, buffer)));
  EXPECT_TRUE(IsOk(faulty.Write(20, 1, Filled(512, 4))));
  ExpectBoundsRefused(faulty);
}

TEST(StoragePartitionView, MapsSectorsAndRefusesAnythingOutsideItsWindow) {
  auto disk = std::make_shared<MemoryDisk>(100);
  // 90 + 11 ends at 101 of 100 sectors; a start of 101 is refused even when the window is empty;
  // UINT64_MAX + 2 would wrap.
  EXPECT_EQ(ErrorOf(PartitionView::Create(disk, 90, 11)), StorageError::OutOfRange);
  EXPECT_EQ(ErrorOf(PartitionView::Create(disk, 101, 0)), StorageError::OutOfRange);
  EXPECT_EQ(ErrorOf(PartitionView::Create(disk, UINT64_MAX, 2)), StorageError::OutOfRange);
  auto view = PartitionView::Create(disk, 10, 20);
  ASSERT_TRUE(IsOk(view));
  EXPECT_EQ((*view)->sectorCount(), 20u);
  ASSERT_TRUE(IsOk((*view)->Write(0, 1, Filled(512, 7))));
  ASSERT_TRUE(IsOk((*view)->Write(19, 1, Filled(512, 8))));
  ExpectBoundsRefused(**view);
  const auto bytes = disk->Snapshot();
  EXPECT_EQ(bytes[10 * 512], std::byte{7});
  EXPECT_EQ(bytes[29 * 512], std::byte{8});
  // Disk sectors 9 and 30, just outside the window, stay zero, so no refused request above reached
  // the disk.
  EXPECT_EQ(bytes[9 * 512 + 511], std::byte{0});
  EXPECT_EQ(bytes[30 * 512], std::byte{0});
}

}  // namespace
}  // namespace storage_test
