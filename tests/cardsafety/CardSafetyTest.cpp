// What a user's data meets in real life, end to end through the real programs: damaged and
// wrongly keyed cards, a device host that dies, names a FAT volume cannot hold, files deleted
// while open, a card that fills up, and card keys left in the registry by a killed mount.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/CardHeader.h"
#include "platform/core/Text.h"
#include "platform/devhost/DeviceHostClient.h"
#include "platform/registry/Registry.h"
#include "platform/storage/fuse/MountPoint.h"
#include "tests/dismount/CardDeviceTest.h"

namespace {

namespace fs = std::filesystem;
using dismount_test::CardDeviceTest;
using dismount_test::ReadFile;
using dismount_test::WaitUntil;
using dismount_test::WriteWithCalls;
using platform::storage::fuse::IsFuseMountPoint;

constexpr std::uint64_t kDataArea = 1024;  // the card file's header comes first

std::string HostFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PatchHostFile(const fs::path& path, std::uint64_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
  return bytes;
}

class CardSafetyTest : public CardDeviceTest {
 protected:
  fs::path HostPath(const std::u16string& devicePath) {
    std::optional<fs::path> path = temp.device().Resolve(devicePath);
    EXPECT_TRUE(path.has_value());
    return path.value_or(fs::path());
  }

  // A card holding one file, dismounted again: its card file on the host.
  fs::path CardWithAFile(const std::string& name, const std::string& contents, const std::string& size = "4",
                         const std::string& password = "") {
    std::vector<std::string> create{"create", name, "--size", size};
    if (!password.empty()) create.push_back("--password-stdin");
    const auto created = Ctl(create, password.empty() ? "" : password + "\n");
    EXPECT_EQ(created.exitCode, 0) << created.err;
    std::string file = created.out;
    while (!file.empty() && file.back() == '\n') file.pop_back();
    std::vector<std::string> mount{"mount", name};
    if (!password.empty()) mount.push_back("--password-stdin");
    const auto mounted = Ctl(mount, password.empty() ? "" : password + "\n");
    EXPECT_EQ(mounted.exitCode, 0) << mounted.err;
    EXPECT_TRUE(WriteWithCalls(Folder(name) / "kept.txt", contents));
    const auto dismounted = Ctl({"dismount", name});
    EXPECT_EQ(dismounted.exitCode, 0) << dismounted.err;
    return HostPath(platform::Utf8ToUtf16(file));
  }

  pid_t HostPid() {
    const std::optional<nlohmann::json> status =
        platform::DeviceHostClient(temp.device()).Call({{"call", "Status"}}, false);
    return status ? status->value("pid", -1) : -1;
  }

  void KillHost() {
    const pid_t pid = HostPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10)));
  }
};

// A card whose partition table, boot sector or key is wrong once held files: the mount fails
// with its message and not one byte of the card file changes. (It used to be formatted afresh.)
TEST_F(CardSafetyTest, AnUnreadableCardFailsToMountAndKeepsEveryByte) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::string>> damage;  // data-area offset, bytes
    bool flipPasswordFlag;
  };
  const std::string zeros(8, '\0');
  // A 4 MB card's partition starts 32 KiB into its disk; 504 holds the MBR's signature.
  const Case cases[] = {
      {"table and boot sector damaged", {{504, zeros}, {32 * 1024 + 8, zeros}}, false},
      {"whole first sector zeroed", {{0, std::string(512, '\0')}, {32 * 1024 + 8, zeros}}, false},
      {"read under the wrong key", {}, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Damaged" + std::to_string(index++);
    const fs::path card = CardWithAFile(name, "precious", "4", c.flipPasswordFlag ? "s3cret" : "");
    for (const auto& [at, bytes] : c.damage) PatchHostFile(card, kDataArea + at, bytes);
    if (c.flipPasswordFlag) PatchHostFile(card, 8, std::string(4, '\0'));
    const std::string before = HostFileBytes(card);

    const auto mounted = Ctl({"mount", name});
    EXPECT_NE(mounted.exitCode, 0);
    EXPECT_NE(mounted.err.find("Mount failed!"), std::string::npos) << mounted.err;
    EXPECT_FALSE(IsFuseMountPoint(Folder(name)));
    EXPECT_TRUE(ListedAsDismounted(name));
    EXPECT_TRUE(HostFileBytes(card) == before) << "the card file changed";
  }
}

