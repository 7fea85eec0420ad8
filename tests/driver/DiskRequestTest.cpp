// DSK_IOControl: the checks and results of every request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "driver/Driver.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/CallerAccess.h"
#include "tests/driver/DriverTestSupport.h"

namespace {

using namespace driver_test;
using cryptdisk::DISK_INFO;
using cryptdisk::STORAGEDEVICEINFO;
using platform::GetLastError;

// The first sector past the end is index 128, the bound that the range and address tests probe.
constexpr std::uint32_t kCardSectors = 128;  // the default 64 KiB card

// Looks the card's context up in the driver's disk table by its handle, to read the dirty range,
// activity time and settings that no request reports.
std::shared_ptr<cryptdisk::DiskContext> ContextOf(const MountedCard& card) {
  return cryptdisk::TheDriver().disks().Find(card.handle());
}

TEST(DiskRequests, StoredGeometryReplacesTheOldAndReportsWithAdjustedFlags) {
  MountedCard card;
  ASSERT_TRUE(card);
  // Both the old-style code and the IOCTL_ code of set-info are run, the second over the geometry
  // the first stored.
  for (std::uint32_t code : {cryptdisk::DISK_IOCTL_SETINFO, cryptdisk::IOCTL_DISK_SETINFO}) {
    // Fields in DISK_INFO order: 64 total sectors, 1024 bytes per sector, 3 cylinders, 2 heads, 9
    // sectors, and flags 4 with the first code and 1 with the second.
    DISK_INFO stored = {64, 1024, 3, 2, 9, code == cryptdisk::DISK_IOCTL_SETINFO ? 4u : 1u};
    // Last error is set to 99 beforehand, so the check below shows the call itself cleared it to
    // 0.
    platform::SetLastError(99);
    ASSERT_TRUE(DSK_IOControl(card.handle(), code, &stored, sizeof stored, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), 0u);
    const DISK_INFO report = GetInfo(card.handle());
    EXPECT_EQ(report.di_total_sectors, 64u);
    EXPECT_EQ(report.di_bytes_per_sect, 1024u);
    EXPECT_EQ(report.di_cylinders, 3u);
    EXPECT_EQ(report.di_heads, 2u);
    EXPECT_EQ(report.di_sectors, 9u);
    // The report clears flag 4 and sets flag 8: stored flags 4 come back as 8, and flags 1 as 9.
    EXPECT_EQ(report.di_flags, (stored.di_flags & ~4u) | 8u);
  }
  // Sector arithmetic follows: sector 1 is now 1024 bytes into the data area.
  std::vector<std::uint8_t> written = Pattern(1024, 1);
  // With 1024-byte sectors, sector 1 is bytes 1024 to 2047 of the data area.
  ASSERT_TRUE(WriteSectors(card.handle(), 1, written));
  // Back to 512-byte sectors, those same bytes are sectors 2 and 3, so reading at sector 2 must
  // return what was written at sector 1.
  DISK_INFO small = {128, 512, 0, 0, 4, 6};
  ASSERT_TRUE(
      DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_SETINFO, &small, sizeof small, nullptr, 0, nullptr));
  std::vector<std::uint8_t> back(1024);
  ASSERT_TRUE(ReadSectors(card.handle(), 2, back));
  EXPECT_EQ(back, written);
}

// One refused call: a label, the control code, whether the input and output pointers are given,
// and the sizes claimed for them, which are passed even when the pointer is null.
struct BadCall {
  const char* what;
  std::uint32_t code;
  bool in;
  std::uint32_t inSize;
  bool out;
  std::uint32_t outSize;
};

// Names each row by its label in gtest output.
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.what; }

class RefusedBuffers : public ::testing::TestWithParam<BadCall> {};

