// End to end through the real device host: programs find the stores (storage card images in
// stores/ and mounted cards), their partitions, mount and dismount them, and move partition
// sectors with disk requests.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <random>

#include "platform/core/Win32Errors.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/devhost/StorageApi.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/RunProgram.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
namespace disk = platform::storage;
using platform::storage::DISK_INFO;
using platform::storage::SG_BUF;
using platform::storage::SG_REQ;
using platform::GetLastError;
using platform::kInvalidStorageHandle;
using platform::PARTINFO;
using platform::StorageClient;
using platform::StorageHandle;
using platform::STOREINFO;
using platform::storage::fuse::IsFuseMountPoint;

// Sector numbers in requests are multiplied by this to get byte offsets in the image.
constexpr std::uint32_t kSector = 512;
// 16384 × 512 = 8388608 bytes, matching the 8192 KiB images MakeImage builds.
constexpr std::uint32_t kCardSectors = 16384;  // the 8 MiB storage card image

// The service checks cbSize, so each record passed in starts from these helpers with cbSize set to
// the full size.
STOREINFO NewStoreInfo() {
  STOREINFO info{};
  info.cbSize = sizeof(info);
  return info;
}

PARTINFO NewPartInfo() {
  PARTINFO info{};
  info.cbSize = sizeof(info);
  return info;
}

using testing_support::ReadFile;
using testing_support::WriteWithCalls;

// The same seed always gives the same bytes, while different seeds give different buffers, so data
// landing in the wrong place would show.
std::vector<std::byte> Pattern(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::byte> data(bytes);
  for (std::byte& b : data) b = static_cast<std::byte>(random());
  return data;
}

// The caller must keep the range inside bytes, because memcpy does no bounds check; for example,
// sector 16100 with count 3 copies bytes 8243200 to 8244735.
std::vector<std::byte> Slice(const std::string& bytes, std::uint64_t sector, std::uint64_t count) {
  std::vector<std::byte> slice(count * kSector);
  std::memcpy(slice.data(), bytes.data() + sector * kSector, slice.size());
  return slice;
}

// A scatter/gather request with room for more buffers than a request may carry, laid out as
// the driver's interface says: the header, then the buffer entries.
class SgRequest {
 public:
  // Placement new starts a zeroed SG_REQ in the raw array; the extra entry space lets a request
  // with too many buffers still be built and sent.
  SgRequest() { new (bytes_) SG_REQ{}; }
  SG_REQ& head() { return *reinterpret_cast<SG_REQ*>(bytes_); }
  // The entries continue past the header into the rest of bytes_.
  SG_BUF* buffers() { return head().sr_sglist; }

 private:
  alignas(SG_REQ) std::byte bytes_[disk::ScatterGatherRequestSize(disk::MAX_SG_BUF + 1)];
};

// Sends one read or write request; 0 on success, else the last error (which sr_status repeats).
std::uint32_t Send(StorageClient& client, StorageHandle partition, std::uint32_t code, std::uint32_t start,
                   std::uint32_t sectors, const std::vector<std::span<std::byte>>& buffers,
                   std::uint32_t inSize = 0) {
  SgRequest request;
  SG_REQ& head = request.head();
  head.sr_start = start;
  head.sr_num_sec = sectors;
  // The real buffer count is stored even when it is larger than a request may carry, so that
  // refusal can be tested.
  head.sr_num_sg = static_cast<std::uint32_t>(buffers.size());
  // Starting as ERROR_IO_PENDING means a success that left sr_status untouched fails the check for
  // 0 below.
  head.sr_status = platform::ERROR_IO_PENDING;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    // Buffers are passed by address, and reads fill the caller's memory, so the vectors must
    // outlive the call.
    request.buffers()[i].sb_buf = reinterpret_cast<std::uint8_t*>(buffers[i].data());
    request.buffers()[i].sb_len = static_cast<std::uint32_t>(buffers[i].size());
  }
  // A whole record for a transfer code carries the outcome in sr_status as well.
  const bool wholeRecord = inSize == 0;
  // With no size given, the record covers exactly sr_num_sg entries; a caller-supplied inSize
  // sends a deliberately short record.
  if (wholeRecord) inSize = static_cast<std::uint32_t>(disk::ScatterGatherRequestSize(head.sr_num_sg));
  // The request record is the input buffer, there is no output buffer, and the outcome is written
  // back into head.
  if (client.DeviceIoControl(partition, code, &head, inSize, nullptr, 0, nullptr)) {
    EXPECT_EQ(head.sr_status, 0u);
    return 0;
  }
  const std::uint32_t error = GetLastError();
  EXPECT_NE(error, 0u);
  // SETINFO is sent only to be refused as a code the partition does not take, so its sr_status is
  // not compared.
  if (wholeRecord && code != disk::DISK_IOCTL_SETINFO) {
    EXPECT_EQ(head.sr_status, error);
  }
  return error;
}

