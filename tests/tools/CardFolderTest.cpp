// End to end through the real programs: velnorctl mounts a card through the device host, the
// card becomes an ordinary folder, and what is written there lands enciphered in the card file.
#include <fcntl.h>
#include <nettle/cast128.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/devhost/DeviceHostClient.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/storage/ToolRunner.h"
#include "tests/support/RunProgram.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using platform::storage::fuse::IsFuseMountPoint;
using testing_support::ProgramResult;
using testing_support::RunProgram;

// A card file is this 1024-byte header followed by the enciphered volume, so an 8 MB card file is
// 1024 + 8388608 bytes long.
constexpr std::size_t kHeaderBytes = 1024;
// A card created without a password is expected to be enciphered under this key. The decipher test
// below depends on that.
constexpr char kNoPasswordKey[] = "MORVATE902817364";

using testing_support::ReadFile;
using testing_support::WriteWithCalls;

// Reads a little-endian 32-bit value at offset at, highest byte first. Bytes 01 00 00 00 give 1.
// The caller keeps at + 3 inside the string.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

class CardFolderTest : public ::testing::Test {
 protected:
  // Stops the host even after a failure; it unmounts every card, and no mount may stay behind.
  void TearDown() override {
    Ctl({"dismount", "all"});
    platform::DeviceHostClient(temp.device()).Stop();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.root())) {
      EXPECT_FALSE(IsFuseMountPoint(entry.path())) << entry.path();
    }
    platform::storage::fuse::ClearStaleMounts(temp.root());
  }

  // As in the other tool tests, every run is pointed at this test's device with --device.
  ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all{"--device", temp.folder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(testing_support::InstalledProgram("velnorctl"), all, input);
  }

  testing_support::TempDevice temp;
};