// Each row breaks one buffer rule of its code, for example a 24-byte info structure given as 20 or
// 28 bytes, 23 bytes of output, or two sector-address buffers of different sizes. Codes 7, 8 and
// 0x12345 are refused even with both buffers given.
INSTANTIATE_TEST_SUITE_P(DiskRequests, RefusedBuffers,
                         ::testing::Values(BadCall{"getinfo no input", 1, false, 24, true, 24},
                                           BadCall{"getinfo short", 1, true, 20, false, 0},
                                           BadCall{"getinfo long", 1, true, 28, false, 0},
                                           BadCall{"ioctl getinfo no output", 0x71C00, true, 24, false, 24},
                                           BadCall{"ioctl getinfo short", 0x71C00, false, 0, true, 23},
                                           BadCall{"setinfo no input", 5, false, 24, false, 0},
                                           BadCall{"ioctl setinfo short", 0x71C04, true, 23, false, 0},
                                           BadCall{"read no input", 2, false, 64, false, 0},
                                           BadCall{"read shorter than the header", 2, true, 12, false, 0},
                                           BadCall{"ioctl write no input", 0x79C0C, false, 64, false, 0},
                                           BadCall{"initialized no input", 4, false, 0, false, 0},
                                           BadCall{"getname no output", 9, true, 64, false, 64},
                                           BadCall{"ioctl getname no output", 0x71C20, false, 0, false, 64},
                                           BadCall{"device info short", 0x71800, true, 76, false, 0},
                                           BadCall{"device info no input", 0x71800, false, 80, true, 80},
                                           BadCall{"sector address no output", 0x71C50, true, 8, false, 16},
                                           BadCall{"sector address sizes differ", 0x71C50, true, 8, true, 8},
                                           BadCall{"code 7", 7, true, 64, true, 64},
                                           BadCall{"code 8", 8, true, 64, true, 64},
                                           BadCall{"unknown code", 0x12345, true, 64, true, 64}));

TEST_P(RefusedBuffers, AreInvalidParameters) {
  MountedCard card;
  ASSERT_TRUE(card);
  const BadCall& call = GetParam();
  // Both buffers are filled with 0xEE so that any byte a refused call writes into the output
  // shows.
  std::vector<std::uint8_t> in(128, 0xEE);
  std::vector<std::uint8_t> out(128, 0xEE);
  // 0xABCD marks the byte count, which a refused call must leave as it was.
  std::uint32_t returned = 0xABCD;
  EXPECT_FALSE(DSK_IOControl(card.handle(), call.code, call.in ? in.data() : nullptr, call.inSize,
                             call.out ? out.data() : nullptr, call.outSize, &returned))
      << call.what;
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER) << call.what;
  EXPECT_EQ(returned, 0xABCDu) << call.what;
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; })) << call.what;
}

TEST(DiskRequests, InitializedAndFormatDoNothingButSucceed) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::uint32_t dummy = 0;
  // A non-null pointer with size 0 is enough here, unlike the "initialized no input" row, where
  // the pointer is null.
  EXPECT_TRUE(DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_INITIALIZED, &dummy, 0, nullptr, 0, nullptr));
  // Both format codes succeed with no buffers at all and clear the last error from 99.
  for (std::uint32_t code : {cryptdisk::DISK_IOCTL_FORMAT_MEDIA, cryptdisk::IOCTL_DISK_FORMAT_MEDIA}) {
    platform::SetLastError(99);
    EXPECT_TRUE(DSK_IOControl(card.handle(), code, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), 0u);
  }
}

// One sector-range case: start sector, sector count, and whether the range fits the card.
struct RangeCase {
  std::uint32_t start;
  std::uint32_t count;
  bool accepted;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << "start " << c.start << ", count " << c.count; }

class SectorRange : public ::testing::TestWithParam<RangeCase> {};

// Edge cases: the last sector alone, the first one past the end, a two-sector run across the end,
// a count of 0, the whole card, and a start of 0xFFFFFFFF whose end wraps to 1 in 32 bits.
INSTANTIATE_TEST_SUITE_P(DiskRequests, SectorRange,
                         ::testing::Values(RangeCase{kCardSectors - 1, 1, true}, RangeCase{kCardSectors, 1, false},
                                           RangeCase{kCardSectors - 1, 2, false}, RangeCase{0, 0, false},
                                           RangeCase{0, kCardSectors, true}, RangeCase{0xFFFFFFFF, 2, false}));