class StoreCallsTest : public ::testing::Test {
 protected:
  // Stops the host even after a failure; it unmounts everything, and no mount may stay behind.
  void TearDown() override {
    // The host is stopped first so that its own unmounts have run before the root is scanned;
    // anything still mounted fails the test and is then cleared for later tests.
    platform::DeviceHostClient(temp.device()).Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(IsFuseMountPoint(entry.path())) << entry.path();
    }
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  // A FAT image of that many KiB in stores/, made by mkfs.fat before the host starts.
  fs::path MakeImage(const std::string& name, int kib) {
    // The host finds images in stores/ by file name, and the name without .img becomes the store
    // name.
    const fs::path image = temp.device().stores() / (name + ".img");
    const storage_test::ToolResult made = storage_test::RunTool({"mkfs.fat", "-C", image.string(), std::to_string(kib)},
                                                                temp.folder());
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    return image;
  }

  // Runs the installed control program against this test's device folder, with --device placed
  // before the given arguments.
  testing_support::ProgramResult Ctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(testing_support::InstalledProgram("velnorctl"), all);
  }

  // The partition of the store with that device name.
  StorageHandle OpenFirstPartition(const std::u16string& deviceName) {
    // The store handle is closed when store goes out of scope; the partition handle opened through
    // it stays usable after that.
    const platform::UniqueStorageHandle store(client, client.OpenStore(deviceName));
    if (!store.isValid()) return kInvalidStorageHandle;
    return client.OpenPartition(store.get(), u"Part00");
  }

  // A failed info call fails the test through the EXPECT, and the zeroed attributes then read as
  // not mounted.
  bool IsMounted(StorageHandle partition) {
    PARTINFO info = NewPartInfo();
    EXPECT_TRUE(client.GetPartitionInfo(partition, &info));
    return (info.dwAttributes & platform::PARTITION_ATTRIBUTE_MOUNTED) != 0;
  }

  testing_support::TempDevice temp;
  // Members are built in declaration order, so temp exists before client takes temp.device().
  StorageClient client{temp.device()};
};

