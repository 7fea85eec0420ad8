// The volume's file and folder operations on volumes of our own formatter, checked through the
// API and with fsck.fat.
#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/storage/fat/FatConstants.h"
#include "tests/storage/VolumeFixture.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

// Counts of 512-byte sectors: 32768 sectors are 16 MiB and 81920 are 40 MiB.
constexpr std::uint64_t k16MiB = 32768;   // sectors
constexpr std::uint64_t k40MiB = 81920;

// Sorted so that tests compare names without depending on listing order; a failed listing records
// a failure and gives no names.
std::vector<std::u16string> Names(FatVolume& volume, std::u16string_view path) {
  std::vector<std::u16string> names;
  auto listing = volume.List(path);
  EXPECT_TRUE(IsOk(listing));
  if (listing) {
    for (const FileInfo& info : *listing) names.push_back(info.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The tail is written first at 10001, leaving a gap that the head (777 bytes) and the middle then
// fill. A 25000-byte read stops at the 20000-byte end, and reads at or past the end, even at 2^31,
// return 0. After the remount the file is found by its uppercase name.
TEST(FatVolumeOps, WritesAndReadsAcrossClustersAtAnyOffset) {
  VolumeFixture fixture(k16MiB, Clusters(512));
  FatVolume& volume = fixture.volume();
  std::mt19937 random(3);
  const auto data = RandomBytes(random, 20000);
  auto file = volume.Create(u"data.bin", true);
  ASSERT_TRUE(IsOk(file));
  // Out of order, unaligned pieces.
  ASSERT_TRUE(IsOk(file->Write(10001, std::span(data).subspan(10001))));
  ASSERT_TRUE(IsOk(file->Write(0, std::span(data).first(777))));
  ASSERT_TRUE(IsOk(file->Write(777, std::span(data).subspan(777, 10001 - 777))));
  std::vector<std::byte> back(25000);
  auto read = file->Read(0, back);
  ASSERT_TRUE(IsOk(read));
  ASSERT_EQ(*read, data.size());
  back.resize(*read);
  EXPECT_EQ(back, data);
  std::vector<std::byte> middle(1000);
  ASSERT_EQ(*file->Read(5123, middle), 1000u);
  EXPECT_TRUE(std::equal(middle.begin(), middle.end(), data.begin() + 5123));
  EXPECT_EQ(*file->Read(20000, middle), 0u);
  EXPECT_EQ(*file->Read(1u << 31, middle), 0u);
  ASSERT_TRUE(IsOk(file->Close()));
  fixture.Remount();
  EXPECT_EQ(*ReadWhole(fixture.volume(), u"DATA.BIN"), data);
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// After Truncate(2) the old "cdef" bytes are still in the cluster, yet bytes 2 to 5 must read as
// zero once XY lands at 6. Bytes 8 to 11 from growing to 12 and the gap up to 100000 must also
// read as zero, for a total of 100003 bytes.
TEST(FatVolumeOps, GapsAndExtensionsReadAsZerosEvenOverOldBytes) {
  VolumeFixture fixture(k16MiB);
  FatVolume& volume = fixture.volume();
  auto file = volume.Create(u"sparse", true);
  ASSERT_TRUE(IsOk(file));
  ASSERT_TRUE(IsOk(file->Write(0, Bytes("abcdefghij"))));
  // Shrinking leaves the old bytes in the cluster; growing again must not show them.
  ASSERT_TRUE(IsOk(file->Truncate(2)));
  ASSERT_TRUE(IsOk(file->Write(6, Bytes("XY"))));
  ASSERT_TRUE(IsOk(file->Truncate(12)));
  ASSERT_TRUE(IsOk(file->Write(100000, Bytes("end"))));
  auto whole = ReadWhole(volume, u"sparse");
  ASSERT_TRUE(IsOk(whole));
  ASSERT_EQ(whole->size(), 100003u);
  std::vector<std::byte> expected(100003);
  expected[0] = std::byte{'a'};
  expected[1] = std::byte{'b'};
  expected[6] = std::byte{'X'};
  expected[7] = std::byte{'Y'};
  expected[100000] = std::byte{'e'};
  expected[100001] = std::byte{'n'};
  expected[100002] = std::byte{'d'};
  EXPECT_EQ(*whole, expected);
  EXPECT_EQ(fixture.Check().exitCode, 0);
}

// With 2048-byte clusters, 10 * 2048 + 1 bytes need 11 clusters and 5000 bytes need ceil(5000 /
// 2048) = 3. Truncating to 0 frees every cluster and clears the first cluster to 0. Both a size
// past kMaxFileSize and one byte written at kMaxFileSize give FileTooLarge.
TEST(FatVolumeOps, TruncateFreesAndTakesClustersAndEmptyFilesHoldNone) {
  VolumeFixture fixture(k16MiB, Clusters(2048));
  FatVolume& volume = fixture.volume();
  const std::uint32_t freeAtStart = volume.Stats()->freeClusters;
  ASSERT_TRUE(IsOk(WriteWhole(volume, u"f", std::vector<std::byte>(10 * 2048 + 1))));
  EXPECT_EQ(volume.Stats()->freeClusters, freeAtStart - 11);
  ASSERT_TRUE(IsOk(volume.Truncate(u"f", 2048)));
  EXPECT_EQ(volume.Stats()->freeClusters, freeAtStart - 1);
  EXPECT_EQ(volume.Stat(u"f")->size, 2048u);
  ASSERT_TRUE(IsOk(volume.Truncate(u"f", 0)));
  EXPECT_EQ(volume.Stats()->freeClusters, freeAtStart);
  EXPECT_EQ(volume.Stat(u"f")->firstCluster, 0u);
  ASSERT_TRUE(IsOk(volume.Truncate(u"f", 5000)));
  EXPECT_EQ(volume.Stats()->freeClusters, freeAtStart - 3);
  EXPECT_EQ(*ReadWhole(volume, u"f"), std::vector<std::byte>(5000));
  EXPECT_EQ(ErrorOf(volume.Truncate(u"f", kMaxFileSize + 1)), StorageError::FileTooLarge);
  auto file = volume.Open(u"f");
  EXPECT_EQ(ErrorOf(file->Write(kMaxFileSize, Bytes("x"))), StorageError::FileTooLarge);
  EXPECT_TRUE(IsOk(file->Write(5000, {})));  // nothing to write changes nothing
  EXPECT_EQ(file->Stat()->size, 5000u);
  EXPECT_EQ(ErrorOf(volume.Truncate(u"missing", 1)), StorageError::NotFound);
  EXPECT_EQ(fixture.Check().exitCode, 0);
}

// The listing keeps each name's case, and sorting by UTF-16 units puts uppercase ASCII before
// lowercase and non-ASCII last.
TEST(FatVolumeOps, NamesAreStoredAsWrittenAndFoundWithoutRegardToCase) {
  VolumeFixture fixture(k16MiB);
  FatVolume& volume = fixture.volume();
  for (std::u16string_view name : {u"readme.txt", u"Mixed Case Name.Document", u"\u00C4rger \u00FCber \u00DF.txt",
                                   u"UPPER.TXT", u"\u65E5\u672C\u8A9E.txt"}) {
    ASSERT_TRUE(IsOk(volume.Create(name, true))) << platform::Utf16ToUtf8(name);
  }
  EXPECT_EQ(Names(volume, u""), (std::vector<std::u16string>{u"Mixed Case Name.Document", u"UPPER.TXT",
                                                             u"readme.txt", u"\u00C4rger \u00FCber \u00DF.txt",
                                                             u"\u65E5\u672C\u8A9E.txt"}));
  EXPECT_TRUE(IsOk(volume.Stat(u"MIXED CASE NAME.DOCUMENT")));
  // Matching ignores case for non-ASCII letters too: ä finds Ä and Ü finds ü, while ß matches
  // itself.
  EXPECT_TRUE(IsOk(volume.Stat(u"\u00E4RGER \u00DCBER \u00DF.TXT")));
  EXPECT_TRUE(IsOk(volume.Stat(u"MIXEDC~1.DOC")));  // by its short name too
  EXPECT_EQ(volume.Stat(u"mixedc~1.doc")->name, u"Mixed Case Name.Document");
  EXPECT_EQ(volume.Stat(u"upper.txt")->shortName, u"UPPER.TXT");
  // The existence check ignores case for files and folders alike. Create with false opens the
  // existing file, so the count stays 5.
  EXPECT_EQ(ErrorOf(volume.Create(u"README.TXT", true)), StorageError::AlreadyExists);
  EXPECT_EQ(ErrorOf(volume.MakeDirectory(u"Readme.Txt")), StorageError::AlreadyExists);
  EXPECT_TRUE(IsOk(volume.Create(u"README.TXT", false)));  // opens the one there is
  EXPECT_EQ(Names(volume, u"").size(), 5u);
  for (std::u16string_view bad : {u"a?b", u"dot.", u"x\\.\\y", u"..", u"a:b"}) {
    EXPECT_FALSE(IsOk(volume.Create(bad, true))) << platform::Utf16ToUtf8(bad);
  }
  // 256 units are refused and 255 accepted; after the remount the uppercase form finds the name as
  // it was written.
  EXPECT_EQ(ErrorOf(volume.Create(std::u16string(256, u'n'), true)), StorageError::NameTooLong);
  ASSERT_TRUE(IsOk(volume.Create(std::u16string(255, u'n'), true)));
  fixture.Remount();
  EXPECT_EQ(fixture.volume().Stat(std::u16string(255, u'N'))->name, std::u16string(255, u'n'));
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Both slash kinds separate path parts, and a leading or trailing separator is accepted. Each
// misuse must give its own error code, and a folder can be removed only once it is empty.
TEST(FatVolumeOps, FoldersNestRefuseToBeRemovedWhileFullAndListTheirEntries) {
  VolumeFixture fixture(k16MiB);
  FatVolume& volume = fixture.volume();
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"A")));
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"a\\Bee")));
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"/A/bee/Sea/")));
  ASSERT_TRUE(IsOk(WriteWhole(volume, u"A/Bee/Sea/file.txt", Bytes("deep"))));
  EXPECT_EQ(Names(volume, u"a/bee"), (std::vector<std::u16string>{u"Sea"}));
  EXPECT_TRUE(volume.Stat(u"A/Bee")->isDirectory);
  EXPECT_TRUE(volume.Stat(u"")->isDirectory);
  EXPECT_EQ(ErrorOf(volume.RemoveDirectory(u"A/Bee")), StorageError::NotEmpty);
  EXPECT_EQ(ErrorOf(volume.RemoveDirectory(u"A/Bee/Sea/file.txt")), StorageError::NotADirectory);
  EXPECT_EQ(ErrorOf(volume.Delete(u"A/Bee")), StorageError::IsADirectory);
  EXPECT_EQ(ErrorOf(volume.Open(u"A")), StorageError::IsADirectory);
  EXPECT_EQ(ErrorOf(volume.List(u"A/Bee/Sea/file.txt")), StorageError::NotADirectory);
  EXPECT_EQ(ErrorOf(volume.Stat(u"A/Bee/Sea/file.txt/more")), StorageError::NotADirectory);
  EXPECT_EQ(ErrorOf(volume.Stat(u"A/Nothing/file")), StorageError::NotFound);
  EXPECT_EQ(ErrorOf(volume.MakeDirectory(u"A/Nothing/B")), StorageError::NotFound);
  EXPECT_EQ(ErrorOf(volume.MakeDirectory(u"A")), StorageError::AlreadyExists);
  EXPECT_EQ(ErrorOf(volume.RemoveDirectory(u"")), StorageError::InvalidArgument);
  // ".." is refused as a name instead of being resolved.
  EXPECT_EQ(ErrorOf(volume.Stat(u"A/../A")), StorageError::InvalidName);
  ASSERT_TRUE(IsOk(volume.Delete(u"A/Bee/Sea/file.txt")));
  ASSERT_TRUE(IsOk(volume.RemoveDirectory(u"A/Bee/Sea")));
  ASSERT_TRUE(IsOk(volume.RemoveDirectory(u"A/Bee")));
  EXPECT_TRUE(Names(volume, u"A").empty());
  ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// 150 long names in 512-byte clusters push the folder past one cluster. Deleting every third name