// Beta has a password and Alpha does not. Both stay mounted at once, so each mount must keep its
// own key and its own file.
TEST_F(CardFolderTest, FilesInTwoMountedCardsSurviveDismountAndMount) {
  ASSERT_EQ(Ctl({"create", "Alpha", "--size", "4"}).exitCode, 0);
  ASSERT_EQ(Ctl({"create", "Beta", "--size", "3", "--password-stdin"}, "s3cret\n").exitCode, 0);
  ProgramResult mounted = Ctl({"mount", "Alpha"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  mounted = Ctl({"mount", "Beta", "--password-stdin"}, "s3cret\n");
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;

  const fs::path alpha = temp.root() / "Alpha";
  const fs::path beta = temp.root() / "Beta";
  ASSERT_TRUE(IsFuseMountPoint(alpha));
  ASSERT_TRUE(IsFuseMountPoint(beta));
  ASSERT_TRUE(WriteWithCalls(alpha / "report.txt", "alpha report"));
  ASSERT_EQ(::mkdir((alpha / "Pictures").c_str(), 0755), 0);
  // 700000 bytes fill many clusters inside a folder, not only a single small root entry.
  ASSERT_TRUE(WriteWithCalls(alpha / "Pictures" / "one.raw", std::string(700000, 'p')));
  ASSERT_TRUE(WriteWithCalls(beta / "secret.txt", "beta secret"));

  ASSERT_EQ(Ctl({"dismount", "Alpha"}).exitCode, 0);
  ASSERT_EQ(Ctl({"dismount", "Beta"}).exitCode, 0);
  EXPECT_FALSE(IsFuseMountPoint(alpha));
  EXPECT_FALSE(IsFuseMountPoint(beta));
  // Once dismounted, the folder shows nothing of the card, so the file read later must have come
  // back from the card file.
  EXPECT_FALSE(fs::exists(alpha / "report.txt"));

  ASSERT_EQ(Ctl({"mount", "Alpha"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Beta", "--password-stdin"}, "s3cret\n").exitCode, 0);
  EXPECT_EQ(ReadFile(alpha / "report.txt"), "alpha report");
  EXPECT_EQ(ReadFile(alpha / "Pictures" / "one.raw"), std::string(700000, 'p'));
  EXPECT_EQ(ReadFile(beta / "secret.txt"), "beta secret");
}

TEST_F(CardFolderTest, CardFileHoldsTheVolumeEncipheredUnderTheCardKey) {
  ASSERT_EQ(Ctl({"create", "Gamma", "--size", "8"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Gamma"}).exitCode, 0);
  const std::string marker = "plain words that must not stay plain";
  ASSERT_TRUE(WriteWithCalls(temp.root() / "Gamma" / "marker.txt", marker));
  ASSERT_EQ(Ctl({"dismount", "Gamma"}).exitCode, 0);

  // The size check confirms the 8 MB volume fills the file in full, right after the header.
  const std::string cardFile = ReadFile(temp.root() / "Velnor" / "Data" / "Gamma.nbl");
  ASSERT_EQ(cardFile.size(), kHeaderBytes + (8u << 20));
  EXPECT_EQ(cardFile.find(marker), std::string::npos);

  // CAST-128 is applied block by block across the whole volume. 8 MiB is a whole number of 8-byte
  // blocks, so one call deciphers everything after the header.
  cast128_ctx cipher;
  cast5_set_key(&cipher, std::strlen(kNoPasswordKey), reinterpret_cast<const std::uint8_t*>(kNoPasswordKey));
  std::string disk(cardFile.size() - kHeaderBytes, '\0');
  cast128_decrypt(&cipher, disk.size(), reinterpret_cast<std::uint8_t*>(disk.data()),
                  reinterpret_cast<const std::uint8_t*>(cardFile.data() + kHeaderBytes));
  EXPECT_NE(disk.find(marker), std::string::npos);

  // One MBR partition holding a FAT volume that fsck.fat accepts.
  ASSERT_EQ(static_cast<std::uint8_t>(disk[510]), 0x55);
  ASSERT_EQ(static_cast<std::uint8_t>(disk[511]), 0xAA);
  // The partition table starts at offset 446 and has four 16-byte entries. Byte 4 of each entry is
  // its type, 0 for unused, so only the first entry may be in use.
  const std::size_t entry = 446;
  EXPECT_NE(disk[entry + 4], 0);
  for (std::size_t other = 1; other < 4; ++other) EXPECT_EQ(disk[entry + 16 * other + 4], 0);
  // The start sector (offset 8) and the sector count (offset 12) are in 512-byte sectors.
  const std::uint64_t first = Le32(disk, entry + 8);
  const std::uint64_t count = Le32(disk, entry + 12);
  ASSERT_LE((first + count) * 512, disk.size());
  const fs::path partition = temp.folder() / "partition.img";
  // Copies the partition out to a file of its own so fsck.fat can check the FAT volume without the
  // MBR in front of it.
  std::ofstream(partition, std::ios::binary).write(disk.data() + first * 512, static_cast<std::streamsize>(count * 512));
  // The -n option makes fsck.fat only report, so a clean exit means the volume needed no repair.
  const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", partition.string()}, temp.folder());
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
}

TEST_F(CardFolderTest, FolderNameTakenByAFolderWithFilesRefusesTheMount) {
  ASSERT_EQ(Ctl({"create", "Music", "--size", "2"}).exitCode, 0);
  fs::create_directory(temp.root() / "Music");
  std::ofstream(temp.root() / "Music" / "song.txt") << "la";
  // A folder that already holds a file blocks the mount. The file must be left as it was, not
  // hidden under a mount.
  EXPECT_NE(Ctl({"mount", "Music"}).exitCode, 0);
  EXPECT_FALSE(IsFuseMountPoint(temp.root() / "Music"));
  EXPECT_EQ(ReadFile(temp.root() / "Music" / "song.txt"), "la");
  // With the folder gone the same card mounts.
  fs::remove_all(temp.root() / "Music");
  ASSERT_EQ(Ctl({"mount", "Music"}).exitCode, 0);
  EXPECT_TRUE(IsFuseMountPoint(temp.root() / "Music"));
}

TEST_F(CardFolderTest, HostStartedAfterACrashClearsTheDeadMount) {
  ASSERT_EQ(Ctl({"create", "Delta", "--size", "2"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Delta"}).exitCode, 0);
  ASSERT_TRUE(IsFuseMountPoint(temp.root() / "Delta"));
  const platform::DeviceHostClient client(temp.device());
  // The host reports its own process id in the Status reply, which the test uses to kill it as a
  // crash would.
  const std::optional<nlohmann::json> status = client.Call({{"call", "Status"}}, false);
  ASSERT_TRUE(status && status->contains("pid"));
  const pid_t host = (*status)["pid"].get<pid_t>();
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  ASSERT_TRUE(client.Stop());  // waits until the dead host's lock is free
  // SIGKILL gives the host no chance to unmount, so the mount point stays.
  EXPECT_TRUE(IsFuseMountPoint(temp.root() / "Delta"));  // left behind, its connection gone

  // A newly started host must clear the stale mount before the card can be mounted again.
  ASSERT_TRUE(client.EnsureRunning());
  EXPECT_FALSE(IsFuseMountPoint(temp.root() / "Delta"));
  ASSERT_EQ(Ctl({"mount", "Delta"}).exitCode, 0);
  EXPECT_TRUE(IsFuseMountPoint(temp.root() / "Delta"));
}

TEST_F(CardFolderTest, StorageCardImagesAreFoldersWhileTheHostRuns) {
  const fs::path image = temp.device().stores() / "Storage Card.img";
  // mkfs.fat -C creates an image of 8192 blocks of 1 KiB, that is 8 MiB, in the device's stores
  // folder. The host mounts that image at the root folder of the same name.
  ASSERT_EQ(storage_test::RunTool({"mkfs.fat", "-C", image.string(), "8192"}, temp.folder()).exitCode, 0);
  const fs::path folder = temp.root() / "Storage Card";
  const platform::DeviceHostClient client(temp.device());
  ASSERT_TRUE(client.EnsureRunning());
  ASSERT_TRUE(IsFuseMountPoint(folder));
  ASSERT_TRUE(WriteWithCalls(folder / "readme.txt", "on the storage card"));

  // Stopping the host unmounts the image. fsck.fat then checks that everything was written back in
  // a consistent state.
  ASSERT_TRUE(client.Stop());
  EXPECT_FALSE(IsFuseMountPoint(folder));
  const storage_test::ToolResult check = storage_test::RunTool({"fsck.fat", "-n", image.string()}, temp.folder());
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;

  // The next host mounts the image again, and the file written earlier reads back.
  ASSERT_TRUE(client.EnsureRunning());
  EXPECT_EQ(ReadFile(folder / "readme.txt"), "on the storage card");
}

TEST_F(CardFolderTest, DismountWithAnOpenFileKeepsWhatWasWritten) {
  ASSERT_EQ(Ctl({"create", "Epsilon", "--size", "4"}).exitCode, 0);
  ASSERT_EQ(Ctl({"mount", "Epsilon"}).exitCode, 0);
  const fs::path file = temp.root() / "Epsilon" / "log.txt";
  // The descriptor stays open across the dismount. The data was written but the file is not yet
  // closed.
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const std::string written(200000, 'w');
  ASSERT_EQ(::write(fd, written.data(), written.size()), static_cast<ssize_t>(written.size()));

  EXPECT_EQ(Ctl({"dismount", "Epsilon"}).exitCode, 0);  // busy: the folder is detached lazily
  EXPECT_FALSE(IsFuseMountPoint(temp.root() / "Epsilon"));
  ::close(fd);

  // Remounting shows the 200000 bytes reached the card file even though the dismount ran while the
  // file was open.
  ASSERT_EQ(Ctl({"mount", "Epsilon"}).exitCode, 0);
  EXPECT_EQ(ReadFile(file), written);
}

}  // namespace