TEST_P(SectorRange, IsCheckedAgainstTheTotalSectors) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> sector = Pattern(512, 4);
  for (std::uint32_t code : {cryptdisk::DISK_IOCTL_WRITE, cryptdisk::IOCTL_DISK_READ}) {
    // Each request carries one 512-byte buffer whatever its count, so only the range check decides
    // the result.
    ScatterGather request(GetParam().start, GetParam().count, {sector});
    // A start at or past the end is refused whatever the row says.
    const bool accepted = GetParam().start < kCardSectors && GetParam().accepted;
    EXPECT_EQ(Send(card.handle(), code, request), accepted);
    // A refusal shows twice, in the request's sr_status and in the last error; an accepted request
    // leaves sr_status 0.
    EXPECT_EQ(request.request().sr_status, accepted ? 0u : platform::ERROR_SECTOR_NOT_FOUND);
    if (!accepted) {
      EXPECT_EQ(GetLastError(), platform::ERROR_SECTOR_NOT_FOUND);
    }
  }
}

TEST(DiskRequests, MoreThanEightBuffersAreRefused) {
  MountedCard card;
  ASSERT_TRUE(card);
  // Nine 8-byte views of one 72-byte array, one more than the eight buffers a request may hold.
  std::vector<std::uint8_t> bytes(9 * 8);
  std::vector<std::span<std::uint8_t>> buffers;
  for (int i = 0; i < 9; ++i) buffers.push_back(std::span(bytes).subspan(static_cast<std::size_t>(i) * 8, 8));
  ScatterGather request(0, 1, buffers);
  EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
  EXPECT_EQ(request.request().sr_status, platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
  // The request is refused before any data moves, so nothing is marked dirty.
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u);

  // Dropping the ninth view makes the same request acceptable, so the count alone was the reason.
  buffers.pop_back();
  ScatterGather eight(0, 1, buffers);
  EXPECT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, eight));
}

TEST(DiskRequests, NoBuffersSucceedsAndMovesNothing) {
  MountedCard card;
  ASSERT_TRUE(card);
  // A request with no buffers is accepted even though it names one sector.
  ScatterGather request(3, 1, {});
  EXPECT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
  EXPECT_EQ(request.request().sr_status, 0u);
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u);
}

TEST(DiskRequests, InputSizeMustHoldEveryEntry) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> a(512);
  std::vector<std::uint8_t> b(512);
  ScatterGather request(0, 2, {a, b});
  // ScatterGatherRequestSize(2) is the size of a request with two entries; the full size is
  // accepted first.
  ASSERT_EQ(request.size(), cryptdisk::ScatterGatherRequestSize(2));
  EXPECT_TRUE(DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_READ, request.data(), request.size(), nullptr, 0,
                            nullptr));
  // A marker the refused call must leave in place, which shows the size check runs before the
  // request is written.
  request.request().sr_status = 0xDEADBEEF;
  // Four bytes short cuts into the last entry, and the whole request is refused.
  EXPECT_FALSE(DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_READ, request.data(), request.size() - 4,
                             nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(request.request().sr_status, 0xDEADBEEFu);
}

TEST(DiskRequests, BuffersOfOneRequestAreOneStream) {
  MountedCard card;
  ASSERT_TRUE(card);
  const std::vector<std::uint8_t> data = Pattern(1536, 8);
  std::vector<std::uint8_t> write = data;
  ScatterGather writeRequest(
      4, 3, {std::span(write).first(700), std::span(write).subspan(700, 13), std::span(write).subspan(713)});
  ASSERT_TRUE(Send(card.handle(), cryptdisk::IOCTL_DISK_WRITE, writeRequest));

  std::vector<std::uint8_t> read(1536);
  ScatterGather readRequest(
      4, 3, {std::span(read).first(5), std::span(read).subspan(5, 1000), std::span(read).subspan(1005)});
  ASSERT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_READ, readRequest));
  EXPECT_EQ(read, data);

  // As stored: the stream began at sector 4.
  const std::vector<std::uint8_t> stored = StoredDataArea(u"\\Velnor\\Data\\Card.nbl");
  const std::vector<std::uint8_t> expected = Encipher(data, "K3y-0f-16-chars!");
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stored.begin() + 4 * 512));
}

