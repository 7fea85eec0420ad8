// Moving and renaming as POSIX rename does, and files that stay open while their names change
// or go.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Text.h"
#include "platform/storage/fat/DirectoryEntry.h"
#include "platform/storage/fat/FatConstants.h"
#include "tests/storage/VolumeFixture.h"

namespace storage_test {
namespace {

using namespace platform::storage::fat;

// Counted in 512-byte sectors: 32768 × 512 bytes is 16 MiB, the size of every volume in this file.
constexpr std::uint64_t k16MiB = 32768;

// The cluster a folder's ".." entry names, read from the disk.
std::uint32_t DotDotOf(VolumeFixture& fixture, std::u16string_view folder) {
  // Flushes first so that the raw sector read below sees what the volume has written, not an older
  // copy on the disk.
  EXPECT_TRUE(IsOk(fixture.volume().Flush()));
  const std::uint32_t cluster = fixture.volume().Stat(folder)->firstCluster;
  std::vector<std::byte> sector(512);
  EXPECT_TRUE(IsOk(fixture.disk().Read(fixture.volume().geometry().ClusterSector(cluster), 1, sector)));
  // The ".." entry is the second directory entry in the first sector of the folder's first
  // cluster, so it starts kDirEntrySize bytes in.
  const ShortEntry dotDot = DecodeShortEntry(std::span(sector).subspan(kDirEntrySize, kDirEntrySize));
  EXPECT_TRUE(dotDot.isDotEntry());
  return dotDot.firstCluster;
}

// Each test starts from the same tree: Docs, Docs/Old Letters holding letter.txt, Docs/report.doc,
// an empty folder Empty, and note.txt in the root. TearDown runs fsck.fat on the image after each
// test, so every test also shows that the volume is left consistent.
class FatRename : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsOk(volume().MakeDirectory(u"Docs")));
    ASSERT_TRUE(IsOk(volume().MakeDirectory(u"Docs/Old Letters")));
    ASSERT_TRUE(IsOk(volume().MakeDirectory(u"Empty")));
    ASSERT_TRUE(IsOk(WriteWhole(volume(), u"Docs/Old Letters/letter.txt", Bytes("Dear Sir"))));
    ASSERT_TRUE(IsOk(WriteWhole(volume(), u"Docs/report.doc", Bytes("report body"))));
    ASSERT_TRUE(IsOk(WriteWhole(volume(), u"note.txt", Bytes("a note"))));
  }
  void TearDown() override {
    const ToolResult check = fixture_.Check();
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
  FatVolume& volume() { return fixture_.volume(); }
  VolumeFixture fixture_{k16MiB};
};

// Lookups ignore case but each name keeps the case it was given. Renaming a name to a new case of
// itself changes only the stored spelling, and renaming a name to itself succeeds.
TEST_F(FatRename, WithinAFolderIncludingNewCaseOfTheSameName) {
  ASSERT_TRUE(IsOk(volume().Rename(u"note.txt", u"A Much Longer Note Name.txt")));
  EXPECT_EQ(ErrorOf(volume().Stat(u"note.txt")), StorageError::NotFound);
  EXPECT_EQ(Text(*ReadWhole(volume(), u"a much longer note name.TXT")), "a note");
  ASSERT_TRUE(IsOk(volume().Rename(u"a much longer note name.txt", u"A MUCH LONGER NOTE NAME.TXT")));
  EXPECT_EQ(volume().Stat(u"a much longer note name.txt")->name, u"A MUCH LONGER NOTE NAME.TXT");
  ASSERT_TRUE(IsOk(volume().Rename(u"A MUCH LONGER NOTE NAME.TXT", u"A MUCH LONGER NOTE NAME.TXT")));
  ASSERT_TRUE(IsOk(volume().Rename(u"A MUCH LONGER NOTE NAME.TXT", u"note.TXT")));
  EXPECT_EQ(volume().Stat(u"NOTE.txt")->name, u"note.TXT");
}

TEST_F(FatRename, AcrossFoldersKeepsContentsAndTimes) {
  const FileInfo before = *volume().Stat(u"Docs/report.doc");
  // The clock moves to 2015 before the move. Created and modified times that match the values from
  // before show that a rename does not stamp times. An unchanged first cluster shows that the data
  // was not copied.
  fixture_.SetTime(DateTime{2015, 1, 1, 0, 0, 0, 0});
  ASSERT_TRUE(IsOk(volume().Rename(u"docs/REPORT.DOC", u"Empty/Final Report.doc")));
  const FileInfo after = *volume().Stat(u"Empty/final report.doc");
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.created, before.created);
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_EQ(after.firstCluster, before.firstCluster);
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Empty/Final Report.doc")), "report body");
  EXPECT_EQ(ErrorOf(volume().Stat(u"Docs/report.doc")), StorageError::NotFound);
}

