/*
 * Checks how CardTableSync fills a CardTable and the matching display rows from two sources: the
 * mounts known to a MountProtocol backed by FakeDeviceManager, and the card files named in the
 * card list store. The fixture ties every piece to one temporary device and registry. It replaces
 * volume measurement with a lambda over the freeSpace map, so a test sets a card's free bytes and
 * the sync reports the size less that as used. Later tests cover usage refresh, mount change
 * notice files in both byte forms, and resyncing mounted flags against active keys.
 */
#include "engine/CardTableSync.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/CardDismount.h"
#include "engine/CardHeader.h"
#include "engine/CardKey.h"
#include "engine/DisplayTexts.h"
#include "platform/core/Text.h"
#include "platform/files/FileOperations.h"
#include "tests/engine/FakeDeviceManager.h"
#include "tests/engine/RecordingRows.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::CardHeader;
using engine::CardRecord;
using engine::CardRow;

constexpr std::u16string_view kInstallFolder = u"\\Program Files\\Velnor\\";
// Passed as the password when a card is mounted with password set; every other mount gets
// engine::kNoPasswordKey, and the expectations show a card mounted with it as requiring a
// password.
constexpr std::u16string_view kPasswordKey = u"AbBsCiHt73330084";
// One mebibyte, 1,048,576 bytes; the sizes and free space below are written as multiples of it.
constexpr std::uint32_t kMiB = 1u << 20;

using engine::testing_doubles::RecordingRows;

// Members are built in declaration order, so the registry, fake device manager, protocol and card
// list all exist before sync, which is declared last and built from them; moving sync above any of
// them would hand it unconstructed objects.
class CardTableSyncTest : public ::testing::Test {
 protected:
  // A card file with only its header, listed in the card list store.
  void MakeListedCard(std::u16string_view name, const CardHeader& header) {
    const std::u16string path = CardPath(name);
    const auto bytes = engine::EncodeCardHeader(header);
    // An ASSERT failing here returns only from this helper; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(platform::WriteFileWhole(temp.device(), path, bytes));
    ASSERT_TRUE(cardList.AddCardToList(name, path));
  }

  // A mounted card as the device host leaves it, its volume reporting `freeBytes`.
  void Mount(std::u16string_view name, std::uint32_t size, bool password, std::uint64_t freeBytes) {
    // MountCard returns 0 on failure, so a nonzero handle means the card is mounted; each mount
    // uses a 600000 timeout, which then appears as the record's timeout.
    ASSERT_NE(protocol.MountCard(CardPath(name), name, password ? kPasswordKey : engine::kNoPasswordKey, size, 600000),
              0u);
    // Keyed by card name, the same name the measuring lambda receives as the folder.
    freeSpace[std::u16string(name)] = freeBytes;
  }

  void Dismount(std::u16string_view name) { protocol.DismountCard(protocol.FindHandleByFolder(name)); }

  // Cards sit at the device root, so Photos maps to \Photos.nbl.
  static std::u16string CardPath(std::u16string_view name) { return u"\\" + std::u16string(name) + u".nbl"; }

  void WriteNotice(std::string_view text) {
    // Writes the text as raw narrow bytes, the old single-byte notice form.
    ASSERT_TRUE(platform::WriteFileWhole(temp.device(), engine::kMountChangeNoticeFile, std::as_bytes(std::span(text))));
  }

  std::optional<CardHeader> HeaderOf(std::u16string_view name) {
    const auto reading = engine::ReadCardHeader(temp.device(), CardPath(name));
    // A missing file or an unreadable header gives nullopt, which tests compare against directly.
    if (!reading) return std::nullopt;
    return reading->header;
  }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  std::shared_ptr<engine::testing_doubles::FakeDeviceManager> deviceManager =
      std::make_shared<engine::testing_doubles::FakeDeviceManager>(registry);
  engine::MountProtocol protocol{temp.device(), registry, deviceManager, std::u16string(kInstallFolder)};
  CRegSettings settings{registry};
  engine::CardListStore cardList{registry, settings, temp.device()};
  engine::CardTable table;
  RecordingRows rows;
  // std::less<> lets find take the u16string_view folder without building a string.
  std::map<std::u16string, std::uint64_t, std::less<>> freeSpace;
  engine::CardTableSync sync{table, rows, protocol, cardList, temp.device(),
                             [this](std::u16string_view folder) -> std::optional<platform::DiskSpace> {
                               const auto found = freeSpace.find(folder);
                               // No entry means the volume cannot be measured, and the sync leaves
                               // that card out.
                               if (found == freeSpace.end()) return std::nullopt;
                               // The map's free bytes fill the first and third fields and a fixed
                               // 64 MiB the second; used comes out as size less free, so 16 MiB
                               // with 12 MiB free gives 4 MiB.
                               return platform::DiskSpace{found->second, 64ull * kMiB, found->second};
                             }};
};

