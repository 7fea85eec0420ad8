/*
 * Drives a FAT volume served through FUSE with the ordinary POSIX calls a Linux program makes,
 * then checks the results both through the mounted folder and directly on the volume. Each test
 * starts from a fresh FAT16 image that is opened as a FatVolume and handed to FuseMount at a
 * folder made by PrepareMountPoint. MountImage and UnmountImage are a pair, so a test can remount
 * part-way through to show that its changes reached the image. Teardown unmounts first and only
 * then runs fsck.fat, so the check sees the image after the volume has let go of it.
 */
#include "platform/storage/fuse/FuseMount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "platform/core/Text.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::BlockDevice;
using platform::storage::fat::FatVolume;
using platform::storage::fuse::FuseMount;
using platform::storage::fuse::IsFuseMountPoint;
using platform::storage::fuse::PrepareMountPoint;

// A stream that failed to open gives an empty string here rather than an error, so a missing file
// shows up as a content mismatch.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes with the plain system calls a Linux program uses; false when any of them fails.
bool WriteFileWithSync(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure, because the returned count must equal the full size.
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // fsync and close are still attempted after a failed write, so the descriptor is closed on every
  // path; the result is true only when all three succeeded.
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && written && synced;
}

// A 32 MiB FAT16 image made by mkfs.fat, mounted at root/Card of a temporary device. Teardown
// unmounts even after a failure and checks the image with fsck.fat.
class FuseMountTest : public ::testing::Test {
 protected:
  // An ASSERT failure ends only SetUp, and TearDown still runs; UnmountImage checks mount and
  // volume before using them, so an unmounted fixture tears down without harm.
  void SetUp() override {
    image = temp.folder() / "card.img";
    ASSERT_EQ(storage_test::RunTool({"mkfs.fat", "-C", image.string(), "32768"}, temp.folder()).exitCode, 0);
    MountImage();
  }
  void TearDown() override {
    UnmountImage();
    // -n checks without repairing, so a nonzero exit reports damage the mount left rather than
    // quietly fixing it.
    const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", image.string()}, temp.folder());
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  }

  // The volume is opened first, then the folder is prepared under the device root, then FuseMount
  // gets the shared volume; card is set only after the mount succeeded.
  void MountImage() {
    volume = FatVolume::Mount(storage_test::OpenImage(image)).value();
    const std::optional<fs::path> folder = PrepareMountPoint(temp.root(), u"Card");
    ASSERT_TRUE(folder);
    std::string error;
    // error is filled in only when Mount returns null, and the assertion below prints it.
    mount = FuseMount::Mount(volume, *folder, "DSK1:", &error);
    ASSERT_NE(mount, nullptr) << error;
    card = *folder;
  }
  // Returns whether the FUSE side unmounted cleanly; a busy mount gives false, yet the volume is
  // still unmounted and both pointers are reset, so a second call does nothing.
  bool UnmountImage() {
    bool clean = true;
    if (mount) clean = mount->Unmount();
    // The FuseMount is released before the volume it serves is unmounted.
    mount.reset();
    if (volume) {
      EXPECT_TRUE(volume->Unmount().ok());
    }
    volume.reset();
    return clean;
  }

  testing_support::TempDevice temp;
  fs::path image;
  fs::path card;
  // Shared with FuseMount, so tests can also call Stat on it to see what reached the volume.
  std::shared_ptr<FatVolume> volume;
  std::unique_ptr<FuseMount> mount;
};

// The remount in the middle shows that each change was written to the image and not held only by
// the mounted session.
TEST_F(FuseMountTest, OrdinaryFileCallsReachTheVolumeAndSurviveARemount) {
  EXPECT_TRUE(IsFuseMountPoint(card));
  ASSERT_TRUE(WriteFileWithSync(card / "Notes.txt", "first words"));
  ASSERT_EQ(::mkdir((card / "Long folder name").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileWithSync(card / "Long folder name" / "draft.txt", "to be moved"));
  // Moving the only file out leaves Long folder name empty, which is checked after the remount.
  ASSERT_EQ(::rename((card / "Long folder name" / "draft.txt").c_str(), (card / "final version.txt").c_str()), 0);
  ASSERT_TRUE(WriteFileWithSync(card / "gone.tmp", "x"));
  ASSERT_EQ(::unlink((card / "gone.tmp").c_str()), 0);
  EXPECT_EQ(ReadFile(card / "final version.txt"), "to be moved");

  // With no file open, the unmount must complete normally and not fall back to a detach.
  ASSERT_TRUE(UnmountImage());
  EXPECT_FALSE(IsFuseMountPoint(card));
  MountImage();
  EXPECT_EQ(ReadFile(card / "Notes.txt"), "first words");
  EXPECT_EQ(ReadFile(card / "final version.txt"), "to be moved");
  EXPECT_TRUE(fs::is_directory(card / "Long folder name"));
  EXPECT_TRUE(fs::is_empty(card / "Long folder name"));
  EXPECT_FALSE(fs::exists(card / "gone.tmp"));
  // Names are found without regard to case, as on the device.
  EXPECT_EQ(ReadFile(card / "NOTES.TXT"), "first words");
}

// FAT keeps local time: a file's times reach the volume in the zone's local time, summer time
// included, and come back through the mount as the same instant.
TEST_F(FuseMountTest, FileTimesAreKeptInLocalTimeAndComeBackUnchanged) {
  // A zone with summer time, given by rule so no zone file is needed.
  ASSERT_EQ(::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1), 0);
  ::tzset();
  // instant is the Unix time set on the file; local is the wall-clock time the volume must store
  // for it in the zone set above.
  struct Case {
    const char* name;
    time_t instant;
    platform::storage::fat::DateTime local;
  };
  const Case cases[] = {
      {"winter.txt", 1705322096, {2024, 1, 15, 13, 34, 56, 0}},  // 12:34:56 UTC, CET
      {"summer.txt", 1721046896, {2024, 7, 15, 14, 34, 56, 0}},  // 12:34:56 UTC, CEST
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileWithSync(card / c.name, "x"));
    // Access and modification times are both set to the same instant with nanoseconds 0, since FAT
    // keeps no sub-second part to return.
    const timespec times[2] = {{c.instant, 0}, {c.instant, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (card / c.name).c_str(), times, 0), 0) << std::strerror(errno);
    struct stat status {};
    ASSERT_EQ(::stat((card / c.name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, c.instant);
    // Stat on the volume takes a UTF-16 name. The expected value is 13:34:56 in winter (UTC+1) and
    // 14:34:56 in summer (UTC+2) for the same 12:34:56 UTC.
    const auto info = volume->Stat(platform::Utf8ToUtf16(c.name));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->modified, c.local);
  }
}