TEST(DiskRequests, PartialBlockWritesKeepTheNeighbouringBytes) {
  MountedCard card;
  ASSERT_TRUE(card);
  const std::vector<std::uint8_t> before = Pattern(512, 21);
  std::vector<std::uint8_t> sector = before;
  // Fills sector 7 first, so the bytes the partial writes must keep have known values.
  ASSERT_TRUE(WriteSectors(card.handle(), 7, sector));

  // 13 bytes, then 6 more: both end inside a block, the second also starts inside one.
  std::vector<std::uint8_t> fresh = Pattern(19, 22);
  // The first 13 bytes fill block 0 and bytes 8 to 12 of block 1; the next 6 are bytes 13 to 18,
  // ending inside block 2.
  ScatterGather request(7, 1, {std::span(fresh).first(13), std::span(fresh).subspan(13)});
  ASSERT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));

  std::vector<std::uint8_t> back(512);
  ASSERT_TRUE(ReadSectors(card.handle(), 7, back));
  EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), back.begin()));
  // Bytes 19 to 511 keep the old pattern, so the partly written block 2 kept its other bytes.
  EXPECT_TRUE(std::equal(before.begin() + 19, before.end(), back.begin() + 19));
  // The last buffer's covering blocks (bytes 13..18 lie in blocks 1 and 2) are the dirty span:
  // overlapping spans are not adjacent, so each replaced the one before.
  EXPECT_EQ(ContextOf(card)->dirtyRange().start, 7u * 512 + 8);
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 16u);

  // A read that starts and ends inside blocks.
  std::vector<std::uint8_t> skip(3);
  std::vector<std::uint8_t> middle(10);
  // The 3-byte buffer takes bytes 0 to 2, so middle receives bytes 3 to 12, which span blocks 0
  // and 1.
  ScatterGather partialRead(7, 1, {skip, middle});
  ASSERT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_READ, partialRead));
  EXPECT_TRUE(std::equal(middle.begin(), middle.end(), back.begin() + 3));
}