TEST_F(CardTableSyncTest, MountedCardsComeFirstThenListedOnesThatExist) {
  MakeListedCard(u"Photos", {.size = 8 * kMiB, .used = kMiB, .passwordRequired = 1, .timeout = 300000});
  MakeListedCard(u"Work", {.size = 16 * kMiB, .used = 0, .passwordRequired = 0, .timeout = 0});
  ASSERT_TRUE(cardList.AddCardToList(u"Gone", u"\\Gone.nbl"));  // its card file was removed
  Mount(u"Work", 16 * kMiB, false, 12 * kMiB);
  Mount(u"Unlisted", 32 * kMiB, true, 30 * kMiB);  // mounted, its list entry deleted

  // Three cards count: Work once though both mounted and listed, Unlisted from its mount alone,
  // Photos from its header; Gone has no file and is skipped.
  EXPECT_EQ(sync.LoadCardTable(), 3u);

  // Mounted cards come first in mount order, then listed ones, and the first row is selected.
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Work", u"Unlisted", u"Photos"}));
  EXPECT_EQ(rows.selected, 0u);
  ASSERT_EQ(table.size(), 3u);
  // A mounted card's values come from the mount: used is 16 MiB less 12 MiB free, the timeout is
  // the 600000 given at mount, and the texts use the Mounted variants.
  const CardRecord expectedWork{.name = u"Work",
                                .file = CardPath(u"Work"),
                                .mounted = true,
                                .size = 16 * kMiB,
                                .sizeText = engine::MountedSizeText(16 * kMiB),
                                .used = 4 * kMiB,
                                .timeout = 600000,
                                .usedText = engine::MountedUsedText(4 * kMiB),
                                .passwordRequired = 0};
  EXPECT_EQ(table[0], expectedWork);
  EXPECT_EQ(table[1].passwordRequired, 1u);
  // An unmounted card is read from its header and uses the Header text variants.
  const CardRecord expectedPhotos{.name = u"Photos",
                                  .file = CardPath(u"Photos"),
                                  .mounted = false,
                                  .size = 8 * kMiB,
                                  .sizeText = engine::HeaderSizeText(8 * kMiB),
                                  .used = kMiB,
                                  .timeout = 300000,
                                  .usedText = engine::HeaderUsedText(kMiB),
                                  .passwordRequired = 1};
  EXPECT_EQ(table[2], expectedPhotos);
  EXPECT_TRUE(rows.rows[0].mounted);
  EXPECT_TRUE(rows.rows[1].passwordRequired);
  EXPECT_FALSE(rows.rows[2].mounted);
  EXPECT_EQ(rows.rows[2].sizeText, expectedPhotos.sizeText);
}

TEST_F(CardTableSyncTest, CardsThatCannotBeMeasuredOrReadAreLeftOutButCounted) {
  Mount(u"Lost", 8 * kMiB, false, 0);
  freeSpace.erase(u"Lost");  // its volume answers nothing
  MakeListedCard(u"Kept", {.size = 8 * kMiB});

  // The count is 2 though only Kept gets a row: a card that cannot be measured still counts.
  EXPECT_EQ(sync.LoadCardTable(), 2u);
  EXPECT_EQ(rows.Names(), (std::vector<std::u16string>{u"Kept"}));
}

TEST_F(CardTableSyncTest, EmptyDeviceLoadsNothingAndSelectsNothing) {
  EXPECT_EQ(sync.LoadCardTable(), 0u);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_FALSE(rows.selected.has_value());
}

TEST_F(CardTableSyncTest, UsedSpaceIsTheSizeLessFreeInThirtyTwoBitArithmetic) {
  // A volume reporting more free space than the card's size wraps, as on the device.
  sync.AddMountedCard(u"Odd", u"\\Odd.nbl", 1000, 0, 0);
  EXPECT_TRUE(table.empty());  // not measurable: no such mount
  freeSpace[u"Odd"] = 1500;
  sync.AddMountedCard(u"Odd", u"\\Odd.nbl", 1000, 0, 0);
  ASSERT_EQ(table.size(), 1u);
  // 1000 less 1500 in uint32_t wraps to 2^32 minus 500, which is 4294966796.
  EXPECT_EQ(table[0].used, 4294966796u);
}

