// The idle pass: flushing quiet cards and starting the dismount program of idle ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "driver/Driver.h"
#include "driver/IdleThread.h"
#include "tests/driver/DriverTestSupport.h"
#include "tests/driver/StandInInstall.h"

namespace {

using namespace driver_test;
using std::chrono::milliseconds;

constexpr std::u16string_view kDismount = u"\\Program Files\\Velnor\\dismount.exe";

std::shared_ptr<cryptdisk::DiskContext> ContextOf(const MountedCard& card) {
  return cryptdisk::TheDriver().disks().Find(card.handle());
}

// A pass in which each card sees the tick count `offset` milliseconds after its own last
// activity (wrapping below it when negative).
void PassWithOffsets(const std::map<std::uintptr_t, std::int64_t>& offsets) {
  std::vector<std::uint32_t> ticks;
  cryptdisk::TheDriver().disks().ForEach([&](const cryptdisk::DiskContext& context) {
    const auto found = offsets.find(context.handle());
    const std::int64_t offset = found == offsets.end() ? 0 : found->second;
    ticks.push_back(static_cast<std::uint32_t>(context.lastActivity() + offset));
  });
  std::size_t next = 0;
  cryptdisk::RunIdlePass(cryptdisk::TheDriver().disks(), [&] { return ticks.at(next++); });
}

TEST(IdlePass, FlushesAfterMoreThanASecondOfQuietEvenAcrossTheWrap) {
  MountedCard card;
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> sector(512, 9);
  for (std::int64_t offset : {1001, -10}) {
    ASSERT_TRUE(WriteSectors(card.handle(), 2, sector));
    ASSERT_EQ(ContextOf(card)->dirtyRange().length, 512u);
    PassWithOffsets({{card.handle(), 1000}});
    EXPECT_EQ(ContextOf(card)->dirtyRange().length, 512u);
    PassWithOffsets({{card.handle(), offset}});
    EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u) << offset;
  }
}

TEST(IdlePass, StartsTheDismountProgramOfEachCardPastItsTimeOut) {
  StandInInstall install;
  struct Card {
    const char16_t* folder;
    std::optional<std::uint32_t> timeout;
    bool dismount;
    std::int64_t offset;
  };
  // Time-outs far beyond the test's run, so that the library's own thread starts none of them.
  const Card cards[] = {
      {u"Due", 600000, true, 600001},
      {u"Also Due", 900000, true, 900001},
      {u"Not Yet", 600000, true, 600000},
      {u"Wrapped", 600000, true, -5},
      {u"No Time-out", std::nullopt, true, 5000000},
      {u"Negative", 0xFFFFFFFF, true, 5000000},
      {u"No Program", 600000, false, 700000},
  };
  std::vector<std::unique_ptr<MountedCard>> mounted;
  std::map<std::uintptr_t, std::int64_t> offsets;
  for (const Card& card : cards) {
    CardSettings settings;
    settings.filePath = u"\\Velnor\\Data\\" + std::u16string(card.folder) + u".nbl";
    settings.folder = card.folder;
    settings.timeout = card.timeout;
    if (card.dismount) settings.dismount = std::u16string(kDismount);
    mounted.push_back(std::make_unique<MountedCard>(settings));
    ASSERT_TRUE(*mounted.back());
    offsets[mounted.back()->handle()] = card.offset;
  }
  PassWithOffsets(offsets);
  std::vector<std::string> launches = install.WaitForLaunches(2, milliseconds(5000));
  // Anything started wrongly would have written by now as well.
  std::this_thread::sleep_for(milliseconds(300));
  launches = install.Launches();
  std::sort(launches.begin(), launches.end());
  EXPECT_EQ(launches, (std::vector<std::string>{"1:Also Due", "1:Due"}));

  // A launch changes nothing: the next pass starts them again.
  PassWithOffsets(offsets);
  EXPECT_EQ(install.WaitForLaunches(4, milliseconds(5000)).size(), 4u);
}

// The real thread, with its 5-second passes: a card written to and left alone is flushed,
// and its dismount program is started with the card's folder, again on every pass.
TEST(IdleThread, FlushesAndStartsTheDismountProgramOnItsOwn) {
  StandInInstall install;
  CardSettings settings;
  settings.folder = u"Holiday Photos";
  settings.timeout = 1000;
  settings.dismount = std::u16string(kDismount);
  MountedCard card(settings);
  ASSERT_TRUE(card);
  std::vector<std::uint8_t> sector(512, 1);
  ASSERT_TRUE(WriteSectors(card.handle(), 0, sector));

  const std::vector<std::string> first = install.WaitForLaunches(1, milliseconds(8000));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "1:Holiday Photos");
  EXPECT_EQ(ContextOf(card)->dirtyRange().length, 0u);
  const std::vector<std::string> second = install.WaitForLaunches(2, milliseconds(7000));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1], "1:Holiday Photos");
}

}  // namespace