// (0, 3, ..., 147) leaves 100, which must all survive a remount.
TEST(FatVolumeOps, FoldersGrowPastOneClusterAndKeepEveryName) {
  VolumeFixture fixture(k16MiB, Clusters(512));
  FatVolume& volume = fixture.volume();
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"Many")));
  std::vector<std::u16string> expected;
  for (int i = 0; i < 150; ++i) {
    const std::u16string name = u"A rather long file name number " + platform::Utf8ToUtf16(std::to_string(i)) + u".text";
    ASSERT_TRUE(IsOk(volume.Create(u"Many/" + name, true))) << i;
    expected.push_back(name);
  }
  for (int i = 0; i < 150; i += 3) {
    ASSERT_TRUE(IsOk(volume.Delete(u"Many/" + expected[static_cast<std::size_t>(i)])));
  }
  std::vector<std::u16string> left;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i % 3 != 0) left.push_back(expected[i]);
  }
  std::sort(left.begin(), left.end());
  fixture.Remount();
  EXPECT_EQ(Names(fixture.volume(), u"many"), left);
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Short names F0 to F599 take one root entry each, so the 513th Create gives NoSpace and exactly
// 512 succeed. A folder made in a freed root slot holds the big file, whose growth no longer
// depends on root entries.
TEST(FatVolumeOps, AFullFixedRootAndAFullVolumeAnswerNoSpace) {
  VolumeFixture fixture(8192, Clusters(4096));  // 4 MiB FAT12, 512 root entries
  FatVolume& volume = fixture.volume();
  int created = 0;
  for (; created < 600; ++created) {
    auto file = volume.Create(u"F" + platform::Utf8ToUtf16(std::to_string(created)), true);
    if (!file) {
      EXPECT_EQ(file.error(), StorageError::NoSpace);
      break;
    }
  }
  EXPECT_EQ(created, 512);
  ASSERT_TRUE(IsOk(volume.Delete(u"F0")));
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"F0")));
  auto file = volume.Create(u"F0/big", true);
  ASSERT_TRUE(IsOk(file));
  const std::vector<std::byte> chunk(100000, std::byte{0x42});
  std::uint64_t offset = 0;
  Result<std::size_t> written = std::size_t{0};
  while ((written = file->Write(offset, chunk))) offset += *written;
  // Writing stops at the first NoSpace. The size equals the bytes accepted, and no free cluster
  // remains, so the last write was partly taken.
  EXPECT_EQ(written.error(), StorageError::NoSpace);
  EXPECT_EQ(file->Stat()->size, offset);
  EXPECT_EQ(volume.Stats()->freeClusters, 0u);  // the last write took what fit
  ASSERT_TRUE(IsOk(file->Close()));
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(FatVolumeOps, TimesComeFromTheClockAndCanBeSet) {
  VolumeFixture fixture(k16MiB);
  FatVolume& volume = fixture.volume();
  ASSERT_TRUE(IsOk(WriteWhole(volume, u"t.txt", Bytes("x"))));
  FileInfo info = *volume.Stat(u"t.txt");
  // The created time keeps its milliseconds (530). The modified time drops them and rounds down to
  // two-second steps, and the accessed time keeps only the date.
  EXPECT_EQ(info.created, kFixedTime);
  EXPECT_EQ(info.modified, (DateTime{2008, 3, 14, 15, 9, 26, 0}));  // two-second steps
  EXPECT_EQ(info.accessed, (DateTime{2008, 3, 14, 0, 0, 0, 0}));
  EXPECT_NE(info.attributes & kAttrArchive, 0);

  fixture.SetTime(DateTime{2009, 1, 2, 3, 4, 5, 0});
  auto file = volume.Open(u"t.txt");
  ASSERT_TRUE(IsOk(file->Write(1, Bytes("y"))));
  info = *file->Stat();
  EXPECT_EQ(info.created, kFixedTime);
  // With the clock at 3:04:05 the modified time rounds down to 3:04:04; created is untouched by
  // the write.
  EXPECT_EQ(info.modified, (DateTime{2009, 1, 2, 3, 4, 4, 0}));
  ASSERT_TRUE(IsOk(file->Close()));

  TimeUpdate update;
  update.created = DateTime{1999, 12, 31, 23, 59, 58, 990};
  update.modified = DateTime{2000, 2, 29, 12, 0, 0, 0};
  update.accessed = DateTime{2001, 9, 9, 1, 46, 40, 0};
  ASSERT_TRUE(IsOk(volume.SetTimes(u"T.TXT", update)));
  fixture.Remount();
  info = *fixture.volume().Stat(u"t.txt");
  // A created time of 23:59:58.990 survives exactly, and accessed again keeps only its date.
  EXPECT_EQ(info.created, *update.created);
  EXPECT_EQ(info.modified, *update.modified);
  EXPECT_EQ(info.accessed, (DateTime{2001, 9, 9, 0, 0, 0, 0}));
  TimeUpdate onlyModified;
  onlyModified.modified = DateTime{2020, 5, 6, 7, 8, 10, 0};
  // Fields left empty in a TimeUpdate leave those times unchanged.
  ASSERT_TRUE(IsOk(fixture.volume().SetTimes(u"t.txt", onlyModified)));
  EXPECT_EQ(fixture.volume().Stat(u"t.txt")->created, *update.created);
  EXPECT_EQ(fixture.volume().Stat(u"t.txt")->modified, (DateTime{2020, 5, 6, 7, 8, 10, 0}));
  EXPECT_EQ(ErrorOf(fixture.volume().SetTimes(u"none", update)), StorageError::NotFound);

  // The directory bit is dropped, so the file stays a file.
  ASSERT_TRUE(IsOk(fixture.volume().SetAttributes(u"t.txt", kAttrReadOnly | kAttrHidden | kAttrDirectory)));
  EXPECT_EQ(fixture.volume().Stat(u"t.txt")->attributes, kAttrReadOnly | kAttrHidden);
  EXPECT_FALSE(fixture.volume().Stat(u"t.txt")->isDirectory);
}