// Sector 0 damaged, the volume behind it intact: the card is shown read-only, its files can be
// copied out, and nothing is written to it.
TEST_F(CardSafetyTest, AVolumeBehindADamagedTableIsShownReadOnly) {
  const fs::path card = CardWithAFile("Behind", "still here");
  PatchHostFile(card, kDataArea + 504, std::string(8, '\0'));
  const std::string damaged = HostFileBytes(card);

  const auto mounted = Ctl({"mount", "Behind"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  EXPECT_EQ(ReadFile(Folder("Behind") / "kept.txt"), "still here");
  const int fd = ::open((Folder("Behind") / "new.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, EROFS);
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(Ctl({"dismount", "Behind"}).exitCode, 0);
  EXPECT_TRUE(HostFileBytes(card).substr(kDataArea) == damaged.substr(kDataArea)) << "the card's data changed";
}

// A card resized below its file system is refused, never mounted or formatted.
TEST_F(CardSafetyTest, ACardSmallerThanItsPartitionIsRefusedUntouched) {
  const fs::path card = CardWithAFile("Shrunk", "big enough", "8");
  const auto reading = engine::ReadCardHeader(temp.device(), platform::Utf8ToUtf16("\\Velnor\\Data\\Shrunk.nbl"));
  ASSERT_TRUE(reading.has_value());
  engine::CardHeader header = reading->header;
  header.size = 2u << 20;
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), u"\\Velnor\\Data\\Shrunk.nbl", header));
  const std::string before = HostFileBytes(card);

  const auto mounted = Ctl({"mount", "Shrunk"});
  EXPECT_NE(mounted.exitCode, 0);
  EXPECT_NE(mounted.err.find("Mount failed!"), std::string::npos) << mounted.err;
  EXPECT_TRUE(HostFileBytes(card) == before) << "the card file changed";

  header.size = 8u << 20;
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), u"\\Velnor\\Data\\Shrunk.nbl", header));
  ASSERT_EQ(Ctl({"mount", "Shrunk"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Folder("Shrunk") / "kept.txt"), "big enough");
}

// A file that was closed, without fsync, survives the device host's death; and after the crash
// every tool tells the truth at once: not mounted, and mountable again.
TEST_F(CardSafetyTest, ClosedFilesSurviveAKilledHostAndTheToolsTellTheTruth) {
  CreateAndMount("Crash");
  const std::string contents = Pattern(300 * 1024, 1);
  ASSERT_TRUE(WriteWithCalls(Folder("Crash") / "closed.bin", contents));
  ASSERT_TRUE(fs::create_directory(Folder("Crash") / "sub"));
  ASSERT_TRUE(WriteWithCalls(Folder("Crash") / "sub" / "empty.txt", ""));
  KillHost();

  EXPECT_TRUE(ListedAsDismounted("Crash"));
  EXPECT_FALSE(IsFuseMountPoint(Folder("Crash")));
  EXPECT_FALSE(HasActiveKey("Crash"));
  const auto mounted = Ctl({"mount", "Crash"});
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  EXPECT_TRUE(ReadFile(Folder("Crash") / "closed.bin") == contents) << "closed.bin differs";
  EXPECT_TRUE(fs::exists(Folder("Crash") / "sub" / "empty.txt"));
  // The volume was left marked dirty, so the mount checked it and said so in the host's log.
  const std::string log = ReadFile(temp.device().runtimeFolder() / "devhost.log");
  EXPECT_NE(log.find("not cleanly unmounted"), std::string::npos) << log;
}