TEST_F(CardTableSyncTest, RefreshUsageTouchesOnlyCardsWhoseUseChanged) {
  Mount(u"Work", 16 * kMiB, false, 12 * kMiB);
  Mount(u"Photos", 16 * kMiB, false, 10 * kMiB);
  sync.LoadCardTable();

  // Free space is unchanged, so no row's used text is rewritten.
  sync.RefreshUsage();
  EXPECT_EQ(rows.usedTextChanges, 0);

  // Photos goes from 6 MiB to 16 less 9, 7 MiB used; only its record and row change, and Work
  // keeps 4 MiB.
  freeSpace[u"Photos"] = 9 * kMiB;
  sync.RefreshUsage();
  EXPECT_EQ(rows.usedTextChanges, 1);
  EXPECT_EQ(table[1].used, 7 * kMiB);
  EXPECT_EQ(table[1].usedText, engine::MountedUsedText(7 * kMiB));
  EXPECT_EQ(rows.rows[1].usedText, engine::MountedUsedText(7 * kMiB));
  EXPECT_EQ(table[0].used, 4 * kMiB);
}

TEST_F(CardTableSyncTest, RefreshUsageEndsAtAMountTheTableDoesNotKnow) {
  Mount(u"Work", 16 * kMiB, false, 12 * kMiB);
  sync.LoadCardTable();
  Dismount(u"Work");
  // Stranger has no record; the expectations show the refresh stopping there, so Work's remount
  // with 2 MiB free, 14 MiB used, is not applied.
  Mount(u"Stranger", 16 * kMiB, false, 1 * kMiB);  // mounted after the table was filled
  Mount(u"Work", 16 * kMiB, false, 2 * kMiB);

  sync.RefreshUsage();
  EXPECT_EQ(rows.usedTextChanges, 0);
  EXPECT_EQ(table[0].used, 4 * kMiB);
}

TEST_F(CardTableSyncTest, NoticeTogglesTheCardAndRewritesItsHeaderWhenItWentOffline) {
  MakeListedCard(u"Work", {.size = 16 * kMiB, .used = 0, .passwordRequired = 1, .timeout = 0});
  Mount(u"Work", 16 * kMiB, true, 12 * kMiB);
  sync.LoadCardTable();
  Dismount(u"Work");

  // The card is already dismounted; this notice turns its row offline and writes the record's 4
  // MiB used and 600000 timeout into the header, which was made with 0 and 0.
  WriteNotice("Work");
  sync.TakeMountChangeNotice();
  EXPECT_FALSE(rows.rows[0].mounted);
  EXPECT_FALSE(table[0].mounted);
  EXPECT_EQ(HeaderOf(u"Work"),
            (CardHeader{.size = 16 * kMiB, .used = 4 * kMiB, .passwordRequired = 1, .timeout = 600000}));
  EXPECT_FALSE(temp.device().Exists(engine::kMountChangeNoticeFile));

  // A second notice turns the card back to mounted though it stays dismounted: a notice flips the
  // flag rather than checking the mount.
  WriteNotice("Work");
  sync.TakeMountChangeNotice();
  EXPECT_TRUE(rows.rows[0].mounted);
  EXPECT_TRUE(table[0].mounted);
  EXPECT_FALSE(temp.device().Exists(engine::kMountChangeNoticeFile));
}

// A notice in the dismount program's form: UTF-16 (little-endian) behind a byte order mark.
std::string Utf16Notice(std::u16string_view text) {
  // A little-endian mark, then each unit as its low byte followed by its high byte, so each ASCII
  // character is followed by a zero byte.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Names the ANSI code page cannot hold came back from the old ANSI notice as "????", which
// matched no row: the card stayed shown as mounted.
TEST_F(CardTableSyncTest, TheDismountProgramsNoticeFindsACardNamedBeyondTheAnsiCodePage) {
  for (std::u16string_view name : {u"\u0424\u043E\u0442\u043E", u"\u5199\u771F", u"Caf\u00E9 \u20AC"}) {
    Mount(name, 16 * kMiB, false, 12 * kMiB);
  }
  sync.LoadCardTable();
  ASSERT_EQ(rows.rows.size(), 3u);
  // Each card is dismounted and announced in turn with the production writer; row i must go
  // offline and the file must be gone before the next round.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::u16string name = table[i].name;
    Dismount(name);
    ASSERT_TRUE(engine::WriteMountChangeNotice(temp.device(), name));
    sync.TakeMountChangeNotice();
    EXPECT_FALSE(rows.rows[i].mounted) << platform::Utf16ToUtf8(name);
    EXPECT_FALSE(table[i].mounted) << platform::Utf16ToUtf8(name);
    EXPECT_FALSE(temp.device().Exists(engine::kMountChangeNoticeFile));
  }
}

