/*
 * Tests platform::MappedFile, which opens or creates a file by a device-relative path, grows it to
 * a header plus a view size without ever shrinking it, and maps the bytes after the header as the
 * view. Each test opens a file through Open and works on view(). Several close the file by leaving
 * a scope and then check the host file's size, mode and bytes, so what is checked is what reached
 * the file. Flushing, prefaulting, syncing and moving are each checked on their own open file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/files/MappedFile.h"
#include "platform/core/Win32Errors.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/SyncRecorder.h"
#include "tests/support/TempDevice.h"

namespace {

using platform::MappedFile;
using testing_support::TempDevice;

// Reads the whole host file as bytes, so tests can check the header and the view region
// separately.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) { return driver_test::ReadHostFile(path); }

TEST(MappedFile, CreatesAMissingFileAndMapsTheViewBehindTheHeader) {
  TempDevice temp;
  {
    // The arguments are the header bytes (1024) and the view size (10000), so the created file
    // must be 1024 + 10000 = 11024 bytes, with the view starting at file byte 1024.
    auto file = MappedFile::Open(temp.device(), u"\\Card.nbl", 1024, 10000);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->viewSize(), 10000u);
    std::memset(file->view(), 0xAB, 10000);
    // Flush takes an offset and a length within the view, here bytes 5000 to 5099; FlushAll covers
    // the whole view.
    EXPECT_TRUE(file->Flush(5000, 100));
    EXPECT_TRUE(file->FlushAll());
  }
  const std::filesystem::path host = temp.root() / "Card.nbl";
  struct stat info {};
  ASSERT_EQ(::stat(host.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::vector<std::uint8_t> bytes = FileBytes(host);
  ASSERT_EQ(bytes.size(), 11024u);
  // Nothing was written to the header, so it holds the zeros of the extension, while every view
  // byte holds the 0xAB written through the map.
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 1024, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(bytes.begin() + 1024, bytes.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST(MappedFile, ExtendsAShortFileButNeverShortensALongOne) {
  TempDevice temp;
  const std::filesystem::path host = temp.root() / "f";
  // A 1500-byte file ends 476 bytes into a view that starts at byte 1024.
  std::ofstream(host, std::ios::binary) << std::string(1500, 'h');
  {
    auto file = MappedFile::Open(temp.device(), u"\\F", 1024, 4096);
    ASSERT_TRUE(file);
    // view()[0] is file byte 1024, one of the original 'h' bytes; view()[500] is byte 1524, past
    // the old end and so zero from the extension.
    EXPECT_EQ(static_cast<char>(file->view()[0]), 'h');
    EXPECT_EQ(static_cast<int>(file->view()[500]), 0);
  }
  // Grown to 1024 + 4096 = 5120 bytes.
  EXPECT_EQ(std::filesystem::file_size(host), 5120u);
  {
    // A view of 100 bytes needs only 1124, but the file keeps its 5120 bytes and its contents.
    auto file = MappedFile::Open(temp.device(), u"\\F", 1024, 100);
    ASSERT_TRUE(file);
  }
  EXPECT_EQ(std::filesystem::file_size(host), 5120u);
  EXPECT_EQ(FileBytes(host)[1023], 'h');
}

// Minor faults are page faults served without disk I/O, which is what touching a mapped page not
// yet in the page tables costs.
long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One byte of each page of the view, summed. Left uninstrumented: in a sanitizer build the
// runtime's shadow of each page would fault beside the page itself and swamp what is counted.
__attribute__((no_sanitize("address", "thread"))) unsigned SumOfPageHeads(const std::byte* bytes,
                                                                          std::size_t length) {
  unsigned total = 0;
  // Touches one byte every 4096 bytes, one per page on 4 KiB pages; a zero total confirms the view
  // still holds the zeros of a new file.
  for (std::size_t i = 0; i < length; i += 4096) total += std::to_integer<unsigned>(bytes[i]);
  return total;
}

// Reading a prefaulted range takes no page faults of its own, where a fresh view takes one per
// few pages; ranges reaching past the view are clipped, and the contents stay as they were.
TEST(MappedFile, PrefaultingFillsTheViewsPageTablesAhead) {
  TempDevice temp;
  // 1024 pages of 4096 bytes.
  constexpr std::size_t kViewSize = 1024 * 4096;
  {
    // A separate file that is never prefaulted gives the baseline: reading it must cost at least
    // 32 faults, or the later bound would prove nothing.
    auto file = MappedFile::Open(temp.device(), u"\\Fresh.nbl", 1024, kViewSize);
    ASSERT_TRUE(file);
    const long before = MinorFaults();
    EXPECT_EQ(SumOfPageHeads(file->view(), kViewSize), 0u);
    EXPECT_GE(MinorFaults() - before, 32);  // without prefaulting the reads fault
  }
  auto file = MappedFile::Open(temp.device(), u"\\Card.nbl", 1024, kViewSize);
  ASSERT_TRUE(file);
  // The range reaches 100 bytes past the view and is clipped to it; the next call starts past the
  // end and must do nothing.
  file->PrefaultView(0, kViewSize + 100);
  file->PrefaultView(kViewSize + 4096, 10);  // past the end: nothing
  const long before = MinorFaults();
  EXPECT_EQ(SumOfPageHeads(file->view(), kViewSize), 0u);
  // Fewer than 16 faults for 1024 pages shows the tables were already filled.
  EXPECT_LT(MinorFaults() - before, 16);
}

// In turn: a path climbing out of the device root, a directory, a symbolic link to a file outside
// it, and a file in folders that do not exist.
TEST(MappedFile, RefusesPathsFoldersAndLinks) {
  TempDevice temp;
  std::filesystem::create_directory(temp.root() / "dir");
  std::ofstream(temp.folder() / "outside") << "secret";
  std::filesystem::create_symlink(temp.folder() / "outside", temp.root() / "link");
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\..\\outside", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\dir", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\link", 1024, 100));
  EXPECT_FALSE(MappedFile::Open(temp.device(), u"\\missing\\folder\\f", 1024, 100));
  // The outside file still has its 6 bytes, so no refused open created, truncated or extended it.
  EXPECT_EQ(std::filesystem::file_size(temp.folder() / "outside"), 6u);
}

// SyncFile is the file's own fsync, and a failed one says so through the last error.
TEST(MappedFile, SyncFileSyncsTheMappedFileAndReportsAFailure) {
  TempDevice temp;
  auto file = MappedFile::Open(temp.device(), u"\\Synced.nbl", 1024, 4096);
  ASSERT_TRUE(file);
  // Canonicalised so it matches the path under which the recorder reports the fsync.
  const std::filesystem::path host = std::filesystem::weakly_canonical(temp.root() / "Synced.nbl");
  driver_test::SyncRecorder recorder;
  // Exactly one call, an fsync of this file, must be recorded while the recorder exists.
  EXPECT_TRUE(file->SyncFile());
  const std::vector<driver_test::SyncCall> calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, driver_test::SyncCall::Kind::Fsync);
  EXPECT_EQ(calls[0].file, host);

  recorder.FailFsyncOf(host);
  // The last error is cleared first, so ERROR_WRITE_FAULT can only come from the failed sync.
  platform::SetLastError(0);
  EXPECT_FALSE(file->SyncFile());
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_WRITE_FAULT);
}

TEST(MappedFile, MovesOwnership) {
  TempDevice temp;
  auto file = MappedFile::Open(temp.device(), u"\\m", 1024, 64);
  ASSERT_TRUE(file);
  std::byte* view = file->view();
  // The moved-to object takes over the same mapping and the source is left with a null view, so
  // only one of them owns the map.
  MappedFile moved = std::move(*file);
  EXPECT_EQ(moved.view(), view);
  EXPECT_EQ(file->view(), nullptr);
  moved.view()[0] = std::byte{7};
  // A flush through the moved object still works on the mapping it took over.
  EXPECT_TRUE(moved.Flush(0, 1));
}

}  // namespace