// The dirty range is the driver's record of what still has to reach the card file; a shared
// mapping shows unflushed bytes to every reader of the file, so the range is observed directly.
TEST(DiskRequests, AdjacentWritesGrowOneDirtyRangeUpTo2MiB) {
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Big.nbl";
  // 8 MiB leaves room for the 2 MiB range and the later writes from the top.
  settings.size = 8 * 1024 * 1024;
  MountedCard card(settings);
  ASSERT_TRUE(card);
  const auto context = ContextOf(card);
  // Each 64 KiB chunk is 128 sectors of 512 bytes.
  std::vector<std::uint8_t> chunk(64 * 1024, 0x33);
  constexpr std::uint32_t kChunkSectors = 128;

  // Ascending from sector 0: 32 chunks make 2 MiB in one range.
  for (std::uint32_t i = 0; i < 32; ++i) ASSERT_TRUE(WriteSectors(card.handle(), i * kChunkSectors, chunk));
  EXPECT_EQ(context->dirtyRange().start, 0u);
  EXPECT_EQ(context->dirtyRange().length, 2u * 1024 * 1024);
  // The range has reached the limit: the next adjacent chunk starts a new one.
  ASSERT_TRUE(WriteSectors(card.handle(), 32 * kChunkSectors, chunk));
  // The 33rd chunk starts exactly at 2 MiB but starts a range of its own: start 2 MiB, length 64
  // KiB.
  EXPECT_EQ(context->dirtyRange().start, 2u * 1024 * 1024);
  EXPECT_EQ(context->dirtyRange().length, 64u * 1024);

  // Descending from the top.
  const std::uint32_t top = 127 * kChunkSectors;
  // Chunks at sectors 16256, 16128 and so on down to 16256 - 19 * 128 = 13824. The first is not
  // adjacent to the range before, so it replaces it; each later chunk lies just below and grows
  // the range downward.
  for (std::uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(WriteSectors(card.handle(), top - i * kChunkSectors, chunk));
  // Start 13824 * 512 bytes, length 20 * 64 KiB, below the 2 MiB limit.
  EXPECT_EQ(context->dirtyRange().start, (top - 19 * kChunkSectors) * 512u);
  EXPECT_EQ(context->dirtyRange().length, 20u * 64 * 1024);

  // Elsewhere: flushed and replaced.
  std::vector<std::uint8_t> small(100, 1);
  ASSERT_TRUE(WriteSectors(card.handle(), 5, small));
  // 100 bytes at sector 5 are not adjacent, so the range is replaced; its length 104 is the 100
  // bytes rounded up to thirteen 8-byte blocks.
  EXPECT_EQ(context->dirtyRange().start, 5u * 512);
  EXPECT_EQ(context->dirtyRange().length, 104u);
}

TEST(DiskRequests, FolderNameIsReadAfreshWithItsStoredSizePlusTwo) {
  CardSettings first;
  first.filePath = u"\\Velnor\\Data\\First.nbl";
  first.folder = u"First";
  MountedCard a(first);
  ASSERT_TRUE(a);

  char16_t name[64] = {};
  std::uint32_t returned = 0;
  platform::SetLastError(99);
  // The get-name request takes no input, only an output buffer.
  ASSERT_TRUE(DSK_IOControl(a.handle(), cryptdisk::DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof name, &returned));
  EXPECT_EQ(std::u16string(name), u"First");
  // The stored size is 12 bytes, five characters and the terminator, and the count reported is
  // that plus 2, which is 14.
  EXPECT_EQ(returned, 6u * 2 + 2);
  // A successful get-name leaves the last error at 99, unlike set-info, which cleared it.
  EXPECT_EQ(GetLastError(), 99u);
  // Without a count to fill in.
  EXPECT_TRUE(DSK_IOControl(a.handle(), cryptdisk::IOCTL_DISK_GETNAME, nullptr, 0, name, sizeof name, nullptr));

  // Too small a buffer.
  returned = 1234;
  // A 6-byte buffer holds three characters, too few for the name; the count is set to 0 on
  // failure.
  EXPECT_FALSE(DSK_IOControl(a.handle(), cryptdisk::IOCTL_DISK_GETNAME, nullptr, 0, name, 6, &returned));
  EXPECT_EQ(returned, 0u);

  // A later mount rewrites the driver key: the first instance now answers the later folder,
  // while its dismount parameters keep its own.
  CardSettings second;
  second.filePath = u"\\Velnor\\Data\\Second.nbl";
  second.folder = u"Second";
  MountedCard b(second);
  ASSERT_TRUE(b);
  ASSERT_TRUE(DSK_IOControl(a.handle(), cryptdisk::DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof name, &returned));
  EXPECT_EQ(std::u16string(name), u"Second");
  // The context keeps the settings it was mounted with, so only the name query follows the
  // rewritten key.
  EXPECT_EQ(ContextOf(a)->settings().folder, u"First");
}

TEST(DiskRequests, FolderNameWithoutADeviceKeyLeavesTheCountAlone) {
  // With an empty registry, DSK_Init still returns a handle, but no device key holds a folder
  // name.
  WriteRegistry({});
  const std::uintptr_t handle = DSK_Init(nullptr, nullptr);
  ASSERT_NE(handle, 0u);
  char16_t name[64] = {};
  std::uint32_t returned = 1234;
  EXPECT_FALSE(DSK_IOControl(handle, cryptdisk::DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof name, &returned));
  // The count stays 1234 here, while the too-small-buffer refusal above set it to 0.
  EXPECT_EQ(returned, 1234u);
  DSK_Deinit(handle);
}

TEST(DiskRequests, DeviceInformationNamesTheProfile) {
  // Runs once without a profile and once with "Other".
  for (const std::optional<std::u16string>& profile :
       {std::optional<std::u16string>(), std::optional<std::u16string>(u"Other")}) {
    CardSettings settings;
    settings.profile = profile;
    MountedCard card(settings);
    ASSERT_TRUE(card);
    STORAGEDEVICEINFO info;
    // Every byte is set to 0xEE first, so the terminator found at index 31 must have been written
    // by the driver.
    std::memset(&info, 0xEE, sizeof info);
    info.cbSize = 80;
    ASSERT_TRUE(
        DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_DEVICE_INFO, &info, sizeof info, nullptr, 0, nullptr));
    EXPECT_EQ(info.cbSize, 80u);
    // Without a profile the driver reports its own default name.
    EXPECT_EQ(std::u16string(info.szProfile), profile.value_or(u"QuarnelSD"));
    EXPECT_EQ(info.szProfile[31], u'\0');
    EXPECT_EQ(info.dwDeviceClass, 1u);
    EXPECT_EQ(info.dwDeviceType, 0x20000000u);
    EXPECT_EQ(info.dwDeviceFlags, 1u);
  }
}

