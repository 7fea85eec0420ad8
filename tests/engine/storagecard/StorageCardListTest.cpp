// Which stores and partitions the storage-card list takes, in what order and how many, what it
// leaves to the storage manager (every handle closed), and which storage card a path lies on.
#include "engine/storagecard/StorageCardList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Text.h"
#include "tests/engine/storagecard/FakeStorageManager.h"
#include "tests/support/TempDevice.h"

namespace storagecard_test {
namespace {

using engine::StorageCardList;
using StoreSetup = FakeStorageManager::StoreSetup;

// Decimal text of n as UTF-16, for names such as "DSK10:" or "\Card 10".
std::u16string Number(std::size_t n) { return platform::Utf8ToUtf16(std::to_string(n)); }

StoreSetup Card(const std::u16string& device, const std::u16string& profile, const std::u16string& volume) {
  // One partition, Part00, at the given volume, no reported partition count and searchable
  // partitions.
  return StoreSetup{device, profile, {{u"Part00", volume}}, std::nullopt, true};
}

class StorageCardListTest : public ::testing::Test {
 protected:
  testing_support::TempDevice temp;
  // Each test gets a fresh fake storage manager over its own temporary device root.
  FakeStorageManager manager{temp.root()};
};

struct StoreRuleCase {
  const char* name;
  std::u16string device;
  std::u16string profile;
  bool taken;
};

class StoreRuleTest : public StorageCardListTest, public ::testing::WithParamInterface<StoreRuleCase> {};

// One store per case; whether it is taken decides both the name list and whether a path on it is
// found.
TEST_P(StoreRuleTest, TakesStorageCardsOnly) {
  const StoreRuleCase& c = GetParam();
  manager.AddStore(Card(c.device, c.profile, u"\\Card"));
  StorageCardList list(manager);
  EXPECT_TRUE(list.EnumerateStorageCards());
  EXPECT_EQ(list.names(), c.taken ? std::vector<std::u16string>{u"\\Card"} : std::vector<std::u16string>{});
  EXPECT_EQ(list.FindPartitionOfPath(u"\\Card\\x").has_value(), c.taken);
}

// The cases show prefix tests, not substring tests. The device must begin with uppercase "DSK", so
// XDSK1: and dsk1: are refused. The TRUEFFS profile is refused while NOTTRUE is taken. QuarnelSD,
// the engine's own mounted card, is refused while MyQuarnelSD is taken.
INSTANTIATE_TEST_SUITE_P(
    Rules, StoreRuleTest,
    ::testing::Values(StoreRuleCase{"SdCard", u"DSK1:", u"SDMemory", true},
                      StoreRuleCase{"CompactFlash", u"DSK9:", u"PCMCIA", true},
                      StoreRuleCase{"NotADisk", u"HSK1:", u"SDMemory", false},
                      StoreRuleCase{"DskLater", u"XDSK1:", u"SDMemory", false},
                      StoreRuleCase{"LowerCaseDsk", u"dsk1:", u"SDMemory", false},
                      StoreRuleCase{"BuiltInFlash", u"DSK1:", u"TRUEFFS", false},
                      StoreRuleCase{"TrueLater", u"DSK1:", u"NOTTRUE", true},
                      StoreRuleCase{"OurMountedCard", u"DSK3:", u"QuarnelSD", false},
                      StoreRuleCase{"OurCardProfileLater", u"DSK3:", u"MyQuarnelSD", true}),
    [](const ::testing::TestParamInfo<StoreRuleCase>& tested) { return tested.param.name; });

// The QuarnelSD store is skipped. Names follow the stores' order, then their partitions' order,
// and each of the three taken partitions is mounted once.
TEST_F(StorageCardListTest, KeepsTheStorageManagersOrderAndMountsWhatItTakes) {
  manager.AddStore(Card(u"DSK1:", u"SDMemory", u"\\Storage Card"));
  manager.AddStore(Card(u"DSK2:", u"QuarnelSD", u"\\Photos"));
  manager.AddStore(StoreSetup{u"DSK3:", u"PCMCIA", {{u"Part00", u"\\CF Card"}, {u"Part01", u"\\CF Card2"}}, std::nullopt, true});
  StorageCardList list(manager);
  ASSERT_TRUE(list.EnumerateStorageCards());
  EXPECT_EQ(list.names(), (std::vector<std::u16string>{u"\\Storage Card", u"\\CF Card", u"\\CF Card2"}));
  EXPECT_EQ(std::count(manager.calls.begin(), manager.calls.end(), "MountPartition"), 3);
}

TEST_F(StorageCardListTest, TakesNineStoresAtMost) {
  // Eleven cards: only the first nine are taken, so a path on card 10 lies on no storage card.
  for (std::size_t i = 1; i <= 11; ++i) {
    manager.AddStore(Card(u"DSK" + Number(i) + u":", u"SDMemory", u"\\Card " + Number(i)));
  }
  StorageCardList list(manager);
  ASSERT_TRUE(list.EnumerateStorageCards());
  ASSERT_EQ(list.names().size(), 9u);
  EXPECT_EQ(list.names().back(), u"\\Card 9");
  EXPECT_FALSE(list.FindPartitionOfPath(u"\\Card 10\\Velnor"));
}

// Stores that are no storage card do not count towards the nine.
TEST_F(StorageCardListTest, OnlyTakenStoresCountTowardsNine) {
  // Even numbers get the QuarnelSD profile, so stores 1 to 10 yield five cards (1, 3, 5, 7, 9).
  // Stores 11 to 14 fill the nine, and 15 and 16 are left out.
  for (std::size_t i = 1; i <= 10; ++i) {
    manager.AddStore(Card(u"DSK" + Number(i) + u":", i % 2 == 0 ? u"QuarnelSD" : u"SDMemory", u"\\Card " + Number(i)));
  }
  for (std::size_t i = 11; i <= 16; ++i) manager.AddStore(Card(u"DSK" + Number(i) + u":", u"SDMemory", u"\\Card " + Number(i)));
  StorageCardList list(manager);
  ASSERT_TRUE(list.EnumerateStorageCards());
  EXPECT_EQ(list.names(), (std::vector<std::u16string>{u"\\Card 1", u"\\Card 3", u"\\Card 5", u"\\Card 7", u"\\Card 9",
                                                       u"\\Card 11", u"\\Card 12", u"\\Card 13", u"\\Card 14"}));
}

struct PartitionCountCase {
  const char* name;
  std::size_t partitions;
  std::optional<std::uint32_t> reported;
  std::size_t taken;
};

class PartitionCountTest : public StorageCardListTest, public ::testing::WithParamInterface<PartitionCountCase> {};

// Taken is the least of the partitions present, nine and the store's reported count when it has
// one.
TEST_P(PartitionCountTest, TakesNineAndNoMoreThanTheStoreReports) {
  const PartitionCountCase& c = GetParam();
  StoreSetup store{u"DSK1:", u"SDMemory", {}, c.reported, true};
  for (std::size_t i = 0; i < c.partitions; ++i) store.partitions.push_back({u"Part" + Number(i), u"\\P" + Number(i)});
  manager.AddStore(store);
  StorageCardList list(manager);
  ASSERT_TRUE(list.EnumerateStorageCards());
  EXPECT_EQ(list.names().size(), c.taken);
  // Only what was taken is mounted.
  EXPECT_EQ(static_cast<std::size_t>(std::count(manager.calls.begin(), manager.calls.end(), "MountPartition")), c.taken);
}

// Ten partitions give nine. A store that reports 2 of its 3 gives 2. A store that reports 0 gives
// none, and enumeration still succeeds.
INSTANTIATE_TEST_SUITE_P(Counts, PartitionCountTest,
                         ::testing::Values(PartitionCountCase{"Ten", 10, std::nullopt, 9},
                                           PartitionCountCase{"Nine", 9, std::nullopt, 9},
                                           PartitionCountCase{"ReportsTwoOfThree", 3, 2u, 2},
                                           PartitionCountCase{"ReportsNone", 3, 0u, 0}),
                         [](const ::testing::TestParamInfo<PartitionCountCase>& tested) { return tested.param.name; });

// With no store, enumeration reports failure and the list stays empty.
TEST_F(StorageCardListTest, NoStoreAtAll) {
  StorageCardList list(manager);
  EXPECT_FALSE(list.EnumerateStorageCards());
  EXPECT_TRUE(list.names().empty());
}

// A storage card whose partitions cannot be searched is reported, and hides no other.
TEST_F(StorageCardListTest, AStoreThatCannotBeSearchedHidesNoOther) {
  // The unsearchable store in the middle makes enumeration return false, yet the stores before and
  // after it are still listed.
  manager.AddStore(Card(u"DSK1:", u"SDMemory", u"\\First"));
  StoreSetup broken = Card(u"DSK2:", u"SDMemory", u"\\Broken");
  broken.partitionsSearchable = false;
  manager.AddStore(broken);
  manager.AddStore(Card(u"DSK3:", u"SDMemory", u"\\Third"));
  StorageCardList list(manager);
  EXPECT_FALSE(list.EnumerateStorageCards());
  EXPECT_EQ(list.names(), (std::vector<std::u16string>{u"\\First", u"\\Third"}));
  list.ReleaseStorageCards();
  EXPECT_EQ(manager.openHandles(), 0u);
}

// Eleven stores of two partitions each. Nine stores are taken, so 9 store handles plus 18
// partition handles make 27.
TEST_F(StorageCardListTest, ClosesEveryHandleWhenReleasedEnumeratedAgainOrGone) {
  for (std::size_t i = 1; i <= 11; ++i) {
    manager.AddStore(StoreSetup{u"DSK" + Number(i) + u":", u"SDMemory", {{u"Part00", u"\\A" + Number(i)}, {u"Part01", u"\\B" + Number(i)}},
                          std::nullopt, true});
  }
  {
    StorageCardList list(manager);
    ASSERT_TRUE(list.EnumerateStorageCards());
    // Nine stores and their eighteen partitions stay open for FindPartitionOfPath.
    EXPECT_EQ(manager.openHandles(), 27u);
    // Enumerating again replaces the handles instead of adding to them: still 27.
    ASSERT_TRUE(list.EnumerateStorageCards());
    EXPECT_EQ(manager.openHandles(), 27u);
    EXPECT_EQ(list.names().size(), 18u);
    list.ReleaseStorageCards();
    EXPECT_EQ(manager.openHandles(), 0u);
    EXPECT_TRUE(list.names().empty());
    EXPECT_FALSE(list.FindPartitionOfPath(u"\\A1"));
    // Left enumerated on purpose, so the list's destructor must close the 27 handles checked
    // below.
    ASSERT_TRUE(list.EnumerateStorageCards());
  }
  EXPECT_EQ(manager.openHandles(), 0u);
}

TEST_F(StorageCardListTest, FindsTheStorageCardAPathLiesOn) {
  manager.AddStore(Card(u"DSK1:", u"SDMemory", u"\\Storage Card"));
  // The volume is registered with a doubled leading backslash and is still found as "\Backup".
  manager.AddStore(Card(u"DSK2:", u"SDMemory", u"\\\\Backup"));
  StorageCardList list(manager);
  ASSERT_TRUE(list.EnumerateStorageCards());
  struct PathCase {
    std::u16string path;
    std::optional<std::u16string> rest;  // none: main memory
  };
  // Matching ignores case and how many leading backslashes there are. A found rest ends in a
  // backslash unless it is empty. A name must end at a separator, so "\Storage Cards" and
  // "\Storage\Card" lie in main memory.
  const std::vector<PathCase> cases{
      {u"\\Storage Card\\Velnor\\Data\\Photos.nbl", u"Velnor\\Data\\Photos.nbl\\"},
      {u"\\\\storage CARD\\Velnor\\", u"Velnor\\"},
      {u"Storage Card\\Velnor", u"Velnor\\"},
      {u"\\Storage Card", u""},
      {u"\\Backup\\Velnor\\Data\\X.nbl", u"Velnor\\Data\\X.nbl\\"},
      {u"\\Velnor\\Data\\Photos.nbl", std::nullopt},
      {u"\\Storage Cards\\Velnor", std::nullopt},
      {u"\\Storage\\Card", std::nullopt},
      {u"\\", std::nullopt},
      {u"", std::nullopt},
  };
  for (const PathCase& c : cases) {
    const auto found = list.FindPartitionOfPath(c.path);
    ASSERT_EQ(found.has_value(), c.rest.has_value()) << platform::Utf16ToUtf8(c.path);
    if (found) {
      EXPECT_EQ(found->rest, *c.rest) << platform::Utf16ToUtf8(c.path);
      EXPECT_TRUE(engine::IsStorageHandle(found->partition));
    }
  }
  // Paths on two cards resolve to different partition handles.
  EXPECT_NE(list.FindPartitionOfPath(u"\\Storage Card\\a")->partition, list.FindPartitionOfPath(u"\\Backup\\a")->partition);
}

// Case-sensitive, and false when the text is shorter than the prefix.
TEST(BeginsWith, MeansTheFirstOccurrenceStandsAtTheStart) {
  EXPECT_TRUE(engine::BeginsWith(u"DSK1:", u"DSK"));
  EXPECT_TRUE(engine::BeginsWith(u"DSK", u"DSK"));
  EXPECT_FALSE(engine::BeginsWith(u"DS", u"DSK"));
  EXPECT_FALSE(engine::BeginsWith(u"ADSK1:", u"DSK"));
  EXPECT_FALSE(engine::BeginsWith(u"dsk1:", u"DSK"));
  EXPECT_TRUE(engine::BeginsWith(u"QuarnelSD2", u"QuarnelSD"));
}

}  // namespace
}  // namespace storagecard_test
