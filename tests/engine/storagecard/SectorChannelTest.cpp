// The sector channel's requests and its retry scheme: one try, then ten passes of a 100 ms wait
// and up to 99 tries, then the user's question, over a partition that fails a given number of
// requests first. No test sleeps: the waits are counted.
#include "engine/storagecard/SectorChannel.h"

#include <gtest/gtest.h>

#include "platform/core/Win32Errors.h"
#include "platform/storage/DiskRequests.h"
#include "tests/engine/storagecard/StorageCardDoubles.h"
#include "tests/support/MemoryDisk.h"

namespace storagecard_test {
namespace {

using engine::SectorChannel;

// Each of the 128 sectors of 512 bytes is filled with its own number, byte i holding i / 512, so
// any byte read shows which sector it came from.
class SectorChannelTest : public ::testing::Test {
 protected:
  SectorChannelTest() {
    std::vector<std::byte> bytes(128 * 512);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i / 512);
    disk = std::make_shared<platform::storage::MemoryDisk>(std::move(bytes), 512);
    partition = std::make_unique<BlockDevicePartition>(disk);
  }

  SectorChannel Channel() { return SectorChannel(*partition, 512, prompt, waits.Wait()); }

  std::shared_ptr<platform::storage::MemoryDisk> disk;
  std::unique_ptr<BlockDevicePartition> partition;
  ScriptedPrompt prompt;
  WaitCounter waits;
};

TEST_F(SectorChannelTest, SendsOneRequestWithOneBufferForTheSectors) {
  SectorChannel channel = Channel();
  std::vector<std::byte> buffer(3 * 512);
  ASSERT_TRUE(channel.ReadSectors(7, buffer, 3));
  EXPECT_EQ(buffer[0], std::byte{7});
  // Reading 3 sectors from sector 7 covers sectors 7 to 9, so the last byte is 9.
  EXPECT_EQ(buffer[3 * 512 - 1], std::byte{9});
  // One request of 3 sectors, not three requests of one.
  ASSERT_EQ(partition->transfers.size(), 1u);
  EXPECT_EQ(partition->transfers[0].start, 7u);
  EXPECT_EQ(partition->transfers[0].count, 3u);
  // The status field carries 50 until the partition's driver answers.
  EXPECT_EQ(partition->statusSeen, 50u);

  std::vector<std::byte> written(2 * 512, std::byte{0xAB});
  ASSERT_TRUE(channel.WriteSectors(20, written, 2));
  EXPECT_TRUE(partition->transfers.back().write);
  EXPECT_EQ(disk->Snapshot()[20 * 512 + 1023], std::byte{0xAB});
  // Byte 22*512 still holds 22, so the write stopped after its 2 sectors.
  EXPECT_EQ(disk->Snapshot()[22 * 512], std::byte{22});
  // A transfer that succeeds at once costs no wait and no question.
  EXPECT_EQ(waits.waits, 0u);
  EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(SectorChannelTest, RefusesABufferShorterThanTheSectorsWithoutSending) {
  SectorChannel channel = Channel();
  std::vector<std::byte> buffer(512);
  // 512 bytes cannot hold 2 sectors, so the call fails with ERROR_INVALID_PARAMETER before any
  // request reaches the partition.
  EXPECT_FALSE(channel.ReadSectors(0, buffer, 2));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(partition->transfers.empty());
}

struct RetryCase {
  const char* name;
  std::uint32_t failures;
  // Expected requests: the failures plus the one that succeeds.
  std::uint32_t requests;
  std::uint32_t waits;
  std::size_t questions;
};

class SectorRetryTest : public SectorChannelTest, public ::testing::WithParamInterface<RetryCase> {};

// The user answers Retry to every question, so every transfer succeeds in the end.
TEST_P(SectorRetryTest, RetriesInPassesThenAsks) {
  const RetryCase& c = GetParam();
  partition->failNext = c.failures;
  partition->failWith = platform::ERROR_READ_FAULT;
  // Retry is the answer to every question, so the number of questions shows how many times the
  // tries ran out.
  prompt.answer = [](std::size_t) { return true; };
  SectorChannel channel = Channel();
  std::vector<std::byte> buffer(512);
  ASSERT_TRUE(channel.ReadSectors(5, buffer, 1));
  EXPECT_EQ(buffer[0], std::byte{5});
  EXPECT_EQ(partition->transfers.size(), c.requests);
  EXPECT_EQ(waits.waits, c.waits);
  // Each wait is 100 ms, so 10 waits add up to 1000 ms.
  EXPECT_EQ(waits.milliseconds, std::uint64_t{c.waits} * 100);
  EXPECT_EQ(prompt.asked.size(), c.questions);
}

// One try, then ten passes of a wait and 99 tries, give 991 tries and 10 waits before the first
// question. 99 failures end on the 99th try of the first pass, and 990 failures end on the last
// try before asking. After Retry a wait comes first: 991 failures give 11 waits. A second round of
// 990 tries in ten passes leads to the second question, with 21 waits in the end.
INSTANTIATE_TEST_SUITE_P(
    Scheme, SectorRetryTest,
    ::testing::Values(RetryCase{"FirstTry", 0, 1, 0, 0}, RetryCase{"SecondTry", 1, 2, 1, 0},
                      RetryCase{"EndOfFirstPass", 99, 100, 1, 0}, RetryCase{"SecondPass", 100, 101, 2, 0},
                      RetryCase{"LastTryBeforeAsking", 990, 991, 10, 0},
                      RetryCase{"AfterOneRetry", 991, 992, 11, 1},
                      RetryCase{"AfterTwoRetries", 991 + 990, 991 + 990 + 1, 21, 2}),
    [](const ::testing::TestParamInfo<RetryCase>& tested) { return tested.param.name; });

struct CancelCase {
  const char* name;
  bool write;
  std::u16string text;
  std::u16string caption;
  // The last error expected, the same fault the partition is told to fail with.
  std::uint32_t error;
};

class SectorCancelTest : public SectorChannelTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SectorCancelTest, CancelFailsWithTheFaultAsLastError) {
  const CancelCase& c = GetParam();
  // Every request fails, and the prompt, given no answer, cancels at its first question.
  partition->failNext = 100000;
  partition->failWith = c.write ? platform::ERROR_WRITE_FAULT : platform::ERROR_READ_FAULT;
  SectorChannel channel = Channel();
  std::vector<std::byte> buffer(512, std::byte{0x5A});
  platform::SetLastError(0);
  const bool done = c.write ? channel.WriteSectors(77, buffer, 1) : channel.ReadSectors(77, buffer, 1);
  EXPECT_FALSE(done);
  EXPECT_EQ(platform::GetLastError(), c.error);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].first, c.text);
  EXPECT_EQ(prompt.asked[0].second, c.caption);
  // 991 requests and 10 waits: the full scheme runs before the single question.
  EXPECT_EQ(partition->transfers.size(), 991u);
  EXPECT_EQ(waits.waits, 10u);
  // The failed write left sector 77 as it was.
  EXPECT_EQ(disk->Snapshot()[77 * 512], std::byte{77});
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, SectorCancelTest,
    ::testing::Values(CancelCase{"Read", false,
                                 u"Reading from sector 77 failed. This may be becaused of bad sector or your device "
                                 u"was powered off. Please press RETRY to try again, or CANCEL to cancel this progress.",
                                 u"Read Sector", 30},
                      CancelCase{"Write", true,
                                 u"Writing to sector 77 failed. This may be becaused of bad sector or your device "
                                 u"was powered off. Please press RETRY to try again, or CANCEL to cancel this progress.",
                                 u"Write Sector", 29}),
    [](const ::testing::TestParamInfo<CancelCase>& tested) { return tested.param.name; });