TEST(DiskRequests, SectorAddressesPointIntoTheViewOrNowhere) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> sector = Pattern(512, 30);
  ASSERT_TRUE(WriteSectors(card.handle(), 5, sector));

  // Sector 0, sector 5, the last sector, the first past the end, and the largest value.
  const std::uint32_t sectors[] = {0, 5, kCardSectors - 1, kCardSectors, 0xFFFFFFFF};
  std::uintptr_t addresses[5] = {};
  ASSERT_TRUE(DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_GET_SECTOR_ADDR,
                            const_cast<std::uint32_t*>(sectors), sizeof sectors, addresses, sizeof addresses,
                            nullptr));
  // Addresses are compared by difference because the view's base varies: sectors 0 and 5 lie 2560
  // bytes apart.
  EXPECT_EQ(addresses[1] - addresses[0], 5u * 512);
  EXPECT_EQ(addresses[2] - addresses[0], (kCardSectors - 1) * 512u);
  EXPECT_EQ(addresses[3], cryptdisk::kNoSectorAddress);
  EXPECT_EQ(addresses[4], cryptdisk::kNoSectorAddress);
  const std::vector<std::uint8_t> expected = Encipher(sector, "K3y-0f-16-chars!");
  // The view holds the card file's enciphered bytes, not the plaintext that was written.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(addresses[1]), expected.data(), 512), 0);

  // A stored geometry larger than the card cannot hand out addresses past the view.
  DISK_INFO inflated = {0xFFFFFFFF, 512, 0, 0, 0, 6};
  // The stored geometry now claims 0xFFFFFFFF sectors.
  ASSERT_TRUE(DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_SETINFO, &inflated, sizeof inflated, nullptr, 0,
                            nullptr));
  ASSERT_TRUE(DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_GET_SECTOR_ADDR,
                            const_cast<std::uint32_t*>(sectors), sizeof sectors, addresses, sizeof addresses,
                            nullptr));
  EXPECT_NE(addresses[2], cryptdisk::kNoSectorAddress);
  // Sector 128 still has no address: the bound is the mapped view, not the stored total.
  EXPECT_EQ(addresses[3], cryptdisk::kNoSectorAddress);
}

// A trust level other than the OEM_CERTIFY_TRUST that RefusingCaller reports, with every pointer
// mapped unchanged, so only the trust check can refuse.
class UntrustedCaller : public platform::CallerAccess {
 public:
  std::uint32_t GetCallerTrust() override { return platform::OEM_CERTIFY_RUN; }
  void* MapCallerPointer(void* pointer, std::uint32_t) override { return pointer; }
};

