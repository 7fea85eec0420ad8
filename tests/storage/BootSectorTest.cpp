// Boot sector and FSInfo: layout round trips, and refusal of every geometry a FAT volume
// cannot have.
#include <gtest/gtest.h>

#include <functional>

#include "platform/storage/fat/BootSector.h"
#include "platform/storage/fat/FatVolume.h"
#include "platform/storage/fat/Formatter.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/MemoryDisk.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;
using platform::storage::MemoryDisk;

// A FAT16 baseline with 512-byte sectors, 4 sectors per cluster, 1 reserved sector and two
// 64-sector FATs; its 512 root entries of 32 bytes fill 32 sectors, so data starts at sector 161
// and (65536 - 161) / 4 = 16343 clusters remain.
BootParameters Fat16Parameters() {
  BootParameters p;
  p.bytesPerSector = 512;
  p.sectorsPerCluster = 4;
  p.reservedSectors = 1;
  p.fatCount = 2;
  p.rootEntryCount = 512;
  p.totalSectors32 = 65536;
  p.media = 0xF8;
  p.sectorsPerFat16 = 64;
  p.hasExtendedRecord = true;
  p.volumeId = 0x12345678;
  return p;
}

// Built from the FAT16 baseline, clearing the root entry count and the 16-bit FAT size: 32
// reserved sectors plus two 800-sector FATs put data at sector 1632, leaving 98368 one-sector
// clusters.
BootParameters Fat32Parameters() {
  BootParameters p = Fat16Parameters();
  p.sectorsPerCluster = 1;
  p.reservedSectors = 32;
  p.rootEntryCount = 0;
  p.totalSectors32 = 100000;
  p.sectorsPerFat16 = 0;
  p.sectorsPerFat32 = 800;
  p.rootCluster = 2;
  p.fsInfoSector = 1;
  p.backupBootSector = 6;
  return p;
}

// Round trip through a 512-byte buffer, so every test here checks the encoder and the parser
// together.
Result<FatGeometry> Parse(const BootParameters& p) {
  std::vector<std::byte> sector(512);
  EncodeBootSector(p, sector);
  return ParseBootSector(sector);
}

TEST(FatBootSector, EncodesAndParsesFat16AndFat32Geometry) {
  auto fat16 = Parse(Fat16Parameters());
  ASSERT_TRUE(IsOk(fat16));
  EXPECT_EQ(fat16->type, FatType::Fat16);
  // Root folder follows the reserved sector and both FATs: 1 + 2 × 64 = 129.
  EXPECT_EQ(fat16->rootDirSector, 1u + 2 * 64);
  EXPECT_EQ(fat16->rootDirSectors, 32u);
  EXPECT_EQ(fat16->firstDataSector, 1u + 128 + 32);
  // Integer division: 65375 / 4 = 16343, the spare sectors dropped.
  EXPECT_EQ(fat16->clusterCount, (65536u - 161) / 4);
  EXPECT_EQ(fat16->volumeId, 0x12345678u);

  auto fat32 = Parse(Fat32Parameters());
  ASSERT_TRUE(IsOk(fat32));
  EXPECT_EQ(fat32->type, FatType::Fat32);
  // FAT32 has no fixed root area, so data follows the FATs directly.
  EXPECT_EQ(fat32->firstDataSector, 32u + 1600);
  EXPECT_EQ(fat32->clusterCount, 100000u - 1632);
  EXPECT_EQ(fat32->rootCluster, 2u);
  EXPECT_EQ(fat32->fsInfoSector, 1u);
  EXPECT_TRUE(fat32->mirrorFats);
}