// The card is 4 MiB, which is 8192 sectors, the same size as the 4096 KiB Backup image.
TEST_F(StoreCallsTest, FindsStorageCardImagesAndMountedCardsUnderTheirOwnNames) {
  MakeImage("Storage Card", 8192);
  MakeImage("Backup", 4096);
  ASSERT_EQ(Ctl({"create", "Alpha", "--size", "4"}).exitCode, 0);
  const testing_support::ProgramResult mounted = Ctl({"mount", "Alpha"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;

  struct Expected {
    std::u16string device, name, profile;
    std::uint64_t sectors;
  };
  // Images come first, in name order; the card takes the first device name no image has.
  const std::vector<Expected> expected{{u"DSK1:", u"Backup", u"SDMemory", 8192},
                                       {u"DSK2:", u"Storage Card", u"SDMemory", kCardSectors},
                                       {u"DSK3:", u"Alpha", u"QuarnelSD", 8192}};
  // Each call overwrites info with the next store: FindFirstStore fills in the first, and each
  // FindNextStore the one after it.
  STOREINFO info = NewStoreInfo();
  const StorageHandle search = client.FindFirstStore(&info);
  ASSERT_NE(search, kInvalidStorageHandle) << GetLastError();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(client.FindNextStore(search, &info)) << i;
    }
    EXPECT_EQ(std::u16string(info.szDeviceName), expected[i].device);
    EXPECT_EQ(std::u16string(info.szStoreName), expected[i].name);
    EXPECT_EQ(std::u16string(info.szProfileName), expected[i].profile);
    EXPECT_EQ(info.snNumSectors, expected[i].sectors);
    EXPECT_EQ(info.dwBytesPerSector, kSector);
    EXPECT_EQ(info.dwPartitionCount, 1u);
    EXPECT_EQ(info.dwMountCount, 1u);
  }
  // Past the last store the search reports ERROR_NO_MORE_ITEMS; once it is closed, both further
  // searching and a second close are refused as invalid handles.
  EXPECT_FALSE(client.FindNextStore(search, &info));
  EXPECT_EQ(GetLastError(), platform::ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(client.FindCloseStore(search));
  EXPECT_FALSE(client.FindNextStore(search, &info));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(client.FindCloseStore(search));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);

  // The card's partition lies behind the partition table its first mount wrote.
  const StorageHandle store = client.OpenStore(u"dsk3:");
  ASSERT_NE(store, kInvalidStorageHandle);
  ASSERT_TRUE(client.GetStoreInfo(store, &info));
  EXPECT_EQ(std::u16string(info.szStoreName), u"Alpha");
  PARTINFO partition = NewPartInfo();
  const StorageHandle partitions = client.FindFirstPartition(store, &partition);
  ASSERT_NE(partitions, kInvalidStorageHandle) << GetLastError();
  EXPECT_EQ(std::u16string(partition.szPartitionName), u"Part00");
  EXPECT_EQ(std::u16string(partition.szVolumeName), u"\\Alpha");
  EXPECT_EQ(std::u16string(partition.szFileSys).substr(0, 3), u"FAT");
  EXPECT_NE(partition.bPartType, 0);
  // Fewer than the card's 8192 sectors, because the partition does not cover the sectors its
  // partition table uses.
  EXPECT_LT(partition.snNumSectors, 8192u);
  // Only the mounted bit is set, and no other attribute.
  EXPECT_EQ(partition.dwAttributes, platform::PARTITION_ATTRIBUTE_MOUNTED);
  EXPECT_FALSE(client.FindNextPartition(partitions, &partition));
  EXPECT_EQ(GetLastError(), platform::ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(client.FindClosePartition(partitions));
  EXPECT_TRUE(client.CloseHandle(store));
  EXPECT_EQ(Ctl({"dismount", "Alpha"}).exitCode, 0);
}

// A 1 MiB image of zeros (2048 sectors) has no boot sector, so it is listed as a store with no
// partition and gets no mount folder.
TEST_F(StoreCallsTest, ImageWithoutAVolumeIsAStoreWithoutPartitions) {
  std::ofstream(temp.device().stores() / "Blank.img", std::ios::binary) << std::string(1 << 20, '\0');
  STOREINFO info = NewStoreInfo();
  const StorageHandle search = client.FindFirstStore(&info);
  ASSERT_NE(search, kInvalidStorageHandle) << GetLastError();
  EXPECT_EQ(std::u16string(info.szStoreName), u"Blank");
  EXPECT_EQ(info.dwPartitionCount, 0u);
  EXPECT_EQ(info.dwMountCount, 0u);
  // The store opens even though it holds no partitions.
  const StorageHandle store = client.OpenStore(info.szDeviceName);
  PARTINFO partition = NewPartInfo();
  // The search fails at once instead of returning a handle that would find nothing.
  EXPECT_EQ(client.FindFirstPartition(store, &partition), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(client.OpenPartition(store, u"Part00"), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(temp.root() / "Blank"));
}

// The host mounts images from stores/ when it starts, at root/<store name>, without any mount
// call.
TEST_F(StoreCallsTest, MountedAttributeFollowsDismountAndMount) {
  MakeImage("Storage Card", 8192);
  const fs::path folder = temp.root() / "Storage Card";
  const StorageHandle partition = OpenFirstPartition(u"DSK1:");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();
  ASSERT_TRUE(IsMounted(partition));
  ASSERT_TRUE(IsFuseMountPoint(folder));
  ASSERT_TRUE(WriteWithCalls(folder / "kept.txt", "still here"));

  // After the dismount kept.txt is no longer reachable under the folder; the remount below shows
  // it is still in the image.
  ASSERT_TRUE(client.DismountPartition(partition));
  EXPECT_FALSE(IsMounted(partition));
  EXPECT_FALSE(IsFuseMountPoint(folder));
  EXPECT_FALSE(fs::exists(folder / "kept.txt"));
  STOREINFO info = NewStoreInfo();
  const StorageHandle store = client.OpenStore(u"DSK1:");
  ASSERT_TRUE(client.GetStoreInfo(store, &info));
  EXPECT_EQ(info.dwMountCount, 0u);
  EXPECT_TRUE(client.DismountPartition(partition));  // already dismounted: nothing to do

  // A folder of files in the way refuses the mount and keeps its files.
  fs::create_directory(folder);
  std::ofstream(folder / "in the way.txt") << "mine";
  // A non-empty folder is refused with ERROR_ALREADY_EXISTS rather than mounted over, which would
  // hide its files.
  EXPECT_FALSE(client.MountPartition(partition));
  EXPECT_EQ(GetLastError(), platform::ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(IsMounted(partition));
  EXPECT_EQ(ReadFile(folder / "in the way.txt"), "mine");
  // Removing the folder lets the next mount create it again.
  fs::remove_all(folder);

  ASSERT_TRUE(client.MountPartition(partition)) << GetLastError();
  EXPECT_TRUE(IsMounted(partition));
  EXPECT_TRUE(IsFuseMountPoint(folder));
  EXPECT_EQ(ReadFile(folder / "kept.txt"), "still here");
  EXPECT_TRUE(client.MountPartition(partition));  // already mounted: stays as it is
  EXPECT_TRUE(IsFuseMountPoint(folder));
  ASSERT_TRUE(client.GetStoreInfo(store, &info));
  // The second mount call did not raise the count above 1.
  EXPECT_EQ(info.dwMountCount, 1u);
}

// The partition is dismounted before any sector requests, because a mounted partition refuses
// writes, as a later test shows.
TEST_F(StoreCallsTest, SectorsRoundTripOnADismountedPartition) {
  const fs::path image = MakeImage("Storage Card", 8192);
  const StorageHandle partition = OpenFirstPartition(u"DSK1:");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();
  ASSERT_TRUE(WriteWithCalls(temp.root() / "Storage Card" / "before.txt", "written before"));
  ASSERT_TRUE(client.DismountPartition(partition));

  DISK_INFO disk{};
  // DISK_IOCTL_GETINFO fills the input record and IOCTL_DISK_GETINFO fills the output buffer; both
  // report the whole 16384-sector card.
  ASSERT_TRUE(client.DeviceIoControl(partition, disk::DISK_IOCTL_GETINFO, &disk, sizeof(disk), nullptr, 0, nullptr));
  EXPECT_EQ(disk.di_total_sectors, kCardSectors);
  EXPECT_EQ(disk.di_bytes_per_sect, kSector);
  DISK_INFO viaOutput{};
  ASSERT_TRUE(client.DeviceIoControl(partition, disk::IOCTL_DISK_GETINFO, nullptr, 0, &viaOutput,
                                     sizeof(viaOutput), nullptr));
  EXPECT_EQ(viaOutput.di_total_sectors, kCardSectors);

  std::vector<std::byte> bootSector(kSector);
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 0, 1, {bootSector}), 0u);
  // 0x55 0xAA at bytes 510 and 511 is the boot sector signature; comparing with the image's first
  // 512 bytes shows that the read came from offset 0.
  EXPECT_EQ(bootSector[510], std::byte{0x55});
  EXPECT_EQ(bootSector[511], std::byte{0xAA});
  EXPECT_TRUE(bootSector == Slice(ReadFile(image), 0, 1));

  // The last sector; three sectors from two buffers that split a sector; 1 MiB, which travels
  // in several calls. Each reads back whole and lands at its place in the image (which is the
  // partition: mkfs.fat writes no partition table).
  std::vector<std::byte> last = Pattern(kSector, 1);
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_WRITE, kCardSectors - 1, 1, {last}), 0u);
  std::vector<std::byte> three = Pattern(3 * kSector, 2);
  // The buffers hold 700 and 836 bytes, so the first ends inside sector 1 (bytes 512 to 1023); the
  // read back splits at 1000 to cut in a different place.
  ASSERT_EQ(Send(client, partition, disk::IOCTL_DISK_WRITE, 16100, 3,
                 {std::span(three).first(700), std::span(three).subspan(700)}),
            0u);
  std::vector<std::byte> large = Pattern(1 << 20, 3);
  // 2048 × 512 bytes is 1 MiB, covering sectors 14000 to 16047, which stays clear of 16100 to
  // 16102 and of the last sector, 16383.
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_WRITE, 14000, 2048, {large}), 0u);

  std::vector<std::byte> back(kSector);
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, kCardSectors - 1, 1, {back}), 0u);
  EXPECT_TRUE(back == last);
  std::vector<std::byte> threeBack(3 * kSector);
  ASSERT_EQ(Send(client, partition, disk::IOCTL_DISK_READ, 16100, 3,
                 {std::span(threeBack).first(1000), std::span(threeBack).subspan(1000)}),
            0u);
  EXPECT_TRUE(threeBack == three);
  std::vector<std::byte> largeBack(1 << 20);
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 14000, 2048, {largeBack}), 0u);
  EXPECT_TRUE(largeBack == large);

  // Checking the image file itself shows each write reached its place and was not only answered
  // from memory.
  const std::string onDisk = ReadFile(image);
  EXPECT_TRUE(Slice(onDisk, kCardSectors - 1, 1) == last);
  EXPECT_TRUE(Slice(onDisk, 16100, 3) == three);
  EXPECT_TRUE(Slice(onDisk, 14000, 2048) == large);

  // A volume whose boot sector is gone does not mount; restored, it mounts with its files.
  std::vector<std::byte> zeros(kSector);
  // Zeroing sector 0 makes the mount fail with kErrorUnrecognizedVolume, and the partition then
  // reports an empty file system name.
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_WRITE, 0, 1, {zeros}), 0u);
  EXPECT_FALSE(client.MountPartition(partition));
  EXPECT_EQ(GetLastError(), platform::kErrorUnrecognizedVolume);
  EXPECT_FALSE(IsMounted(partition));
  PARTINFO info = NewPartInfo();
  ASSERT_TRUE(client.GetPartitionInfo(partition, &info));
  EXPECT_EQ(std::u16string(info.szFileSys), u"");
  // Writing back the copy saved earlier restores the boot sector, and the volume mounts again with
  // the file written before.
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_WRITE, 0, 1, {bootSector}), 0u);
  ASSERT_TRUE(client.MountPartition(partition)) << GetLastError();
  EXPECT_EQ(ReadFile(temp.root() / "Storage Card" / "before.txt"), "written before");
}