// big.bin needs 100000 bytes of clusters. Replacing it must give those back, so the free count
// rises, and the entry takes the spelling used in the rename.
TEST_F(FatRename, ReplacesAnExistingFileAndFreesItsClusters) {
  ASSERT_TRUE(IsOk(WriteWhole(volume(), u"big.bin", std::vector<std::byte>(100000))));
  const std::uint32_t freeBefore = volume().Stats()->freeClusters;
  ASSERT_TRUE(IsOk(volume().Rename(u"note.txt", u"BIG.BIN")));
  EXPECT_EQ(Text(*ReadWhole(volume(), u"big.bin")), "a note");
  EXPECT_EQ(volume().Stat(u"big.bin")->name, u"BIG.BIN");
  EXPECT_GT(volume().Stats()->freeClusters, freeBefore);
  EXPECT_EQ(ErrorOf(volume().Stat(u"note.txt")), StorageError::NotFound);
}

// A folder's ".." entry holds its parent's first cluster, or 0 when the parent is the root. Each
// move must rewrite it: first to Empty's cluster, then to 0.
TEST_F(FatRename, MovesFoldersAndPointsTheirDotDotAtTheNewParent) {
  const std::uint32_t docs = volume().Stat(u"Docs")->firstCluster;
  EXPECT_EQ(DotDotOf(fixture_, u"Docs/Old Letters"), docs);
  EXPECT_EQ(DotDotOf(fixture_, u"Docs"), 0u);  // the root is 0
  ASSERT_TRUE(IsOk(volume().Rename(u"Docs/Old Letters", u"Empty/Letters")));
  EXPECT_EQ(DotDotOf(fixture_, u"Empty/Letters"), volume().Stat(u"Empty")->firstCluster);
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Empty/Letters/letter.txt")), "Dear Sir");
  ASSERT_TRUE(IsOk(volume().Rename(u"Empty/Letters", u"Letters")));
  EXPECT_EQ(DotDotOf(fixture_, u"Letters"), 0u);
  // An empty folder may be replaced by a folder.
  ASSERT_TRUE(IsOk(volume().Rename(u"Letters", u"Empty")));
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Empty/letter.txt")), "Dear Sir");
  EXPECT_EQ(ErrorOf(volume().Stat(u"Letters")), StorageError::NotFound);
}

// Destinations inside the source give InvalidArgument. A folder onto a file gives NotADirectory, a
// file onto a folder gives IsADirectory, and a file used as a folder in a path gives
// NotADirectory.
TEST_F(FatRename, RefusesWhatPosixRefuses) {
  struct Case {
    std::u16string from;
    std::u16string to;
    StorageError error;
  };
  const Case cases[] = {
      {u"Docs", u"Docs/Old Letters/Inside", StorageError::InvalidArgument},  // into itself
      {u"Docs", u"Docs/Docs", StorageError::InvalidArgument},
      {u"Empty", u"Docs", StorageError::NotEmpty},
      {u"Empty", u"note.txt", StorageError::NotADirectory},
      {u"note.txt", u"Empty", StorageError::IsADirectory},
      {u"missing", u"x", StorageError::NotFound},
      {u"note.txt", u"Nowhere/x", StorageError::NotFound},
      {u"note.txt", u"note.txt/x", StorageError::NotADirectory},
      {u"note.txt", u"bad?name", StorageError::InvalidName},
      {u"", u"x", StorageError::InvalidArgument},
      {u"note.txt", u"", StorageError::InvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(volume().Rename(c.from, c.to)), c.error)
        << platform::Utf16ToUtf8(c.from) << " -> " << platform::Utf16ToUtf8(c.to);
  }
  // After all the refusals the tree is unchanged, so a refused rename leaves nothing half done.
  EXPECT_EQ(Text(*ReadWhole(volume(), u"note.txt")), "a note");
  EXPECT_TRUE(volume().Stat(u"Docs/Old Letters")->isDirectory);
}