// One reserved sector, two 16-sector FATs and 32 root sectors put data at sector 65, so 65 + 4084
// sectors hold exactly 4084 clusters (FAT12) and one more sector makes 4085 (FAT16);
// totalSectors32 is zeroed so the 16-bit count is the one read.
TEST(FatBootSector, FatTwelveEndsAt4084Clusters) {
  BootParameters p = Fat16Parameters();
  p.sectorsPerCluster = 1;
  p.sectorsPerFat16 = 16;  // room for either type's entries
  p.totalSectors32 = 0;
  p.totalSectors16 = static_cast<std::uint16_t>(1 + 32 + 32 + 4084);
  auto geometry = Parse(p);
  ASSERT_TRUE(IsOk(geometry));
  EXPECT_EQ(geometry->clusterCount, 4084u);
  EXPECT_EQ(geometry->type, FatType::Fat12);
  p.totalSectors16 = static_cast<std::uint16_t>(p.totalSectors16 + 1);
  geometry = Parse(p);
  ASSERT_TRUE(IsOk(geometry));
  EXPECT_EQ(geometry->type, FatType::Fat16);
}

// One malformed geometry: a label printed on failure, the change applied to a baseline, and
// whether that baseline is the FAT32 one.
struct Hostile {
  const char* what;
  std::function<void(BootParameters&)> change;
  bool fat32 = false;
};

TEST(FatBootSector, RefusesGeometriesNoFatVolumeHas) {
  // Numbers for some cases against the FAT16 baseline: 150 total sectors ends before data sector
  // 161; an 8-sector FAT holds 2048 two-byte entries, fewer than 16343 clusters; 70000 sectors
  // less 633 gives 69367 one-sector clusters.
  const Hostile cases[] = {
      {"0 bytes per sector", [](BootParameters& p) { p.bytesPerSector = 0; }},
      {"bytes per sector not a power of two", [](BootParameters& p) { p.bytesPerSector = 768; }},
      {"bytes per sector below 512", [](BootParameters& p) { p.bytesPerSector = 256; }},
      {"bytes per sector above 4096", [](BootParameters& p) { p.bytesPerSector = 8192; }},
      {"0 sectors per cluster", [](BootParameters& p) { p.sectorsPerCluster = 0; }},
      {"sectors per cluster not a power of two", [](BootParameters& p) { p.sectorsPerCluster = 3; }},
      {"cluster above 64 KiB", [](BootParameters& p) { p.bytesPerSector = 4096, p.sectorsPerCluster = 32; }},
      {"0 reserved sectors", [](BootParameters& p) { p.reservedSectors = 0; }},
      {"0 FATs", [](BootParameters& p) { p.fatCount = 0; }},
      {"255 FATs", [](BootParameters& p) { p.fatCount = 255; }},
      {"0 sectors per FAT", [](BootParameters& p) { p.sectorsPerFat16 = 0, p.sectorsPerFat32 = 0; }},
      {"0 total sectors", [](BootParameters& p) { p.totalSectors32 = 0; }},
      {"data area beyond the end", [](BootParameters& p) { p.totalSectors32 = 150; }},
      {"no root entries on FAT16", [](BootParameters& p) { p.rootEntryCount = 0; }},
      {"FAT too small for its clusters", [](BootParameters& p) { p.sectorsPerFat16 = 8; }},
      {"FAT16 with too many clusters", [](BootParameters& p) { p.sectorsPerCluster = 1, p.sectorsPerFat16 = 300, p.totalSectors32 = 70000; }},
      {"root entries on FAT32", [](BootParameters& p) { p.rootEntryCount = 512; }, true},
      {"root cluster 0", [](BootParameters& p) { p.rootCluster = 0; }, true},
      {"root cluster past the end", [](BootParameters& p) { p.rootCluster = 200000; }, true},
      {"FAT32 version 1", [](BootParameters& p) { p.version = 1; }, true},
      {"active FAT that does not exist", [](BootParameters& p) { p.extendedFlags = 0x0085; }, true},
      {"huge FAT", [](BootParameters& p) { p.sectorsPerFat32 = 0xFFFFFFFF; }, true},
  };
  // Each case starts from a fresh baseline and changes only its own fields, so the NotFat result
  // follows from that change alone.
  for (const Hostile& hostile : cases) {
    BootParameters p = hostile.fat32 ? Fat32Parameters() : Fat16Parameters();
    hostile.change(p);
    EXPECT_EQ(ErrorOf(Parse(p)), StorageError::NotFat) << hostile.what;
  }
}