// Each bad case is sent as both a read and a write, and the whole image is compared afterwards to
// show that no refused write touched it.
TEST_F(StoreCallsTest, RefusesRequestsOutsideThePartitionOrMalformed) {
  const fs::path image = MakeImage("Storage Card", 8192);
  const StorageHandle partition = OpenFirstPartition(u"DSK1:");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();
  ASSERT_TRUE(client.DismountPartition(partition));
  const std::string before = ReadFile(image);

  struct Case {
    const char* what;
    std::uint32_t start;
    std::uint32_t sectors;
    std::vector<std::size_t> bufferBytes;
    std::uint32_t expected;
  };
  // The wrapping case: 0xFFFFFFFF + 2 gives 1 in 32-bit arithmetic, so the end must not be taken
  // as small. The longer-buffers case asks for one sector but supplies 512 + 16 = 528 bytes.
  const std::vector<Case> cases{
      {"first sector past the end", kCardSectors, 1, {kSector}, platform::ERROR_SECTOR_NOT_FOUND},
      {"reaching one sector past the end", kCardSectors - 1, 2, {2 * kSector}, platform::ERROR_SECTOR_NOT_FOUND},
      {"start that wraps around", 0xFFFFFFFFu, 2, {2 * kSector}, platform::ERROR_SECTOR_NOT_FOUND},
      {"no sectors", 0, 0, {kSector}, platform::ERROR_INVALID_PARAMETER},
      {"buffers shorter than the sectors", 0, 2, {kSector}, platform::ERROR_INVALID_PARAMETER},
      {"buffers longer than the sectors", 0, 1, {kSector, 16}, platform::ERROR_INVALID_PARAMETER},
      {"nine buffers", 0, 9, std::vector<std::size_t>(9, kSector), platform::ERROR_INVALID_PARAMETER},
      {"no buffers", 0, 1, {}, platform::ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t code : {disk::DISK_IOCTL_READ, disk::DISK_IOCTL_WRITE}) {
      std::vector<std::vector<std::byte>> storage;
      std::vector<std::span<std::byte>> buffers;
      // The spans are taken only after storage is complete, so they view the bytes storage finally
      // holds.
      for (const std::size_t bytes : c.bufferBytes) storage.emplace_back(bytes, std::byte{0x77});
      for (auto& buffer : storage) buffers.emplace_back(buffer);
      EXPECT_EQ(Send(client, partition, code, c.start, c.sectors, buffers), c.expected) << c.what << " code " << code;
    }
  }

  // The short record that follows is ScatterGatherRequestSize(1) − 4 bytes, so its only entry is
  // cut off; because inSize is given, sr_status is not compared.
  std::vector<std::byte> sector(kSector);
  // A record too short for its buffers, a request code the partition does not take, a
  // geometry record of the wrong size.
  EXPECT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 0, 1, {sector},
                 static_cast<std::uint32_t>(disk::ScatterGatherRequestSize(1) - 4)),
            platform::ERROR_INVALID_PARAMETER);
  // SETINFO is refused on a partition with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(Send(client, partition, disk::DISK_IOCTL_SETINFO, 0, 1, {sector}), platform::ERROR_INVALID_PARAMETER);
  DISK_INFO disk{};
  // A geometry record four bytes short is refused rather than partly filled.
  EXPECT_FALSE(client.DeviceIoControl(partition, disk::DISK_IOCTL_GETINFO, &disk, sizeof(disk) - 4, nullptr, 0,
                                      nullptr));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);

  EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
}