class LastingErrorTest : public SectorChannelTest, public ::testing::WithParamInterface<std::uint32_t> {};

// A partition whose storage card has gone, or that refuses the request for good, is not asked
// again: neither a thousand tries nor the user could change its answer.
TEST_P(LastingErrorTest, FailsAtOnceWithThePartitionsError) {
  partition->failNext = 100000;
  partition->failWith = GetParam();
  SectorChannel channel = Channel();
  std::vector<std::byte> buffer(512);
  // The first failure with such an error ends the transfer: one request, no wait, no question.
  EXPECT_FALSE(channel.WriteSectors(3, buffer, 1));
  EXPECT_EQ(platform::GetLastError(), GetParam());
  EXPECT_EQ(partition->transfers.size(), 1u);
  EXPECT_EQ(waits.waits, 0u);
  EXPECT_TRUE(prompt.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Errors, LastingErrorTest,
                         ::testing::Values(platform::ERROR_INVALID_HANDLE, platform::ERROR_FILE_NOT_FOUND,
                                           platform::ERROR_ACCESS_DENIED,
                                           platform::ERROR_SECTOR_NOT_FOUND, platform::ERROR_INVALID_PARAMETER));

TEST_F(SectorChannelTest, DiskInformationGivesTheSectorSize) {
  // The disk information comes from the partition: 512-byte sectors and the fixture's 128 of them.
  const std::optional<platform::storage::DISK_INFO> info = engine::GetPartitionDiskInfo(*partition);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->di_bytes_per_sect, 512u);
  EXPECT_EQ(info->di_total_sectors, 128u);
}

}  // namespace
}  // namespace storagecard_test