TEST(FatVolumeOps, Fat32KeepsFsInfoCorrectOnFlush) {
  VolumeFixture fixture(k40MiB, Clusters(512, FatType::Fat32));
  FatVolume& volume = fixture.volume();
  ASSERT_TRUE(IsOk(WriteWhole(volume, u"one", std::vector<std::byte>(300000))));
  ASSERT_TRUE(IsOk(volume.MakeDirectory(u"dir")));
  ASSERT_TRUE(IsOk(volume.Flush()));
  std::vector<std::byte> sector(512);
  // The code reads the FSInfo sector as sector 1. After Flush its free count must equal the
  // volume's, and its next-free hint must be a data cluster.
  ASSERT_TRUE(IsOk(fixture.disk().Read(1, 1, sector)));
  auto info = ParseFsInfo(sector);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->freeCount, volume.Stats()->freeClusters);
  EXPECT_TRUE(volume.geometry().IsDataCluster(info->nextFree));
  ASSERT_TRUE(IsOk(volume.Delete(u"one")));
  // Check flushes first, so the Delete must reach FSInfo, and fsck.fat compares the count.
  const ToolResult check = fixture.Check();  // fsck.fat compares the free count too
  EXPECT_EQ(check.exitCode, 0) << check.output;
  ASSERT_TRUE(IsOk(fixture.disk().Read(1, 1, sector)));
  EXPECT_EQ(ParseFsInfo(sector)->freeCount, volume.Stats()->freeClusters);
}

