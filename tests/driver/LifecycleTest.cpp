// Starting and ending instances: registry values, the card file, the key string, handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "driver/Driver.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/messages/Broadcast.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

using namespace driver_test;
using cryptdisk::DISK_INFO;

// Walks the driver's instance list, so failed starts can be checked for leftover entries.
std::size_t LiveInstances() {
  std::size_t count = 0;
  cryptdisk::TheDriver().disks().ForEach([&count](const cryptdisk::DiskContext&) { ++count; });
  return count;
}

// One geometry case: the card size, the sector size setting (unset meaning the default), and the
// DISK_INFO expected back.
struct GeometryCase {
  std::uint32_t size;
  std::optional<std::uint32_t> sectorSize;
  DISK_INFO expected;
};

// Lets gtest name each case by its size and sector size instead of printing raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << "size " << c.size << ", sector size " << (c.sectorSize ? std::to_string(*c.sectorSize) : "unset");
}

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

// Total sectors are the size divided by the sector size, rounded down: 65536 / 512 = 128, 1000000
// / 4096 = 244 with 576 left over, and 1000 / 512 = 1.
INSTANTIATE_TEST_SUITE_P(Lifecycle, Geometry,
                         ::testing::Values(GeometryCase{64 * 1024, std::nullopt, {128, 512, 0, 0, 4, 0xA}},
                                           GeometryCase{1000000, 4096, {244, 4096, 0, 0, 7, 0xA}},
                                           // The remainder past the last whole sector is in no sector.
                                           GeometryCase{1000, 512, {1, 512, 0, 0, 0, 0xA}}));

TEST_P(Geometry, ReportedAfterStart) {
  CardSettings settings;
  settings.size = GetParam().size;
  settings.sectorSize = GetParam().sectorSize;
  MountedCard card(settings);
  ASSERT_TRUE(card);
  const DISK_INFO expected = GetParam().expected;
  for (std::uint32_t code : {cryptdisk::IOCTL_DISK_GETINFO, cryptdisk::DISK_IOCTL_GETINFO}) {
    DISK_INFO info{};
    // The last error is set to a nonzero value first, so reading 0 afterwards shows that a
    // successful call clears it.
    platform::SetLastError(99);
    const bool old = code == cryptdisk::DISK_IOCTL_GETINFO;  // the old code answers in the input buffer
    ASSERT_TRUE(DSK_IOControl(card.handle(), code, old ? &info : nullptr, old ? sizeof info : 0,
                              old ? nullptr : &info, old ? 0 : sizeof info, nullptr));
    EXPECT_EQ(platform::GetLastError(), 0u);
    // Compared with memcmp, so every field must match byte for byte; info{} zeroes the structure
    // beforehand.
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << info.di_total_sectors << " " << info.di_flags;
  }
}

// Each settings value lacks or spoils exactly one thing, and the count after each failed start
// must equal the count before.
TEST(Lifecycle, MissingRequiredValuesFailWithNothingLeftBehind) {
  const std::size_t before = LiveInstances();
  CardSettings noSize;
  noSize.size.reset();
  CardSettings noPassword;
  noPassword.password.reset();
  CardSettings noFilePath;
  noFilePath.filePath.clear();
  CardSettings refusedPath;
  refusedPath.filePath = u"\\Velnor\\..\\..\\outside.nbl";
  CardSettings zeroSectorSize;
  zeroSectorSize.filePath = u"\\Velnor\\Data\\ZeroSector.nbl";
  zeroSectorSize.sectorSize = 0;
  // The count is taken while the failed card object still exists, so an instance registered
  // despite the failure is seen in that same iteration.
  for (const CardSettings& settings : {noSize, noPassword, noFilePath, refusedPath, zeroSectorSize}) {
    MountedCard card(settings);
    EXPECT_FALSE(card);
    EXPECT_EQ(LiveInstances(), before);
  }
  // The refused sector size is caught before the card file is touched.
  EXPECT_TRUE(HostPath(u"\\Velnor\\Data\\ZeroSector.nbl").empty() ||
              !std::filesystem::exists(HostPath(u"\\Velnor\\Data\\ZeroSector.nbl")));
}