TEST(DiskRequests, UntrustedCallersAreRefused) {
  MountedCard card;
  ASSERT_TRUE(card);
  UntrustedCaller untrusted;
  platform::ScopedCallerAccess scoped(untrusted);
  DISK_INFO info{};
  EXPECT_FALSE(
      DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_GETINFO, nullptr, 0, &info, sizeof info, nullptr));
  EXPECT_EQ(GetLastError(), platform::ERROR_ACCESS_DENIED);
  std::vector<std::uint8_t> sector(512);
  ScatterGather request(0, 1, {sector});
  EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
  EXPECT_EQ(GetLastError(), platform::ERROR_ACCESS_DENIED);
  // The request's status is untouched, so the refusal came before the request was read.
  EXPECT_EQ(request.request().sr_status, 0xDEADBEEFu);
  // The handle is checked first.
  EXPECT_FALSE(
      DSK_IOControl(card.handle() + 99, cryptdisk::IOCTL_DISK_GETINFO, nullptr, 0, &info, sizeof info, nullptr));
  // Even for the untrusted caller, an unknown handle gives ERROR_INVALID_HANDLE rather than
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
}

// Refuses to map one pointer, as for a buffer the caller may not hand over.
class RefusingCaller : public platform::CallerAccess {
 public:
  explicit RefusingCaller(const void* refused) : refused_(refused) {}
  std::uint32_t GetCallerTrust() override { return platform::OEM_CERTIFY_TRUST; }
  // Compared by address: only the pointer given at construction maps to nullptr, and every other
  // pointer passes.
  void* MapCallerPointer(void* pointer, std::uint32_t) override { return pointer == refused_ ? nullptr : pointer; }

 private:
  const void* refused_;
};

TEST(DiskRequests, UnmappableBufferStopsTheRequestAfterTheEarlierOnes) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> old = Pattern(1024, 40);
  // Sectors 10 and 11 get a known pattern first.
  ASSERT_TRUE(WriteSectors(card.handle(), 10, old));

  std::vector<std::uint8_t> first = Pattern(512, 41);
  std::vector<std::uint8_t> second = Pattern(512, 42);
  {
    RefusingCaller refusing(second.data());
    platform::ScopedCallerAccess scoped(refusing);
    ScatterGather request(10, 2, {first, second});
    EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
    EXPECT_EQ(GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(request.request().sr_status, platform::ERROR_ACCESS_DENIED);
  }
  std::vector<std::uint8_t> back(1024);
  ASSERT_TRUE(ReadSectors(card.handle(), 10, back));
  // The first buffer reached sector 10 before the second was refused.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
  // Sector 11 keeps its old bytes, and the write to sector 10 is not undone.
  EXPECT_TRUE(std::equal(old.begin() + 512, old.end(), back.begin() + 512));

  // The first buffer refused: nothing moves.
  RefusingCaller refusing(first.data());
  platform::ScopedCallerAccess scoped(refusing);
  ScatterGather request(10, 1, {first});
  EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
  // A refused first buffer fails the request the same way, with nothing written.
  EXPECT_EQ(request.request().sr_status, platform::ERROR_ACCESS_DENIED);
}

TEST(DiskRequests, NullBufferWithALengthRefusesTheWholeRequest) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> first = Pattern(512, 50);
  ScatterGather request(0, 2, {first, first});
  // Entry 1 now claims 512 bytes at a null pointer.
  request.SetEntry(1, nullptr, 512);
  EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
  EXPECT_EQ(request.request().sr_status, platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_PARAMETER);
  // Entry 0 was not written either: the null pointer is caught before any data moves, unlike the
  // unmappable buffer above.
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u);

  // A null buffer of length 0 moves nothing and is no error.
  request.SetEntry(1, nullptr, 0);
  EXPECT_TRUE(Send(card.handle(), cryptdisk::DISK_IOCTL_WRITE, request));
}

struct OutOfView {
  const char* what;
  std::uint32_t size;
  DISK_INFO geometry;  // stored first when its bytes per sector is not 0
  std::uint32_t start;
  std::vector<std::uint32_t> lengths;
};

void PrintTo(const OutOfView& c, std::ostream* os) { *os << c.what; }

class RequestsPastTheView : public ::testing::TestWithParam<OutOfView> {};