TEST(FatVolumeOps, ReadOnlyAndUnmountedVolumesRefuseWork) {
  VolumeFixture fixture(k16MiB);
  ASSERT_TRUE(IsOk(WriteWhole(fixture.volume(), u"keep.txt", Bytes("kept"))));
  ASSERT_TRUE(IsOk(fixture.volume().Flush()));
  MountOptions options;
  options.readOnly = true;
  // The read-only volume mounts a copy of the disk, so the fixture's volume is unaffected.
  auto readOnly =
      FatVolume::Mount(std::make_shared<platform::storage::MemoryDisk>(fixture.disk().Snapshot(), 512), options);
  ASSERT_TRUE(IsOk(readOnly));
  EXPECT_EQ(Text(*ReadWhole(**readOnly, u"keep.txt")), "kept");
  EXPECT_EQ(ErrorOf((*readOnly)->Create(u"new", true)), StorageError::ReadOnly);
  EXPECT_EQ(ErrorOf((*readOnly)->Open(u"keep.txt")->Write(0, Bytes("x"))), StorageError::ReadOnly);
  EXPECT_EQ(ErrorOf((*readOnly)->Delete(u"keep.txt")), StorageError::ReadOnly);

  auto open = fixture.volume().Open(u"keep.txt");
  ASSERT_TRUE(IsOk(open));
  ASSERT_TRUE(IsOk(fixture.volume().Unmount()));
  std::vector<std::byte> buffer(4);
  // After Unmount, the still-open file and every volume call give Unmounted.
  EXPECT_EQ(ErrorOf(open->Read(0, buffer)), StorageError::Unmounted);
  EXPECT_EQ(ErrorOf(fixture.volume().Stat(u"keep.txt")), StorageError::Unmounted);
  EXPECT_EQ(ErrorOf(fixture.volume().Flush()), StorageError::Unmounted);
  EXPECT_EQ(ErrorOf(open->Close()), StorageError::Unmounted);
}

TEST(FatVolumeOps, LabelsFromTheFormatterShowInStats) {
  FormatOptions options;
  options.label = u"My Card";
  options.volumeId = 0xCAFEF00D;
  VolumeFixture labelled(8192, options);
  auto stats = labelled.volume().Stats();
  ASSERT_TRUE(IsOk(stats));
  // The label comes back uppercased, and the label entry does not appear in listings.
  EXPECT_EQ(stats->label, u"MY CARD");
  EXPECT_EQ(stats->volumeId, 0xCAFEF00Du);
  EXPECT_EQ(stats->type, FatType::Fat12);
  EXPECT_TRUE(Names(labelled.volume(), u"").empty());  // the label entry is no file
  VolumeFixture plain(k16MiB);
  EXPECT_EQ(plain.volume().Stats()->label, u"");
}

}  // namespace
}  // namespace storage_test