// While mounted, the whole partition can still be read in one 16384-sector request, and the file's
// text written through the mount is found in those bytes.
TEST_F(StoreCallsTest, MountedPartitionIsReadAsItsFileSystemLeftItAndRefusesWrites) {
  const fs::path image = MakeImage("Storage Card", 8192);
  const StorageHandle partition = OpenFirstPartition(u"DSK1:");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();
  const std::string marker = "a note only the file system has written";
  ASSERT_TRUE(WriteWithCalls(temp.root() / "Storage Card" / "Long note name.txt", marker));

  std::vector<std::byte> volume(static_cast<std::size_t>(kCardSectors) * kSector);
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 0, kCardSectors, {volume}), 0u);
  const std::string text(reinterpret_cast<const char*>(volume.data()), volume.size());
  // The explicit length 10 keeps the zero bytes of this little-endian UTF-16 text, which would
  // otherwise end the literal.
  EXPECT_NE(text.find(marker), std::string::npos);
  // The long name's first characters, as UTF-16 in a long-name entry.
  EXPECT_NE(text.find(std::string("L\0o\0n\0g\0 \0", 10)), std::string::npos);

  const std::string before = ReadFile(image);
  std::vector<std::byte> sector = Pattern(kSector, 4);
  // While the file system owns the partition, writes are refused with ERROR_ACCESS_DENIED, and the
  // partition stays mounted.
  EXPECT_EQ(Send(client, partition, disk::DISK_IOCTL_WRITE, 100, 1, {sector}), platform::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ReadFile(image) == before) << "the image changed";
  EXPECT_TRUE(IsMounted(partition));
}