// 520 bytes from the last sector, 127, run 8 bytes past the 64 KiB view. Eight lengths of
// 0xFFFFFFF8 sum past 32 bits. A stored total of 0xFFFFFFFF sectors lets sector 200 pass the
// sector count but not the view. 0x80000000-byte sectors put sector 3 far outside. A 1001-byte
// card is 125 whole blocks and one extra byte.
INSTANTIATE_TEST_SUITE_P(
    DiskRequests, RequestsPastTheView,
    ::testing::Values(OutOfView{"buffers longer than the card", 64 * 1024, {}, 127, {512, 8}},
                      OutOfView{"eight huge buffers", 64 * 1024, {}, 0, std::vector<std::uint32_t>(8, 0xFFFFFFF8)},
                      OutOfView{"inflated total sectors", 64 * 1024, {0xFFFFFFFF, 512, 0, 0, 0, 6}, 200, {512}},
                      OutOfView{"huge sectors", 64 * 1024, {100, 0x80000000, 0, 0, 0, 6}, 3, {512}},
                      OutOfView{"final partial block", 1001, {1, 1001, 0, 0, 0, 6}, 0, {1001}}));

TEST_P(RequestsPastTheView, AreRefusedWhole) {
  const OutOfView& c = GetParam();
  CardSettings settings;
  settings.filePath = u"\\Velnor\\Data\\Edge.nbl";
  settings.size = c.size;
  // The card file is removed first, so the mount starts from a new file that the check at the end
  // can expect to be all zero.
  std::filesystem::remove(HostPath(settings.filePath));
  MountedCard card(settings);
  ASSERT_TRUE(card);
  DISK_INFO geometry = c.geometry;
  // A zero bytes-per-sector marks the rows that keep the card's own geometry.
  if (geometry.di_bytes_per_sect != 0) {
    ASSERT_TRUE(DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_SETINFO, &geometry, sizeof geometry, nullptr, 0,
                              nullptr));
  }
  // The buffers are never touched, so huge lengths need no memory behind them.
  std::vector<std::uint8_t> bytes(4096, 0x77);
  std::vector<std::span<std::uint8_t>> buffers;
  for (std::uint32_t length : c.lengths) buffers.emplace_back(bytes.data(), length);
  for (std::uint32_t code : {cryptdisk::DISK_IOCTL_WRITE, cryptdisk::DISK_IOCTL_READ}) {
    ScatterGather request(c.start, 1, buffers);
    EXPECT_FALSE(Send(card.handle(), code, request)) << c.what;
    // Both directions are refused with ERROR_SECTOR_NOT_FOUND, the same status as an out-of-range
    // start.
    EXPECT_EQ(request.request().sr_status, platform::ERROR_SECTOR_NOT_FOUND) << c.what;
  }
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0x77; })) << c.what;
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u) << c.what;
  // The card is released before its host file is read, which must be the header plus the card size
  // with every byte still zero.
  card.Deinit();
  const std::vector<std::uint8_t> file = ReadHostFile(HostPath(settings.filePath));
  EXPECT_EQ(file.size(), kHeaderBytes + c.size);
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](std::uint8_t b) { return b == 0; })) << c.what;
}

TEST(DiskRequests, OnlyScatterGatherRequestsCountAsActivity) {
  MountedCard card;
  ASSERT_TRUE(card);
  const auto context = ContextOf(card);
  // lastActivity is a count in milliseconds; the 30 ms sleep makes any later update show.
  const std::uint32_t start = context->lastActivity();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  GetInfo(card.handle());
  char16_t name[32];
  DSK_IOControl(card.handle(), cryptdisk::DISK_IOCTL_GETNAME, nullptr, 0, name, sizeof name, nullptr);
  // Get-info and get-name left the activity time unchanged.
  EXPECT_EQ(context->lastActivity(), start);
  // Even a request refused for its sector range.
  std::vector<std::uint8_t> sector(512);
  ScatterGather request(kCardSectors, 1, {sector});
  EXPECT_FALSE(Send(card.handle(), cryptdisk::DISK_IOCTL_READ, request));
  // Unsigned 32-bit subtraction gives the elapsed time even if the count wraps between the two
  // readings.
  EXPECT_GE(context->lastActivity() - start, 30u);
}

}  // namespace