// A file still open is on the card too once a second of the write-back has passed: a crash
// of the host then loses at most the last second's changes to its size.
TEST_F(CardSafetyTest, AFileKeptOpenReachesTheCardWithinSeconds) {
  CreateAndMount("Open");
  const std::string contents = Pattern(100 * 1024, 4);
  const int fd = ::open((Folder("Open") / "log.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  KillHost();
  ::close(fd);  // fails: its file system is gone

  ASSERT_EQ(Ctl({"mount", "Open"}).exitCode, 0);
  EXPECT_TRUE(ReadFile(Folder("Open") / "log.txt") == contents) << "log.txt differs";
}

// Names a FAT long name cannot hold are refused; a backslash never reaches another file, and
// two names that are not UTF-8 never alias one file.
TEST_F(CardSafetyTest, NamesFatCannotHoldAreRefusedWithEinval) {
  CreateAndMount("Names");
  const fs::path folder = Folder("Names");
  ASSERT_TRUE(fs::create_directory(folder / "a"));
  ASSERT_TRUE(WriteWithCalls(folder / "a" / "b", "original"));
  for (const std::string name : {"a\\b", "star*", "colon:", "what?", "quote\"", "less<", "more>", "pipe|",
                                 "x\xe9", "x\xe8", "\xc3\x28", "\xed\xa0\x80"}) {
    SCOPED_TRACE(name);
    errno = 0;
    const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EINVAL);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(::mkdir((folder / (name + "dir")).c_str(), 0755), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(ReadFile(folder / "a" / "b"), "original");
  EXPECT_EQ(::rename((folder / "a" / "b").c_str(), (folder / "a\\c").c_str()), -1);
  EXPECT_EQ(errno, EINVAL);
  // Proper UTF-8 is welcome.
  EXPECT_TRUE(WriteWithCalls(folder / "x\xc3\xa9", "e acute"));
  EXPECT_TRUE(WriteWithCalls(folder / "x\xc3\xa8", "e grave"));
  EXPECT_EQ(ReadFile(folder / "x\xc3\xa9"), "e acute");
  EXPECT_EQ(ReadFile(folder / "x\xc3\xa8"), "e grave");
}

// The usual private temporary file: open, unlink, and keep using the descriptor.
TEST_F(CardSafetyTest, AnOpenFileThatWasDeletedKeepsItsAttributesAndDataUntilClosed) {
  CreateAndMount("Temp");
  const fs::path folder = Folder("Temp");
  struct statvfs empty {};
  ASSERT_EQ(::statvfs(folder.c_str(), &empty), 0);

  const int fd = ::open((folder / "scratch.tmp").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  const std::string data = Pattern(200 * 1024, 2);
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(::unlink((folder / "scratch.tmp").c_str()), 0);
  EXPECT_FALSE(fs::exists(folder / "scratch.tmp"));
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) ADD_FAILURE() << entry.path();

  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0) << std::strerror(errno);
  EXPECT_EQ(st.st_size, static_cast<off_t>(data.size()));
  ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(data.size())), 4);
  ASSERT_EQ(::fstat(fd, &st), 0) << std::strerror(errno);
  EXPECT_EQ(st.st_size, static_cast<off_t>(data.size() + 4));
  std::string back(data.size() + 4, '\0');
  ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_TRUE(back == data + "tail") << "the deleted file's bytes differ";
  // A new file of the same name is another file.
  EXPECT_TRUE(WriteWithCalls(folder / "scratch.tmp", "new"));
  ASSERT_EQ(::pread(fd, back.data(), 4, 0), 4);
  EXPECT_EQ(back.substr(0, 4), data.substr(0, 4));
  ASSERT_EQ(::close(fd), 0);
  ASSERT_EQ(::unlink((folder / "scratch.tmp").c_str()), 0);

  // Its clusters are free again once it is closed.
  EXPECT_TRUE(WaitUntil(
      [&] {
        struct statvfs now {};
        return ::statvfs(folder.c_str(), &now) == 0 && now.f_bfree == empty.f_bfree;
      },
      std::chrono::seconds(5)));
}

// A file unlinked while open lives on under a hidden name until its last close. When that close
// never comes (the host is killed, or the card is dismounted with the file still open), the next
// mount or the dismount itself removes it, and its space is free again.
TEST_F(CardSafetyTest, AHiddenFileLeftByACrashOrADismountIsRemoved) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "host killed" : "dismounted with the file open");
    const std::string name = crash ? "Crashed" : "Detached";
    CreateAndMount(name);
    struct statvfs empty {};
    ASSERT_EQ(::statvfs(Folder(name).c_str(), &empty), 0);
    const int fd = ::open((Folder(name) / "scratch.tmp").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const std::string data = Pattern(300 * 1024, 5);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(::unlink((Folder(name) / "scratch.tmp").c_str()), 0);
    if (crash) {
      // Long enough for the write-back to put the hidden name on the card.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      KillHost();
    } else {
      ASSERT_EQ(Ctl({"dismount", name}).exitCode, 0);
    }
    ::close(fd);
    ASSERT_EQ(Ctl({"mount", name}).exitCode, 0);
    struct statvfs now {};
    ASSERT_EQ(::statvfs(Folder(name).c_str(), &now), 0);
    EXPECT_EQ(now.f_bfree, empty.f_bfree);
  }
}