TEST_F(CardTableSyncTest, ANoticeInTheOldAnsiFormStillFindsItsCard) {
  Mount(u"Caf\u00E9\u20AC", 16 * kMiB, false, 12 * kMiB);
  sync.LoadCardTable();
  Dismount(u"Caf\u00E9\u20AC");
  // The same name as bytes in the old single-byte form, with no byte order mark.
  WriteNotice("Caf\xE9\x80");
  sync.TakeMountChangeNotice();
  EXPECT_FALSE(rows.rows[0].mounted);
  EXPECT_FALSE(temp.device().Exists(engine::kMountChangeNoticeFile));
}

struct NoticeCase {
  const char* label;
  std::optional<std::string> notice;  // nothing: no notice file at all
  bool workMounted;                   // the row afterwards
};

class MountChangeNotice : public CardTableSyncTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(MountChangeNotice, FollowsTheFirstLineAndAlwaysDeletesTheFile) {
  Mount(u"Work", 16 * kMiB, false, 12 * kMiB);
  sync.LoadCardTable();
  // With no notice written the file is absent, and the row must stay mounted.
  if (GetParam().notice) WriteNotice(*GetParam().notice);

  sync.TakeMountChangeNotice();

  EXPECT_EQ(rows.rows[0].mounted, GetParam().workMounted);
  EXPECT_EQ(table[0].mounted, GetParam().workMounted);
  EXPECT_FALSE(temp.device().Exists(engine::kMountChangeNoticeFile));
}

// Only the first line counts, cut at a line feed with any carriage return before it dropped, in
// either form; an unknown or empty name, a 300-unit line, UTF-16 without its mark, or an odd
// trailing byte leaves Work mounted.
INSTANTIATE_TEST_SUITE_P(
    Notices, MountChangeNotice,
    ::testing::Values(NoticeCase{"exact", "Work", false}, NoticeCase{"line_end", "Work\r\n", false},
                      NoticeCase{"unix_line_end", "Work\nOther", false}, NoticeCase{"unknown", "Elsewhere", true},
                      NoticeCase{"empty", "", true}, NoticeCase{"no_file", std::nullopt, true},
                      NoticeCase{"longer_than_a_line", std::string(300, 'W'), true},
                      NoticeCase{"utf16", Utf16Notice(u"Work"), false},
                      NoticeCase{"utf16_line_end", Utf16Notice(u"Work\r\n"), false},
                      NoticeCase{"utf16_unix_line_end", Utf16Notice(u"Work\nOther"), false},
                      NoticeCase{"utf16_unknown", Utf16Notice(u"Elsewhere"), true},
                      NoticeCase{"utf16_empty", Utf16Notice(u""), true},
                      // The units without their mark are read as the old form: not the card.
                      NoticeCase{"utf16_without_mark", Utf16Notice(u"Work").substr(2), true},
                      NoticeCase{"utf16_odd_length", Utf16Notice(u"Work") + "\x01", true},
                      NoticeCase{"utf16_longer_than_a_line", Utf16Notice(std::u16string(300, u'W')), true}),
    [](const ::testing::TestParamInfo<NoticeCase>& testCase) { return std::string(testCase.param.label); });

TEST_F(CardTableSyncTest, ResyncClearsOnlyCardsWithoutAnActiveKey) {
  MakeListedCard(u"Idle", {.size = 8 * kMiB});
  Mount(u"Work", 16 * kMiB, false, 12 * kMiB);
  Mount(u"Photos", 16 * kMiB, false, 10 * kMiB);
  sync.LoadCardTable();
  // Photos loses its active key while its record still says mounted.
  Dismount(u"Photos");
  const std::optional<CardHeader> photosHeaderBefore = HeaderOf(u"Photos");

  // Only records whose mount has no active key are cleared; Work keeps its flag.
  sync.ResyncMountedFlags();

  EXPECT_TRUE(table[0].mounted);
  EXPECT_TRUE(rows.rows[0].mounted);
  EXPECT_FALSE(table[1].mounted);
  EXPECT_FALSE(rows.rows[1].mounted);
  EXPECT_FALSE(table[2].mounted);  // never marked mounted
  EXPECT_FALSE(rows.rows[2].mounted);
  EXPECT_EQ(HeaderOf(u"Photos"), photosHeaderBefore);  // the header is not rewritten here
}

}  // namespace