TEST(FatBootSector, RequiresTheSignature) {
  std::vector<std::byte> sector(512);
  EncodeBootSector(Fat16Parameters(), sector);
  // Byte 511 is the second of the two signature bytes that end a boot sector.
  sector[511] = std::byte{0};
  EXPECT_EQ(ErrorOf(ParseBootSector(sector)), StorageError::NotFat);
  // A 100-byte span is too short to hold a boot sector at all.
  EXPECT_EQ(ErrorOf(ParseBootSector(std::span(sector).first(100))), StorageError::NotFat);
}

TEST(FatBootSector, FsInfoRoundTripsAndNeedsItsSignatures) {
  std::vector<std::byte> sector(512);
  // An all-zero sector carries none of the FSInfo signatures.
  EXPECT_FALSE(ParseFsInfo(sector));
  EncodeFsInfo(FsInfo{1234, 56}, sector);
  auto info = ParseFsInfo(sector);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->freeCount, 1234u);
  EXPECT_EQ(info->nextFree, 56u);
  // Offset 484 holds the FSInfo structure signature.
  sector[484] = std::byte{0};
  EXPECT_FALSE(ParseFsInfo(sector));
}

TEST(FatMount, RefusesAVolumeLargerThanItsDeviceAndSectorsSmallerThanTheDevices) {
  auto disk = std::make_shared<MemoryDisk>(8192);
  ASSERT_TRUE(IsOk(FormatVolume(*disk)));
  auto bytes = disk->Snapshot();
  // The boot sector still claims 8192 sectors, more than the shortened device holds.
  bytes.resize(4096 * 512);  // the image lost its second half
  EXPECT_EQ(ErrorOf(FatVolume::Mount(std::make_shared<MemoryDisk>(bytes, 512))), StorageError::Corrupt);
  // A device with 4096-byte sectors cannot hold a volume of 512-byte sectors.
  EXPECT_EQ(ErrorOf(FatVolume::Mount(std::make_shared<MemoryDisk>(disk->Snapshot(), 4096))), StorageError::NotFat);
  // A blank 64-sector disk has no boot sector to find.
  EXPECT_EQ(ErrorOf(FatVolume::Mount(std::make_shared<MemoryDisk>(64))), StorageError::NotFat);
  // The untouched disk still mounts, so each refusal above comes from its own change.
  EXPECT_TRUE(IsOk(FatVolume::Mount(disk)));
}

TEST(FatMount, ServesVolumesWithLargerSectorsThanTheDevice) {
  Scratch scratch;
  // Made by an outside tool with 4096-byte logical sectors and one sector per cluster, then filled
  // through mcopy.
  const auto image = scratch.MakePeerImage("big-sectors.img", 16, 32768, {"-S", "4096", "-s", "1"});
  SaveImage(Bytes("four kilobyte sectors"), scratch.Path("in.txt"));
  ASSERT_EQ(scratch.Run({"mcopy", "-i", image.string(), scratch.Path("in.txt").string(), "::Inside.txt"}).exitCode, 0);
  {
    auto volume = FatVolume::Mount(OpenImage(image));
    ASSERT_TRUE(IsOk(volume));
    EXPECT_EQ((*volume)->geometry().bytesPerSector, 4096u);
    // Stored as "Inside.txt" and found under a lowercase name, so lookup ignores case.
    auto read = ReadWhole(**volume, u"inside.txt");
    ASSERT_TRUE(IsOk(read));
    EXPECT_EQ(Text(*read), "four kilobyte sectors");
    ASSERT_TRUE(IsOk(WriteWhole(**volume, u"Written Here.txt", Bytes("and back"))));
    ASSERT_TRUE(IsOk((*volume)->Flush()));
  }
  // Runs after the block above has closed the volume, so the outside check and read see the
  // flushed image.
  EXPECT_EQ(scratch.Check(image).exitCode, 0);
  EXPECT_EQ(scratch.MtoolsRead(image, "Written Here.txt").output, "and back");
}

}  // namespace
}  // namespace storage_test