// A write that does not fully fit writes what fits and says how much; the next one gets ENOSPC.
TEST_F(CardSafetyTest, AWriteIntoAFullCardIsShortThenEnospc) {
  CreateAndMount("Full");
  const fs::path path = Folder("Full") / "fill.bin";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block = Pattern(1536 * 1024, 3);
  std::uint64_t total = 0;
  ssize_t written = 0;
  while ((written = ::write(fd, block.data(), block.size())) == static_cast<ssize_t>(block.size())) {
    total += block.size();
  }
  ASSERT_GT(written, 0) << "the last write should be short, not fail: " << std::strerror(errno);
  total += static_cast<std::uint64_t>(written);
  errno = 0;
  EXPECT_EQ(::write(fd, block.data(), block.size()), -1);
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_EQ(::close(fd), 0);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), total);
  struct statvfs space {};
  ASSERT_EQ(::statvfs(Folder("Full").c_str(), &space), 0);
  EXPECT_EQ(space.f_bfree, 0u);
  const std::string back = ReadFile(path);
  ASSERT_EQ(back.size(), total);
  for (std::uint64_t at = 0; at < total; at += block.size()) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), total - at));
    ASSERT_EQ(back.compare(static_cast<std::size_t>(at), length, block, 0, length), 0) << at;
  }
}

// A card key written for an activation never outlives it, whoever asked for the activation and
// whether or not that caller lived to clean up; a host that starts removes any left behind.
TEST_F(CardSafetyTest, TheCardKeyNeverOutlivesAnActivation) {
  const std::u16string cardFile = CreateAndMount("Keyed");
  ASSERT_EQ(Ctl({"dismount", "Keyed"}).exitCode, 0);
  const std::u16string driverKeyPath = u"Drivers\\Builtin\\QuarnelSD";
  const auto writeActivationValues = [&](bool complete) {
    platform::Registry registry(temp.device());
    platform::RegistryKey key;
    ASSERT_EQ(registry.CreateKey(platform::RootKey::LocalMachine, driverKeyPath, key), 0u);
    key.SetDword(u"Size", 4u << 20);
    key.SetString(u"FilePath", cardFile);
    key.SetString(u"Password", u"MORVATE902817364");
    if (!complete) return;
    key.SetString(u"Prefix", u"DSK");
    key.SetString(u"Dll", u"\\Program Files\\Velnor\\cryptdisk.Dll");
    key.SetString(u"Profile", u"QuarnelSD");
    key.SetDword(u"Ioctl", 4);
  };
  const auto remaining = [&] {
    platform::Registry registry(temp.device());
    platform::RegistryKey key;
    std::vector<std::u16string> left;
    if (registry.OpenKey(platform::RootKey::LocalMachine, driverKeyPath, key) != 0) return left;
    for (const char16_t* value : {u"Password", u"Size", u"FilePath"}) {
      std::u16string text;
      std::uint32_t number = 0;
      if (key.QueryString(value, text) == 0 || key.QueryDword(value, number) == 0) left.emplace_back(value);
    }
    return left;
  };

  // A caller that activates and then dies before deleting its values.
  writeActivationValues(true);
  platform::DeviceHostClient client(temp.device());
  const std::uint32_t handle = client.ActivateDevice(driverKeyPath);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(remaining(), std::vector<std::u16string>{});
  if (handle != 0) {
    EXPECT_TRUE(client.DeactivateDevice(handle));
  }

  // A caller killed before its activation: the next host start removes them.
  ASSERT_TRUE(client.Stop());
  writeActivationValues(false);
  ASSERT_FALSE(remaining().empty());
  ASSERT_TRUE(client.EnsureRunning());
  EXPECT_EQ(remaining(), std::vector<std::u16string>{});
}

// A handle that is no exact number never lands on a live instance: 2^32 + 1 would wrap to 1.
TEST_F(CardSafetyTest, DeactivationRefusesHandlesThatAreNoExactNumber) {
  CreateAndMount("Kept");
  const platform::DeviceHostClient client(temp.device());
  const nlohmann::json badHandles[] = {4294967297ull, -1, 1.0, 1.5, "1", true, nullptr};
  for (const nlohmann::json& handle : badHandles) {
    SCOPED_TRACE(handle.dump());
    const std::optional<nlohmann::json> answer = client.Call({{"call", "DeactivateDevice"}, {"handle", handle}}, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->contains("error")) << answer->dump();
    EXPECT_TRUE(IsFuseMountPoint(Folder("Kept")));
  }
  EXPECT_TRUE(ListedAsMounted("Kept"));
}

}  // namespace