// Handles are per client: a second StorageClient on the same device cannot use this client's
// handles, and made-up, zero and closed values are refused the same way.
TEST_F(StoreCallsTest, HandlesBelongToTheirClientAndAreChecked) {
  MakeImage("Storage Card", 8192);
  const StorageHandle store = client.OpenStore(u"DSK1:");
  ASSERT_NE(store, kInvalidStorageHandle) << GetLastError();
  const StorageHandle partition = client.OpenPartition(store, u"part00");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();
  PARTINFO info = NewPartInfo();
  STOREINFO storeInfo = NewStoreInfo();
  const StorageHandle search = client.FindFirstPartition(store, &info);
  ASSERT_NE(search, kInvalidStorageHandle);

  StorageClient other(temp.device());
  std::vector<std::byte> sector(kSector);
  DISK_INFO disk{};
  // Runs each handle-taking call with the given caller and handle; info, storeInfo, disk and
  // sector come from the enclosing scope and serve only as places to write.
  const auto refusedEverywhere = [&](StorageClient& caller, StorageHandle handle, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(caller.GetPartitionInfo(handle, &info));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(caller.MountPartition(handle));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(caller.DismountPartition(handle));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(caller.DeviceIoControl(handle, disk::DISK_IOCTL_GETINFO, &disk, sizeof(disk), nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_EQ(Send(caller, handle, disk::DISK_IOCTL_READ, 0, 1, {sector}), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(caller.GetStoreInfo(handle, &storeInfo));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_EQ(caller.OpenPartition(handle, u"Part00"), kInvalidStorageHandle);
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(caller.CloseHandle(handle));
    EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  };
  // Another client's handles, and numbers nobody was given.
  refusedEverywhere(other, partition, "the partition handle of another client");
  refusedEverywhere(other, store, "the store handle of another client");
  refusedEverywhere(client, 0, "zero");
  refusedEverywhere(client, kInvalidStorageHandle, "the invalid handle value");
  // The test takes partition + 1000 to be a number this client was never given.
  refusedEverywhere(client, partition + 1000, "a made-up number");
  // A handle used as another kind.
  EXPECT_FALSE(client.DismountPartition(store));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(client.GetStoreInfo(partition, &storeInfo));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(client.CloseHandle(search));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(client.FindClosePartition(partition));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);

  // Nothing the other client tried reached the partition.
  EXPECT_TRUE(IsMounted(partition));
  EXPECT_TRUE(IsFuseMountPoint(temp.root() / "Storage Card"));

  // A closed handle is gone.
  EXPECT_TRUE(client.CloseHandle(partition));
  refusedEverywhere(client, partition, "a closed partition handle");
  EXPECT_TRUE(client.FindClosePartition(search));
  EXPECT_TRUE(client.CloseHandle(store));
  refusedEverywhere(client, store, "a closed store handle");
}

// A UniqueStorageHandle closes what it holds when it is destroyed; after a move only the
// destination holds the handle.
TEST_F(StoreCallsTest, OwnedHandlesAreClosedWhenTheirOwnerEnds) {
  MakeImage("Storage Card", 8192);
  using platform::UniqueStorageHandle;
  StorageHandle store = kInvalidStorageHandle;
  StorageHandle search = kInvalidStorageHandle;
  {
    UniqueStorageHandle owned(client, client.OpenStore(u"DSK1:"));
    ASSERT_TRUE(owned.isValid());
    store = owned.get();
    PARTINFO info = NewPartInfo();
    // PartitionSearch makes it close with the search's own close call, since CloseHandle refuses a
    // search handle.
    UniqueStorageHandle searchOwned(client, client.FindFirstPartition(store, &info),
                                    UniqueStorageHandle::Kind::PartitionSearch);
    search = searchOwned.get();
    UniqueStorageHandle moved = std::move(owned);
    EXPECT_FALSE(owned.isValid());
    EXPECT_EQ(moved.get(), store);
    STOREINFO storeInfo = NewStoreInfo();
    EXPECT_TRUE(client.GetStoreInfo(store, &storeInfo));
  }
  // Both raw copies are refused after the block, which shows the owners closed the store and the
  // search.
  STOREINFO storeInfo = NewStoreInfo();
  EXPECT_FALSE(client.GetStoreInfo(store, &storeInfo));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  PARTINFO info = NewPartInfo();
  EXPECT_FALSE(client.FindNextPartition(search, &info));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
}

// An unknown device name or partition name gives ERROR_FILE_NOT_FOUND, while a cbSize four bytes
// short, a null record and a cbSize of 0 each give ERROR_INVALID_PARAMETER.
TEST_F(StoreCallsTest, NamesAndRecordSizesAreChecked) {
  MakeImage("Storage Card", 8192);
  EXPECT_EQ(client.OpenStore(u"DSK9:"), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  const StorageHandle store = client.OpenStore(u"DSK1:");
  ASSERT_NE(store, kInvalidStorageHandle);
  EXPECT_EQ(client.OpenPartition(store, u"Part01"), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_FILE_NOT_FOUND);

  STOREINFO storeInfo = NewStoreInfo();
  storeInfo.cbSize = sizeof(STOREINFO) - 4;
  EXPECT_EQ(client.FindFirstStore(&storeInfo), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(client.GetStoreInfo(store, nullptr));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
  PARTINFO partInfo = NewPartInfo();
  partInfo.cbSize = 0;
  EXPECT_EQ(client.FindFirstPartition(store, &partInfo), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
}

// A card's handles are ended by the control program's dismount of the card, not only by closing
// them.
TEST_F(StoreCallsTest, HandlesOfACardEndWithItsDismount) {
  ASSERT_EQ(Ctl({"create", "Alpha", "--size", "4"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Alpha"}).exitCode, 0);
  const StorageHandle store = client.OpenStore(u"DSK1:");
  ASSERT_NE(store, kInvalidStorageHandle) << GetLastError();
  const StorageHandle partition = client.OpenPartition(store, u"Part00");
  ASSERT_NE(partition, kInvalidStorageHandle) << GetLastError();

  // The card's partition dismounts through the store calls while the card stays active.
  ASSERT_TRUE(client.DismountPartition(partition));
  EXPECT_FALSE(IsFuseMountPoint(temp.root() / "Alpha"));
  std::vector<std::byte> sector(kSector);
  // While the partition is dismounted it can be read by sector, and 0x55 at byte 510 is the first
  // half of the boot signature.
  ASSERT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 0, 1, {sector}), 0u);
  EXPECT_EQ(sector[510], std::byte{0x55});
  ASSERT_TRUE(client.MountPartition(partition));
  EXPECT_TRUE(IsFuseMountPoint(temp.root() / "Alpha"));

  // After the control program's dismount the card is gone: its old handles are refused, nothing
  // stays mounted, and no store is left to find.
  ASSERT_EQ(Ctl({"dismount", "Alpha"}).exitCode, 0);
  STOREINFO info = NewStoreInfo();
  EXPECT_FALSE(client.GetStoreInfo(store, &info));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(client.MountPartition(partition));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  EXPECT_EQ(Send(client, partition, disk::DISK_IOCTL_READ, 0, 1, {sector}), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(IsFuseMountPoint(temp.root() / "Alpha"));
  EXPECT_EQ(client.FindFirstStore(&info), kInvalidStorageHandle);
  EXPECT_EQ(GetLastError(), platform::ERROR_NO_MORE_ITEMS);
  // Closing what the dismount left is still allowed.
  EXPECT_TRUE(client.CloseHandle(partition));
  EXPECT_TRUE(client.CloseHandle(store));
}

}  // namespace