TEST(Lifecycle, CreatesAMissingCardFileOwnerOnly) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\New.nbl";
  settings.size = 96 * 1024;
  {
    MountedCard card(settings);
    ASSERT_TRUE(card);
  }
  const std::filesystem::path file = HostPath(settings.filePath);
  // The created file is the data size plus the header, and its mode must be read and write for the
  // owner only.
  EXPECT_EQ(std::filesystem::file_size(file), 96u * 1024 + kHeaderBytes);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Lifecycle, ExtendsAShortCardFileAndKeepsItsBytes) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Short.nbl";
  settings.size = 64 * 1024;
  std::filesystem::create_directories(HostPath(u"\\Velnor\\Data"));
  // The file holds the header and only 4096 bytes of data, so it is shorter than the card needs.
  const std::vector<std::uint8_t> existing = Pattern(kHeaderBytes + 4096, 5);
  std::ofstream(HostPath(settings.filePath), std::ios::binary)
      .write(reinterpret_cast<const char*>(existing.data()), static_cast<std::streamsize>(existing.size()));
  {
    MountedCard card(settings);
    ASSERT_TRUE(card);
  }
  const std::vector<std::uint8_t> bytes = ReadHostFile(HostPath(settings.filePath));
  ASSERT_EQ(bytes.size(), 64u * 1024 + kHeaderBytes);
  // Every existing byte must be unchanged, and everything after it must be the zeros of the
  // extension.
  EXPECT_TRUE(std::equal(existing.begin(), existing.end(), bytes.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(existing.size()), bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// The stored card: header untouched, every block of the data area enciphered by itself.
TEST(Lifecycle, CardFileHoldsTheDataEncipheredBlockByBlock) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Stored.nbl";
  std::filesystem::create_directories(HostPath(u"\\Velnor\\Data"));
  std::vector<std::uint8_t> header(kHeaderBytes, 0x01);
  // A header differing from 0x01 in its first byte shows whether mounting or writing rewrote any
  // part of it.
  header[0] = 0x42;
  std::ofstream(HostPath(settings.filePath), std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));

  std::vector<std::uint8_t> plaintext = Pattern(3 * 512, 17);
  {
    MountedCard card(settings);
    ASSERT_TRUE(card);
    ASSERT_TRUE(WriteSectors(card.handle(), 0, plaintext));
    std::vector<std::uint8_t> back(plaintext.size());
    ASSERT_TRUE(ReadSectors(card.handle(), 0, back));
    EXPECT_EQ(back, plaintext);
  }
  const std::vector<std::uint8_t> file = ReadHostFile(HostPath(settings.filePath));
  // The file was only a header, so it must have been extended to the header plus the default data
  // size.
  ASSERT_EQ(file.size(), kHeaderBytes + *settings.size);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  // The expected bytes come from the test's own Encipher helper with the default key string,
  // placed at the start of the data area since the write began at sector 0.
  const std::vector<std::uint8_t> expected = Encipher(plaintext, "K3y-0f-16-chars!");
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + kHeaderBytes));
  // Never written: still the zeros of the extension.
  EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(kHeaderBytes + plaintext.size()), file.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// A password and the byte string the driver should derive from it as the key.
struct KeyCase {
  std::u16string password;
  std::string keyString;
};

// Prints only the length, so passwords stay out of test names.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.password.size() << " characters"; }

class KeyStrings : public ::testing::TestWithParam<KeyCase> {};

// Only the first 16 characters count, so the alphabet ends at "P". In the last case the euro sign
// becomes byte 0x80, é becomes 0xE9 and a character with no single-byte form becomes '?'.
INSTANTIATE_TEST_SUITE_P(Lifecycle, KeyStrings,
                         ::testing::Values(KeyCase{u"K3y-0f-16-chars!", "K3y-0f-16-chars!"},
                                           KeyCase{u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},
                                           KeyCase{u"", ""}, KeyCase{u"short", "short"},
                                           KeyCase{u"\u20ACuro\u00E9\u4E2D", "\x80uro\xE9?"}));

TEST_P(KeyStrings, DeriveFromTheFirst16Characters) {
  EXPECT_EQ(cryptdisk::KeyStringOf(GetParam().password), GetParam().keyString);
}

// Two passwords that share their first 16 characters open the same card; the empty password
// is the zero key.
TEST_P(KeyStrings, EncipherTheCardFile) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Key.nbl";
  settings.password = GetParam().password;
  // Each parameter starts from a new file, so data enciphered under an earlier key cannot remain
  // in it.
  std::filesystem::remove(HostPath(settings.filePath));
  std::vector<std::uint8_t> plaintext = Pattern(512, 3);
  {
    MountedCard card(settings);
    ASSERT_TRUE(card);
    ASSERT_TRUE(WriteSectors(card.handle(), 1, plaintext));
  }
  const std::vector<std::uint8_t> stored = StoredDataArea(settings.filePath);
  const std::vector<std::uint8_t> expected = Encipher(plaintext, GetParam().keyString);
  ASSERT_GE(stored.size(), 1024u);
  // The write went to sector 1, so its ciphertext starts 512 bytes into the data area.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin() + 512));
}