TEST_F(FatRename, OpenFilesFollowTheirNameAndOutliveDeletion) {
  auto moving = volume().Open(u"note.txt");
  ASSERT_TRUE(IsOk(moving));
  ASSERT_TRUE(IsOk(volume().Rename(u"note.txt", u"Docs/Moved Note.txt")));
  // Offset 6 is the length of "a note", so this write appends through a handle opened under the
  // old name.
  ASSERT_TRUE(IsOk(moving->Write(6, Bytes(", continued"))));
  EXPECT_EQ(moving->Stat()->name, u"Moved Note.txt");
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Docs/Moved Note.txt")), "a note, continued");

  // Measured before the delete. The old report and the new one each take one cluster, so the count
  // is back to this value once the detached file is closed.
  const std::uint32_t freeBefore = volume().Stats()->freeClusters;
  auto doomed = volume().Open(u"Docs/report.doc");
  ASSERT_TRUE(IsOk(doomed));
  ASSERT_TRUE(IsOk(volume().Delete(u"Docs/report.doc")));
  EXPECT_EQ(ErrorOf(volume().Stat(u"Docs/report.doc")), StorageError::NotFound);
  // A new file may take the freed slot: the old one's writes must not reach it.
  ASSERT_TRUE(IsOk(WriteWhole(volume(), u"Docs/report.doc", Bytes("new report"))));
  ASSERT_TRUE(IsOk(doomed->Write(0, std::vector<std::byte>(10000, std::byte{'z'}))));
  std::vector<std::byte> back(6);
  ASSERT_EQ(*doomed->Read(0, back), 6u);
  EXPECT_EQ(Text(back), "zzzzzz");
  EXPECT_EQ(doomed->Stat()->size, 10000u);
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Docs/report.doc")), "new report");
  // While the deleted file's handle is open, its 10000 bytes still hold clusters apart from the
  // new report's.
  EXPECT_LT(volume().Stats()->freeClusters, freeBefore);
  ASSERT_TRUE(IsOk(doomed->Close()));
  EXPECT_EQ(volume().Stats()->freeClusters, freeBefore);  // the new report took the old one's place

  // Replacing an open file by rename detaches it the same way.
  auto replaced = volume().Open(u"Docs/report.doc");
  ASSERT_TRUE(IsOk(replaced));
  ASSERT_TRUE(IsOk(volume().Rename(u"Docs/Moved Note.txt", u"Docs/report.doc")));
  std::vector<std::byte> old(10);
  // A handle to a file that a rename replaced still reads the replaced contents, and its writes do
  // not reach the file that now has the name.
  ASSERT_EQ(*replaced->Read(0, old), 10u);
  EXPECT_EQ(Text(old), "new report");
  ASSERT_TRUE(IsOk(replaced->Write(0, Bytes("XXXX"))));
  EXPECT_EQ(Text(*ReadWhole(volume(), u"Docs/report.doc")), "a note, continued");
}

// Four threads each fill their own folder while listing the root and renaming every third file (i
// = 0, 3, 6, 9). Renames keep each folder's count at 12, and fsck.fat must find the volume clean
// afterwards.
TEST(FatConcurrency, ThreadsWorkingAtOnceLeaveAConsistentVolume) {
  VolumeFixture fixture(k16MiB, Clusters(512));
  auto volume = fixture.shared();
  constexpr int kThreads = 4;
  constexpr int kFiles = 12;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The shared_ptr is captured by value, and the failure counter is atomic because all threads
    // add to it.
    threads.emplace_back([volume, t, &failures] {
      const std::u16string folder = u"Thread " + platform::Utf8ToUtf16(std::to_string(t));
      if (!volume->MakeDirectory(folder)) ++failures;
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < kFiles; ++i) {
        const std::u16string path = folder + u"/file number " + platform::Utf8ToUtf16(std::to_string(i));
        // Sizes grow from 1000 bytes (i = 0) to 8700 bytes (i = 11). Each thread's seed is its own
        // index, so every thread's data is fixed from run to run.
        const auto data = RandomBytes(random, 1000 + static_cast<std::size_t>(i) * 700);
        if (!WriteWhole(*volume, path, data)) ++failures;
        auto back = ReadWhole(*volume, path);
        if (!back || *back != data) ++failures;
        if (!volume->List(u"")) ++failures;
        if (i % 3 == 0 && !volume->Rename(path, path + u" renamed")) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    auto listing = volume->List(u"Thread " + platform::Utf8ToUtf16(std::to_string(t)));
    ASSERT_TRUE(IsOk(listing));
    EXPECT_EQ(listing->size(), static_cast<std::size_t>(kFiles));
  }
  const ToolResult check = fixture.Check();
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
}  // namespace storage_test
