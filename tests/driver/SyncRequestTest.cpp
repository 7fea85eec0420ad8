// The syncs of the driver: the sync request, the idle flush and the teardown each wait for every
// range written since the last sync, not only the current dirty range, and the request and the
// teardown then have the card file itself reach the disk. Observed through the process's own
// msync and fsync calls (SyncRecorder).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "driver/Driver.h"
#include "driver/IdleThread.h"
#include "platform/core/Win32Errors.h"
#include "platform/process/CallerAccess.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/SyncRecorder.h"

namespace {

using namespace driver_test;
using platform::GetLastError;

constexpr std::u16string_view kCardPath = u"\\Velnor\\Data\\Synced.nbl";
constexpr std::uint32_t kCardSize = 8 * 1024 * 1024;

CardSettings SyncedCard() {
  CardSettings settings;
  settings.filePath = std::u16string(kCardPath);
  settings.size = kCardSize;
  return settings;
}

std::filesystem::path CardFile() { return std::filesystem::weakly_canonical(HostPath(kCardPath)); }

bool RequestSync(std::uintptr_t handle) {
  return DSK_IOControl(handle, cryptdisk::IOCTL_DISK_FLUSH_CACHE, nullptr, 0, nullptr, 0, nullptr) != 0;
}

// Where the view begins in this process: the address of sector 0.
std::uintptr_t ViewStart(std::uintptr_t handle) {
  std::uint32_t sector = 0;
  std::uintptr_t address = cryptdisk::kNoSectorAddress;
  EXPECT_TRUE(DSK_IOControl(handle, cryptdisk::IOCTL_DISK_GET_SECTOR_ADDR, &sector, sizeof sector, &address,
                            sizeof address, nullptr));
  return address;
}

struct ByteRange {
  std::int64_t start;
  std::int64_t end;
};

// `count` writes of `bytes` bytes each, the first at `sector`, each next one `step` sectors on.
struct Writes {
  std::uint32_t sector;
  std::uint32_t bytes;
  std::uint32_t count = 1;
  std::int32_t step = 0;
};

// Makes the writes; the view bytes they touched, block-aligned as the driver stores them.
std::vector<ByteRange> MakeWrites(std::uintptr_t handle, const std::vector<Writes>& table) {
  std::vector<ByteRange> written;
  std::uint32_t seed = 1;
  for (const Writes& writes : table) {
    std::int64_t sector = writes.sector;
    for (std::uint32_t i = 0; i < writes.count; ++i, sector += writes.step) {
      std::vector<std::uint8_t> data = Pattern(writes.bytes, seed++);
      EXPECT_TRUE(WriteSectors(handle, static_cast<std::uint32_t>(sector), data));
      const std::int64_t start = sector * 512;
      written.push_back({start, start + (writes.bytes + 7) / 8 * 8});
    }
  }
  return written;
}

// The ranges of the view that msync(MS_SYNC) covered, merged.
std::vector<ByteRange> SyncedRanges(const std::vector<SyncCall>& calls, std::uintptr_t viewStart) {
  std::vector<ByteRange> synced;
  for (const SyncCall& call : calls) {
    if (call.kind != SyncCall::Kind::Msync || (call.flags & MS_SYNC) == 0) continue;
    const std::int64_t start = static_cast<std::int64_t>(call.address) - static_cast<std::int64_t>(viewStart);
    synced.push_back({start, start + static_cast<std::int64_t>(call.length)});
  }
  std::sort(synced.begin(), synced.end(), [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : synced) {
    if (!merged.empty() && range.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

::testing::AssertionResult AllSynced(const std::vector<SyncCall>& calls, std::uintptr_t viewStart,
                                     const std::vector<ByteRange>& written) {
  const std::vector<ByteRange> synced = SyncedRanges(calls, viewStart);
  for (const ByteRange& range : written) {
    const bool covered = std::any_of(synced.begin(), synced.end(), [&](const ByteRange& s) {
      return s.start <= range.start && range.end <= s.end;
    });
    if (!covered) {
      return ::testing::AssertionFailure() << "view bytes [" << range.start << ", " << range.end
                                           << ") were written but not flushed with MS_SYNC (" << synced.size()
                                           << " flushed ranges)";
    }
  }
  return ::testing::AssertionSuccess();
}

// The card file was synced, and after the last MS_SYNC flush.
::testing::AssertionResult FileSyncedLast(const std::vector<SyncCall>& calls) {
  const std::filesystem::path card = CardFile();
  std::optional<std::size_t> lastFlush;
  std::optional<std::size_t> lastFileSync;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == SyncCall::Kind::Msync && (calls[i].flags & MS_SYNC) != 0) lastFlush = i;
    if (calls[i].kind == SyncCall::Kind::Fsync && calls[i].file == card) lastFileSync = i;
  }
  if (!lastFileSync) return ::testing::AssertionFailure() << "the card file was never synced";
  if (lastFlush && *lastFlush > *lastFileSync) {
    return ::testing::AssertionFailure() << "the card file was synced before the last flush";
  }
  return ::testing::AssertionSuccess();
}

bool AnySync(const std::vector<SyncCall>& calls) {
  const std::filesystem::path card = CardFile();
  return std::any_of(calls.begin(), calls.end(), [&](const SyncCall& call) {
    return call.kind == SyncCall::Kind::Msync ? (call.flags & MS_SYNC) != 0 : call.file == card;
  });
}

struct SyncCase {
  const char* what;
  std::vector<Writes> writes;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.what; }

class WrittenRanges : public ::testing::TestWithParam<SyncCase> {};

// 64 KiB chunks: 40 of them pass the dirty range's 2 MiB limit, so its first part is handed
// to write-back and dropped from the dirty range.
INSTANTIATE_TEST_SUITE_P(
    Syncs, WrittenRanges,
    ::testing::Values(SyncCase{"one sector", {{3, 512}}},
                      SyncCase{"a partial block", {{5, 100}}},
                      SyncCase{"two far apart", {{0, 512}, {12000, 4096}}},
                      SyncCase{"three out of order", {{9000, 512}, {10, 1024}, {4000, 512}}},
                      SyncCase{"a run past the merge limit", {{0, 65536, 40, 128}}},
                      SyncCase{"a run downwards, then elsewhere", {{15000, 65536, 24, -128}, {20, 512}}}));

TEST_P(WrittenRanges, SyncRequestFlushesEveryOneThenSyncsTheFile) {
  MountedCard card(SyncedCard());
  ASSERT_TRUE(card);
  SyncRecorder recorder;
  const std::vector<ByteRange> written = MakeWrites(card.handle(), GetParam().writes);
  recorder.Clear();

  platform::SetLastError(99);
  ASSERT_TRUE(RequestSync(card.handle()));
  EXPECT_EQ(GetLastError(), platform::ERROR_SUCCESS);
  EXPECT_TRUE(AllSynced(recorder.calls(), ViewStart(card.handle()), written));
  EXPECT_TRUE(FileSyncedLast(recorder.calls()));

  // Nothing was written since: the next sync has no pages to wait for, only the file.
  recorder.Clear();
  ASSERT_TRUE(RequestSync(card.handle()));
  EXPECT_TRUE(SyncedRanges(recorder.calls(), ViewStart(card.handle())).empty());
  EXPECT_TRUE(FileSyncedLast(recorder.calls()));
}

TEST_P(WrittenRanges, IdleFlushFlushesEveryOne) {
  MountedCard card(SyncedCard());
  ASSERT_TRUE(card);
  SyncRecorder recorder;
  const std::vector<ByteRange> written = MakeWrites(card.handle(), GetParam().writes);
  recorder.Clear();

  const auto context = cryptdisk::TheDriver().disks().Find(card.handle());
  cryptdisk::RunIdlePass(cryptdisk::TheDriver().disks(), [&] { return context->lastActivity() + 1001; });
  EXPECT_TRUE(AllSynced(recorder.calls(), ViewStart(card.handle()), written));
  EXPECT_EQ(context->dirtyRange().length, 0u);
}

TEST_P(WrittenRanges, TeardownFlushesEveryOneThenSyncsTheFile) {
  MountedCard card(SyncedCard());
  ASSERT_TRUE(card);
  SyncRecorder recorder;
  const std::vector<ByteRange> written = MakeWrites(card.handle(), GetParam().writes);
  const std::uintptr_t viewStart = ViewStart(card.handle());
  recorder.Clear();

  card.Deinit();
  EXPECT_TRUE(AllSynced(recorder.calls(), viewStart, written));
  EXPECT_TRUE(FileSyncedLast(recorder.calls()));
}

struct FailureCase {
  const char* what;
  bool failFlush;
  bool failFileSync;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailedSync : public ::testing::TestWithParam<FailureCase> {};

INSTANTIATE_TEST_SUITE_P(Syncs, FailedSync,
                         ::testing::Values(FailureCase{"flush fails", true, false},
                                           FailureCase{"file sync fails", false, true},
                                           FailureCase{"both fail", true, true}));

// A failed sync is reported as a write fault, and what it had to store is kept: the next sync
// stores all of it.
TEST_P(FailedSync, AnswersWriteFaultAndTheNextSyncCoversEverything) {
  MountedCard card(SyncedCard());
  ASSERT_TRUE(card);
  SyncRecorder recorder;
  const std::vector<ByteRange> written = MakeWrites(card.handle(), {{0, 512}, {12000, 4096}});
  recorder.FailMsync(GetParam().failFlush);
  if (GetParam().failFileSync) recorder.FailFsyncOf(CardFile());

  platform::SetLastError(0);
  EXPECT_FALSE(RequestSync(card.handle()));
  EXPECT_EQ(GetLastError(), platform::ERROR_WRITE_FAULT);

  recorder.StopFailing();
  recorder.Clear();
  platform::SetLastError(99);
  ASSERT_TRUE(RequestSync(card.handle()));
  EXPECT_EQ(GetLastError(), platform::ERROR_SUCCESS);
  EXPECT_TRUE(AllSynced(recorder.calls(), ViewStart(card.handle()), written));
  EXPECT_TRUE(FileSyncedLast(recorder.calls()));
}

class UntrustedCaller : public platform::CallerAccess {
 public:
  std::uint32_t GetCallerTrust() override { return platform::OEM_CERTIFY_RUN; }
  void* MapCallerPointer(void* pointer, std::uint32_t) override { return pointer; }
};

// Accepted with or without buffers on a live handle from a trusted caller; refused, syncing
// nothing, as every request is for a handle that is not live or a caller that is not trusted.
TEST(Syncs, RequestNeedsALiveHandleAndATrustedCaller) {
  MountedCard card(SyncedCard());
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> buffer(64, 0xEE);
  EXPECT_TRUE(DSK_IOControl(card.handle(), cryptdisk::IOCTL_DISK_FLUSH_CACHE, buffer.data(), 64, buffer.data(), 64,
                            nullptr));
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));

  SyncRecorder recorder;
  MakeWrites(card.handle(), {{7, 512}});
  recorder.Clear();
  EXPECT_FALSE(RequestSync(card.handle() + 99));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
  {
    UntrustedCaller untrusted;
    platform::ScopedCallerAccess scoped(untrusted);
    EXPECT_FALSE(RequestSync(card.handle()));
    EXPECT_EQ(GetLastError(), platform::ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(AnySync(recorder.calls()));

  const std::uintptr_t ended = card.handle();
  card.Deinit();
  EXPECT_FALSE(RequestSync(ended));
  EXPECT_EQ(GetLastError(), platform::ERROR_INVALID_HANDLE);
}

}  // namespace