TEST(Lifecycle, OpenAndCloseAnswerOnlyForLiveInstances) {
  MountedCard card;
  ASSERT_TRUE(card);
  const std::uintptr_t handle = card.handle();
  EXPECT_EQ(DSK_Open(handle, 0, 0), handle);
  EXPECT_TRUE(DSK_Close(handle));
  // A handle value that belongs to no instance gets 0 from Open and false from Close.
  EXPECT_EQ(DSK_Open(handle + 1000, 0, 0), 0u);
  EXPECT_FALSE(DSK_Close(handle + 1000));
  // Read, Write and Seek return 0 even for a live handle; PowerDown and PowerUp are only called,
  // with nothing checked.
  EXPECT_EQ(DSK_Read(handle, nullptr, 10), 0u);
  EXPECT_EQ(DSK_Write(handle, nullptr, 10), 0u);
  EXPECT_EQ(DSK_Seek(handle, 10, 0), 0u);
  DSK_PowerDown(handle);
  DSK_PowerUp(handle);

  // After Deinit the same handle value is refused everywhere, and IOControl and reads set
  // ERROR_INVALID_HANDLE.
  card.Deinit();
  EXPECT_EQ(DSK_Open(handle, 0, 0), 0u);
  EXPECT_FALSE(DSK_Close(handle));
  DISK_INFO info{};
  EXPECT_FALSE(DSK_IOControl(handle, cryptdisk::IOCTL_DISK_GETINFO, nullptr, 0, &info, sizeof info, nullptr));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  std::vector<std::uint8_t> sector(512);
  EXPECT_FALSE(ReadSectors(handle, 0, sector));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  // Ending it again is harmless.
  EXPECT_TRUE(DSK_Deinit(handle));
}

// Two instances over different files must get different handles, and ForEach visits the newer one
// first.
TEST(Lifecycle, InstancesAreListedNewestFirstWithDistinctHandles) {
  CardSettings first;
  first.filePath = u"\\Velnor\\Data\\First.nbl";
  CardSettings second;
  second.filePath = u"\\Velnor\\Data\\Second.nbl";
  MountedCard a(first);
  MountedCard b(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.handle(), b.handle());
  std::vector<std::uintptr_t> order;
  cryptdisk::TheDriver().disks().ForEach(
      [&order](const cryptdisk::DiskContext& c) { order.push_back(c.handle()); });
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], b.handle());
  EXPECT_EQ(order[1], a.handle());
}

// Records every message with both parameters, so the test can check that exactly one was sent and
// what it carried.
class RecordingBroadcast : public platform::Broadcast {
 public:
  void SendNotifyToAllWindows(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    messages.push_back({message, wParam, lParam});
  }
  struct Message {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  std::vector<Message> messages;
};

TEST(Lifecycle, EndingAnInstanceAnnouncesTheDeviceChange) {
  RecordingBroadcast broadcast;
  platform::ScopedBroadcast scoped(broadcast);
  MountedCard card;
  ASSERT_TRUE(card);
  // Starting an instance sends no message; only ending one does, and that message is 0x0219 with
  // both parameters zero.
  EXPECT_TRUE(broadcast.messages.empty());
  card.Deinit();
  ASSERT_EQ(broadcast.messages.size(), 1u);
  EXPECT_EQ(broadcast.messages[0].message, 0x0219u);
  EXPECT_EQ(broadcast.messages[0].wParam, 0u);
  EXPECT_EQ(broadcast.messages[0].lParam, 0);
  // A stale handle is no instance, and announces nothing.
  DSK_Deinit(card.handle() + 77);
  EXPECT_EQ(broadcast.messages.size(), 1u);
}

// Empty settings are written and Init is given no key path, so the defaults must hold: 512-byte
// sectors, an empty folder and an idle time-out of 0.
TEST(Lifecycle, WithoutAnActiveKeyTheDefaultsApply) {
  WriteRegistry({});
  const std::uintptr_t handle = DSK_Init(nullptr, nullptr);
  ASSERT_NE(handle, 0u);
  const DISK_INFO info = GetInfo(handle);
  EXPECT_EQ(info.di_bytes_per_sect, 512u);
  auto context = cryptdisk::TheDriver().disks().Find(handle);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->settings().folder, u"");
  EXPECT_EQ(context->settings().idleTimeout, 0);
  DSK_Deinit(handle);
}

}  // namespace