// The fixed seed gives the same pattern on each run; 5u << 20 is 5 × 1048576 = 5242880 bytes.
TEST_F(FuseMountTest, LargeWritesAndReadsKeepEveryByte) {
  std::mt19937 random(77);
  std::string bytes(5u << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  ASSERT_TRUE(WriteFileWithSync(card / "big.bin", bytes));
  EXPECT_EQ(fs::file_size(card / "big.bin"), bytes.size());
  EXPECT_EQ(ReadFile(card / "big.bin"), bytes);
  // Overwriting the middle and truncating go through the same paths.
  const int fd = ::open((card / "big.bin").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // pwrite replaces bytes 1000000 to 1000003 in place, and ftruncate then cuts the file to 2000000
  // bytes; the expected string is edited the same two ways before comparing.
  ASSERT_EQ(::pwrite(fd, "ZZZZ", 4, 1000000), 4);
  ASSERT_EQ(::ftruncate(fd, 2000000), 0);
  ASSERT_EQ(::close(fd), 0);
  bytes.replace(1000000, 4, "ZZZZ");
  bytes.resize(2000000);
  EXPECT_EQ(ReadFile(card / "big.bin"), bytes);
}

// Each call must return -1 with its own errno, showing that every kind of volume error is
// translated to a distinct code.
TEST_F(FuseMountTest, FileSystemErrorsComeBackAsErrno) {
  ASSERT_EQ(::mkdir((card / "Full").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileWithSync(card / "Full" / "inside.txt", "x"));
  struct Case {
    const char* what;
    std::function<int()> call;
    int expectedErrno;
  };
  const Case cases[] = {
      {"mkdir of an existing folder", [&] { return ::mkdir((card / "Full").c_str(), 0755); }, EEXIST},
      {"rmdir of a non-empty folder", [&] { return ::rmdir((card / "Full").c_str()); }, ENOTEMPTY},
      {"rmdir of a file", [&] { return ::rmdir((card / "Full" / "inside.txt").c_str()); }, ENOTDIR},
      {"open of a missing file", [&] { return ::open((card / "missing.txt").c_str(), O_RDONLY); }, ENOENT},
      {"unlink of a missing file", [&] { return ::unlink((card / "missing.txt").c_str()); }, ENOENT},
      {"a name FAT cannot hold", [&] { return ::mkdir((card / "what?").c_str(), 0755); }, EINVAL},
      {"exclusive create of an existing file",
       [&] { return ::open((card / "Full" / "inside.txt").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644); }, EEXIST},
  };
  for (const Case& c : cases) {
    // Reset so that a value left over from an earlier case cannot pass the check.
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.expectedErrno) << c.what;
  }
}

// A write that returned its full count is acknowledged; the mount is then detached while the
// descriptor is still open.
TEST_F(FuseMountTest, LazyUnmountWithAnOpenFileKeepsAcknowledgedData) {
  const int fd = ::open((card / "open.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const std::string acknowledged(300000, 'k');
  ASSERT_EQ(::write(fd, acknowledged.data(), acknowledged.size()), static_cast<ssize_t>(acknowledged.size()));

  EXPECT_FALSE(UnmountImage());  // busy: detached lazily
  EXPECT_FALSE(IsFuseMountPoint(card));
  ::close(fd);  // the connection is gone; whatever it answers, nothing acknowledged may be lost

  // A fresh FatVolume reads the image directly, bypassing FUSE, so only what actually reached the
  // image counts.
  std::shared_ptr<FatVolume> reopened = FatVolume::Mount(storage_test::OpenImage(image)).value();
  const auto stored = storage_test::ReadWhole(*reopened, u"open.txt");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(storage_test::Text(*stored), acknowledged);
  EXPECT_TRUE(reopened->Unmount().ok());
}

TEST_F(FuseMountTest, StaleMountsUnderTheRootAreCleared) {
  // The fixture's card is the only mount under the root, so the first call counts 1; the second
  // counts 0, showing that a cleared mount is not found again.
  EXPECT_EQ(platform::storage::fuse::ClearStaleMounts(temp.root()), 1);
  EXPECT_FALSE(IsFuseMountPoint(card));
  EXPECT_EQ(platform::storage::fuse::ClearStaleMounts(temp.root()), 0);
}

}  // namespace
