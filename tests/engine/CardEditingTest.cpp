/*
 * Tests the card editing commands on cards made through CreateCard: password changes, name checks
 * and renames, time-out texts, header rewrites, resize planning, deletion and adding a card file
 * already on disk. Each check returns an enum that MessageOf turns into the dialog's text and
 * style, and the tests compare those words directly. Most tests share the fixture's device,
 * registry, settings and card list, make cards with MakeCard and then look at the host files the
 * engine left; the time-out texts and the ResizeFacts overload run without a device.
 */
#include "engine/CardEditing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/CardCreation.h"
#include "engine/KeyFile.h"
#include "platform/core/Text.h"
#include "platform/files/DiskSpace.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using engine::CardEditResult;
using engine::NameCheck;
using engine::PasswordChange;

// One mebibyte, 1048576 bytes; card sizes below are whole multiples of it.
constexpr std::uint32_t kMiB = 1u << 20;

// The texts are written out here rather than taken from the engine's constants, so that a
// changed message fails a test.
class CardEditingTest : public ::testing::Test {
 protected:
  // A card made as the new card command makes it; its device path.
  std::u16string MakeCard(std::u16string_view name, std::u16string_view password = u"", std::uint32_t size = kMiB) {
    const engine::CreateCardResult result = engine::CreateCard(
        temp.device(), store, {std::u16string(name), u"\\", size, u"MB", 300000, std::u16string(password)});
    EXPECT_EQ(result.error, engine::CreateCardError::None);
    return result.record.file;
  }
  // Maps a device path to its host path on the temp device, also for files that do not exist, such
  // as the staging file checked below.
  fs::path Host(std::u16string_view devicePath) { return *temp.device().Resolve(devicePath); }
  // True only when the key file beside the card opens with this password.
  bool Opens(std::u16string_view cardFile, std::u16string_view password) {
    engine::CardKey key;
    return engine::ReadKeyFile(temp.device(), engine::KeyFilePathOf(cardFile), password, key);
  }
  // Like Opens, but fails the test when the key file does not open, and hands back the key so it
  // can be compared.
  engine::CardKey KeyOf(std::u16string_view cardFile, std::u16string_view password) {
    engine::CardKey key;
    EXPECT_TRUE(engine::ReadKeyFile(temp.device(), engine::KeyFilePathOf(cardFile), password, key));
    return key;
  }

  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, temp.device()};
};

// ---- Password ----------------------------------------------------------------------------------

struct PasswordCase {
  const char* label;
  std::u16string_view oldPassword, newPassword, retyped;
  // What ChangeCardPassword must return; text and style are what MessageOf must make of it.
  PasswordChange result;
  std::u16string_view text;
  std::uint32_t style;
};

class PasswordChanges : public CardEditingTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordChanges, AreCheckedInOrderAndToldInTheirWords) {
  const PasswordCase& c = GetParam();
  // Each case starts from a fresh card whose key file opens with old-pw, and keeps that key for
  // comparison after the change.
  const std::u16string card = MakeCard(u"Vault", u"old-pw");
  const engine::CardKey before = KeyOf(card, u"old-pw");

  EXPECT_EQ(engine::ChangeCardPassword(temp.device(), card, c.oldPassword, c.newPassword, c.retyped), c.result);
  const engine::UserMessage message = engine::MessageOf(c.result);
  EXPECT_EQ(message.text, c.text);
  EXPECT_EQ(message.style, c.style);

  if (c.result == PasswordChange::Changed) {
    EXPECT_FALSE(Opens(card, u"old-pw"));
    // The same card key under the new password: the card's sectors still decipher.
    EXPECT_EQ(KeyOf(card, c.newPassword).view(), before.view());
  } else {
    // Any refused change leaves the key file as it was, still opening with the old password.
    EXPECT_TRUE(Opens(card, u"old-pw"));
  }
  // Whatever the outcome, no .new staging file is left beside the key file.
  EXPECT_FALSE(fs::exists(Host(engine::KeyFilePathOf(card) + u".new")));
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, PasswordChanges,
    ::testing::Values(
        PasswordCase{"changed", u"old-pw", u"n3w!", u"n3w!", PasswordChange::Changed, u"Password is changed!", 0x40},
        // Everything empty: only the first complaint.
        PasswordCase{"all_empty", u"", u"", u"", PasswordChange::OldEmpty, u"You must enter old password!", 0x30},
        PasswordCase{"new_empty", u"old-pw", u"", u"x", PasswordChange::NewEmpty, u"Please enter new password!", 0x30},
        PasswordCase{"retype_empty", u"old-pw", u"n", u"", PasswordChange::RetypeEmpty, u"Please retype new password!",
                     0x30},
        // The old password is checked before the retyped one is compared.
        PasswordCase{"wrong_old_and_mismatch", u"guess", u"a", u"b", PasswordChange::OldInvalid,
                     u"Old Password is not valid!", 0x10},
        PasswordCase{"mismatch", u"old-pw", u"a", u"b", PasswordChange::RetypeDiffers,
                     u"Retype password does not match!", 0x10},
        PasswordCase{"unusable_new", u"old-pw", u"\u0100", u"\u0100", PasswordChange::NewUnusable,
                     u"A password may hold only characters up to U+00FF.", 0x10}),
    [](const ::testing::TestParamInfo<PasswordCase>& testCase) { return std::string(testCase.param.label); });

TEST_F(CardEditingTest, APasswordChangeOnACardWithoutKeyFileIsAnInvalidOldPassword) {
  const std::u16string card = MakeCard(u"Open");
  // A card made without a password has no key file, so any old password is invalid, and the change
  // must not create one.
  EXPECT_EQ(engine::ChangeCardPassword(temp.device(), card, u"any", u"new", u"new"), PasswordChange::OldInvalid);
  EXPECT_FALSE(fs::exists(Host(engine::KeyFilePathOf(card))));
}

TEST_F(CardEditingTest, AStagingFileLeftByAnInterruptedChangeDoesNotDisturbTheNext) {
  const std::u16string card = MakeCard(u"Vault", u"old-pw");
  // What a process killed in the middle of writing leaves: half a file beside the key file.
  std::ofstream(Host(engine::KeyFilePathOf(card) + u".new"), std::ios::binary) << std::string(300, 'x');
  // The stray staging file does not stop the key file from opening.
  EXPECT_TRUE(Opens(card, u"old-pw"));
  EXPECT_EQ(engine::ChangeCardPassword(temp.device(), card, u"old-pw", u"new", u"new"), PasswordChange::Changed);
  EXPECT_TRUE(Opens(card, u"new"));
  // The new key file has the full 1024 bytes, not the 300 of the half-written staging file.
  EXPECT_EQ(fs::file_size(Host(engine::KeyFilePathOf(card))), 1024u);
}

TEST(PasswordDialogEnd, ComesAfterEveryAttemptThatReachedTheKeyFile) {
  // Only Changed and Failed end the dialog; the six checks below keep it open for another try.
  EXPECT_TRUE(engine::EndsPasswordDialog(PasswordChange::Changed));
  EXPECT_TRUE(engine::EndsPasswordDialog(PasswordChange::Failed));
  for (PasswordChange stays : {PasswordChange::OldEmpty, PasswordChange::NewEmpty, PasswordChange::RetypeEmpty,
                               PasswordChange::OldInvalid, PasswordChange::RetypeDiffers, PasswordChange::NewUnusable}) {
    EXPECT_FALSE(engine::EndsPasswordDialog(stays));
  }
}

// ---- Name --------------------------------------------------------------------------------------

TEST_F(CardEditingTest, NamesAreCheckedInTheDialogsOrderThenByTheCardNameRuleThenAgainstNamesInUse) {
  MakeCard(u"Photos");
  MakeCard(u"Music");
  // Listed, but its card file is gone: its name is free again.
  ASSERT_TRUE(store.AddCardToList(u"Lost", u"\\Velnor\\Data\\Lost.nbl"));
  // A root folder's name counts as in use, just as a listed card's does.
  fs::create_directory(temp.root() / "Documents");

  struct Case {
    std::u16string typed;
    NameCheck check;
    std::u16string_view text;
  };
  // Each name falls to the first check that fails: spaces alone are Empty because the name is
  // trimmed first, and names the dialog's character check lets through, such as .., line\nend or a
  // trailing dot, still fall to the card name rule.
  const Case cases[] = {
      {u"", NameCheck::Empty, u"Card name is empty! Enter card name please."},
      {u"   ", NameCheck::Empty, u"Card name is empty! Enter card name please."},
      {std::u16string(51, u'x'), NameCheck::TooLong, u"Card name is too long! Please re-enter card name please."},
      {u"a/b", NameCheck::SpecialCharacters, u"Card name must not contain special characters."},
      {u"it's", NameCheck::SpecialCharacters, u"Card name must not contain special characters."},
      {u"(1)", NameCheck::SpecialCharacters, u"Card name must not contain special characters."},
      {u"..", NameCheck::Unusable, u"A card name has 1 to 50 characters"},
      {u"velnor", NameCheck::Unusable, u"A card name has 1 to 50 characters"},
      {u"All", NameCheck::Unusable, u"A card name has 1 to 50 characters"},
      {u"line\nend", NameCheck::Unusable, u"A card name has 1 to 50 characters"},
      {u"trailing.", NameCheck::Unusable, u"A card name has 1 to 50 characters"},
      {u"Music", NameCheck::Taken, u"This name is existing, please choose another name."},
      // The registry folds case: this would overwrite Music's entry.
      {u"MUSIC", NameCheck::Taken, u"This name is existing, please choose another name."},
      {u"Documents", NameCheck::Taken, u"This name is existing, please choose another name."},
      {u"Photos", NameCheck::Usable, u""},
      {u"  photos ", NameCheck::Usable, u""},
      {u"Lost", NameCheck::Usable, u""},
      {u"Holiday 2026", NameCheck::Usable, u""},
      {u"\u0424\u043E\u0442\u043E", NameCheck::Usable, u""},
  };
  for (const Case& c : cases) {
    // Photos is passed as the card's current name, so Photos itself and the padded lower-case
    // photos are not Taken.
    const NameCheck check = engine::CheckCardName(temp.device(), store, c.typed, u"Photos");
    EXPECT_EQ(check, c.check) << testing::PrintToString(platform::Utf16ToUtf8(c.typed));
    // Only the start of each message is compared, so longer messages may add to it; an empty
    // expected text matches any message.
    EXPECT_EQ(engine::MessageOf(check).text.substr(0, c.text.size()), c.text);
    if (check != NameCheck::Usable) {
      // Every refusal uses the same style; Usable has no message, so its style is not checked.
      EXPECT_EQ(engine::MessageOf(check).style, 0x10u);
    }
  }
  EXPECT_EQ(engine::TrimmedName(u" \tMy Card  "), u"My Card");
}

TEST_F(CardEditingTest, ARenameMovesTheListEntryAndCaseOnlyRenamesWork) {
  const std::u16string card = MakeCard(u"Photos");
  ASSERT_EQ(engine::RenameListedCard(store, u"Photos", u"Pictures", card), CardEditResult::Done);
  EXPECT_EQ(store.ListAllCards(), (std::vector<engine::ListedCard>{{u"Pictures", card}}));
  // A rename that changes only letter case is allowed even though the registry folds case, and the
  // entry takes the new spelling.
  ASSERT_EQ(engine::RenameListedCard(store, u"Pictures", u"PICTURES", card), CardEditResult::Done);
  EXPECT_EQ(store.ListAllCards(), (std::vector<engine::ListedCard>{{u"PICTURES", card}}));
}

TEST_F(CardEditingTest, ARenameOfACardWhoseFileIsGoneIsRefusedAndKeepsItsEntry) {
  ASSERT_TRUE(store.AddCardToList(u"Lost", u"\\Velnor\\Data\\Lost.nbl"));
  // No card file Lost.nbl was ever created, so the rename is refused.
  EXPECT_EQ(engine::RenameListedCard(store, u"Lost", u"Found", u"\\Velnor\\Data\\Lost.nbl"), CardEditResult::Refused);
  EXPECT_EQ(store.ListAllCards(), (std::vector<engine::ListedCard>{{u"Lost", u"\\Velnor\\Data\\Lost.nbl"}}));
}

// ---- Time-out ----------------------------------------------------------------------------------

TEST(TimeoutTexts, ShowAndReadBackEveryChoice) {
  const std::pair<std::uint32_t, std::u16string_view> cases[] = {
      {300000, u"5 mins"},  {600000, u"10 mins"},  {900000, u"15 mins"},   {1800000, u"30 mins"},
      {3600000, u"1 hour"}, {7200000, u"2 hours"}, {10800000, u"3 hours"},
  };
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(engine::TimeoutText(ms), text);
    // Each choice round-trips: its text reads back as the same milliseconds.
    EXPECT_EQ(engine::TimeoutOfText(text), ms);
  }
  // Time-outs between the choices show by their whole minutes or hours.
  EXPECT_EQ(engine::TimeoutText(0), u"0 mins");
  // 5400000 ms is 90 minutes, which shows as 1 hour, the whole hours it holds.
  EXPECT_EQ(engine::TimeoutText(5400000), u"1 hour");
  EXPECT_EQ(engine::TimeoutOfText(u""), 0u);
}

TEST_F(CardEditingTest, TimeoutAndSizeReachTheHeaderAndLeaveTheOtherWords) {
  const std::u16string card = MakeCard(u"Vault", u"pw", 4 * kMiB);
  // Size 4 MiB, used 3 MiB, password word 1 and a 300000 ms time-out, so the later read shows
  // which words the two writes changed.
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), card, {4 * kMiB, 3 * kMiB, 1, 300000}));
  EXPECT_EQ(engine::WriteCardTimeout(temp.device(), card, 7200000), CardEditResult::Done);
  EXPECT_EQ(engine::WriteResizedHeader(temp.device(), card, 8 * kMiB), CardEditResult::Done);
  // Only size and time-out changed; the used 3 MiB and the password word 1 survive both writes.
  EXPECT_EQ(engine::ReadCardHeader(temp.device(), card)->header, (engine::CardHeader{8 * kMiB, 3 * kMiB, 1, 7200000}));
  // The filler after the header is kept.
  EXPECT_EQ(fs::file_size(Host(card)), 512u);

  // A card file that does not exist gives NotFound and is not created by the write.
  EXPECT_EQ(engine::WriteCardTimeout(temp.device(), u"\\Velnor\\Data\\Gone.nbl", 300000), CardEditResult::NotFound);
  EXPECT_EQ(engine::WriteResizedHeader(temp.device(), u"\\Velnor\\Data\\Gone.nbl", kMiB), CardEditResult::NotFound);
  EXPECT_FALSE(fs::exists(temp.root() / "Velnor" / "Data" / "Gone.nbl"));
}

// ---- Resize checks -----------------------------------------------------------------------------

TEST_F(CardEditingTest, ResizeChecksBoundsRoomAndDataCut) {
  const std::u16string card = MakeCard(u"Photos");
  // Used bytes are passed in, not read from the card, so 50 MiB can be tested against this 1 MiB
  // card.
  const std::uint32_t used = 50 * kMiB;
  struct Case {
    std::int64_t megabytes;
    engine::ResizeCheck check;
    std::u16string_view text;
    std::uint32_t style;
  };
  // 4095 × 1048576 = 4293918720 bytes still fits in 32 bits; 4096 MB would be 4294967296, the
  // first size that does not, and is refused as too large.
  const Case cases[] = {
      {4095, engine::ResizeCheck::Fits, u"", 0x10},
      {4096, engine::ResizeCheck::TooLarge, u"Size of card must be less than 4GB!", 0x40},
      {0, engine::ResizeCheck::TooSmall, u"Size of card must be at least 1 MB!", 0x40},
      {-3, engine::ResizeCheck::TooSmall, u"Size of card must be at least 1 MB!", 0x40},
      // 51 MB is not above 102 % of 50 MB (53477376 bytes exactly); 52 MB is.
      {51, engine::ResizeCheck::CutsData,
       u"New size is too small, some data of this card will be corrupted!\n\nDo you realy want to resize this card?", 0x41},
      {52, engine::ResizeCheck::Fits, u"", 0x10},
  };
  for (const Case& c : cases) {
    const engine::ResizePlan plan = engine::PlanResize(temp.device(), card, used, c.megabytes);
    EXPECT_EQ(plan.check, c.check) << c.megabytes;
    EXPECT_EQ(engine::MessageOf(plan).text, c.text) << c.megabytes;
    // Fits has no message, so its style is not checked.
    if (!c.text.empty()) {
      EXPECT_EQ(engine::MessageOf(plan).style, c.style) << c.megabytes;
    }
    if (c.check == engine::ResizeCheck::Fits) {
      // A passing plan carries the new size in bytes: megabytes times 1048576.
      EXPECT_EQ(plan.newSize, static_cast<std::uint32_t>(c.megabytes) * kMiB);
    }
  }
  // Nothing in use: any size that does not shrink the card passes without the question.
  EXPECT_EQ(engine::PlanResize(temp.device(), card, 0, 1).check, engine::ResizeCheck::Fits);
  // A shrink cuts off the card's volume, however little is in use.
  const std::u16string big = MakeCard(u"Big", u"", 8 * kMiB);
  // Big is 8 MiB, so 4 MB shrinks its volume and asks the question even with 0 used, while 8 MB
  // keeps its size and passes.
  EXPECT_EQ(engine::PlanResize(temp.device(), big, 0, 4).check, engine::ResizeCheck::CutsData);
  EXPECT_EQ(engine::PlanResize(temp.device(), big, 0, 8).check, engine::ResizeCheck::Fits);
}

TEST(ResizeRoom, IsNeededOnlyForWhatTheCardFileGrowsBy) {
  // A 64 MB card whose file holds its whole data area, on a volume with 100 MB free.
  const engine::ResizeFacts facts{.cardFileLength = 64 * kMiB + 1024, .cardSize = 64 * kMiB, .usedBytes = 0,
                                  .freeBytes = 100 * kMiB};
  // The file holds the data area plus 1024 bytes; growing to 164 MB adds exactly 100 MiB, the free
  // space, and passes, while 165 MB would need 101 MiB.
  EXPECT_EQ(engine::PlanResize(facts, 164).check, engine::ResizeCheck::Fits);
  const engine::ResizePlan tooBig = engine::PlanResize(facts, 165);
  EXPECT_EQ(tooBig.check, engine::ResizeCheck::NotEnoughSpace);
  // The free space is given in whole megabytes in the message.
  EXPECT_EQ(engine::MessageOf(tooBig).text, u"Not enough memory to resize card. Available memory is 100 MB");
  EXPECT_EQ(engine::MessageOf(tooBig).style, 0x40u);

  // Never mounted: the file is its 512-byte header, and the whole data area is growth.
  const engine::ResizeFacts fresh{.cardFileLength = 512, .cardSize = kMiB, .usedBytes = 0, .freeBytes = 10 * kMiB};
  // Counting growth as the new data area plus those 1024 bytes less the current 512, 9 MB needs 9
  // MiB + 512 bytes and fits in 10 MiB, while 10 MB needs 10 MiB + 512 and does not.
  EXPECT_EQ(engine::PlanResize(fresh, 9).check, engine::ResizeCheck::Fits);
  EXPECT_EQ(engine::PlanResize(fresh, 10).check, engine::ResizeCheck::NotEnoughSpace);

  // A volume that cannot be measured is not held against the resize.
  const engine::ResizeFacts unknown{.cardFileLength = 512, .cardSize = kMiB, .usedBytes = 0, .freeBytes = std::nullopt};
  EXPECT_EQ(engine::PlanResize(unknown, 4095).check, engine::ResizeCheck::Fits);
}

// ---- Delete ------------------------------------------------------------------------------------

TEST_F(CardEditingTest, DeleteRemovesTheEntryTheCardFileAndTheKeyFile) {
  const std::u16string card = MakeCard(u"Vault", u"pw");
  MakeCard(u"Other");
  EXPECT_TRUE(engine::DeleteCardFiles(temp.device(), store, u"Vault", card));
  EXPECT_FALSE(fs::exists(Host(card)));
  EXPECT_FALSE(fs::exists(Host(engine::KeyFilePathOf(card))));
  // The other card's entry stays; only Vault's entry and files go.
  EXPECT_EQ(store.ListAllCards().size(), 1u);
  EXPECT_EQ(store.ListAllCards()[0].name, u"Other");
}

TEST_F(CardEditingTest, DeleteOfACardWhoseFileIsGoneStillRemovesItsKeyFile) {
  const std::u16string card = MakeCard(u"Vault", u"pw");
  // The card file is removed by hand, so only the key file and the list entry remain.
  fs::remove(Host(card));
  EXPECT_TRUE(engine::DeleteCardFiles(temp.device(), store, u"Vault", card));
  EXPECT_FALSE(fs::exists(Host(engine::KeyFilePathOf(card))));
}

TEST_F(CardEditingTest, ACardFileThatCannotBeDeletedKeepsItsKeyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder; the unprivileged run covers this";
  const std::u16string card = MakeCard(u"Vault", u"pw");
  const fs::path data = Host(u"\\Velnor\\Data");
  // Without write permission on Data no file in it can be removed, so DeleteCardFiles fails, and
  // the key file stays beside the card file.
  fs::permissions(data, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_FALSE(engine::DeleteCardFiles(temp.device(), store, u"Vault", card));
  // Restored straight after the call so the temporary device can be removed when the test ends.
  fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(fs::exists(Host(card)));
  EXPECT_TRUE(fs::exists(Host(engine::KeyFilePathOf(card))));
}

// ---- Add an existing card ----------------------------------------------------------------------

TEST(CardNameOfFile, IsTheFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(engine::CardNameOfFile(u"\\Storage Card\\Backup\\Photos.nbl"), u"Photos");
  // Only the last extension is taken off, and a name without one is kept whole.
  EXPECT_EQ(engine::CardNameOfFile(u"\\My.Card.nbl"), u"My.Card");
  EXPECT_EQ(engine::CardNameOfFile(u"Plain"), u"Plain");
}

TEST_F(CardEditingTest, AnExistingCardFileIsAddedWithItsHeader) {
  const std::u16string card = MakeCard(u"Photos", u"pw", 4 * kMiB);
  // The header gets 1 MiB used and a 600000 ms time-out, which the added record must carry over
  // from the file.
  ASSERT_TRUE(engine::WriteCardHeader(temp.device(), card, {4 * kMiB, kMiB, 1, 600000}));
  // Copied elsewhere with its key file, then taken out of the list.
  fs::create_directories(temp.root() / "Backup");
  fs::copy_file(Host(card), temp.root() / "Backup" / "Holiday.nbl");
  fs::copy_file(Host(engine::KeyFilePathOf(card)), temp.root() / "Backup" / "Holiday.sys");

  // The card name comes from the file name, Holiday, not from the card it was copied from.
  const engine::AddedCard added = engine::AddExistingCard(temp.device(), store, u"\\Backup\\Holiday.nbl");
  ASSERT_EQ(added.check, engine::AddCheck::Added);
  EXPECT_EQ(added.record.name, u"Holiday");
  EXPECT_EQ(added.record.file, u"\\Backup\\Holiday.nbl");
  EXPECT_EQ(added.record.size, 4 * kMiB);
  EXPECT_EQ(added.record.used, kMiB);
  EXPECT_EQ(added.record.timeout, 600000u);
  EXPECT_EQ(added.record.passwordRequired, 1u);
  EXPECT_EQ(added.record.sizeText, u"4.0 MB");
  EXPECT_TRUE(store.IsCardListed(u"Holiday", u""));

  EXPECT_EQ(engine::AddExistingCard(temp.device(), store, u"\\Backup\\Holiday.nbl").check,
            engine::AddCheck::AlreadyListed);
  EXPECT_EQ(engine::MessageOf(engine::AddCheck::AlreadyListed, u"").text, u"Add failed! This card is existing.");
}

TEST_F(CardEditingTest, FilesThatAreNoCardsOrLackTheirKeyFileAreNotAdded) {
  MakeCard(u"Photos");
  const std::u16string vault = MakeCard(u"Vault", u"pw");
  fs::create_directories(temp.root() / "Backup");
  const fs::path backup = temp.root() / "Backup";
  // Longer than a header but not a card, so it is refused for its content, not its length.
  std::ofstream(backup / "Notes.nbl") << "These are my notes, not a card at all.\n" << std::string(600, 'n');
  // Five bytes, too short to hold a header.
  std::ofstream(backup / "Tiny.nbl") << "short";
  // A copy of a password card without its .sys file.
  fs::copy_file(Host(vault), backup / "Keyless.nbl");
  fs::copy_file(Host(u"\\Velnor\\Data\\Photos.nbl"), backup / "Photos.nbl");
  // A valid plain card whose file name, all, breaks the card name rule.
  fs::copy_file(Host(u"\\Velnor\\Data\\Photos.nbl"), backup / "all.nbl");

  struct Case {
    std::u16string path;
    engine::AddCheck check;
    std::u16string_view text;
  };
  const Case cases[] = {
      {u"\\Backup\\Missing.nbl", engine::AddCheck::Unreadable, u"Add failed! Get disk info is not success."},
      {u"\\Backup\\Notes.nbl", engine::AddCheck::NotACardFile, u"Add failed! This file is not a card file."},
      {u"\\Backup\\Tiny.nbl", engine::AddCheck::NotACardFile, u"Add failed! This file is not a card file."},
      {u"\\Backup\\Keyless.nbl", engine::AddCheck::KeyFileMissing,
       u"Add failed! File \\Backup\\Keyless.sys is required but not found."},
      {u"\\Backup\\Photos.nbl", engine::AddCheck::NameTaken, u"Add failed! A card named Photos exists already."},
      {u"\\Backup\\all.nbl", engine::AddCheck::NameUnusable, u"Add failed! A card name has 1 to 50 characters"},
  };
  for (const Case& c : cases) {
    const engine::AddedCard added = engine::AddExistingCard(temp.device(), store, c.path);
    EXPECT_EQ(added.check, c.check) << platform::Utf16ToUtf8(c.path);
    // The key file path in the message comes from the path given, with .sys in place of .nbl.
    EXPECT_EQ(engine::MessageOf(added.check, c.path).text.substr(0, c.text.size()), c.text);
  }
  // Only Photos and Vault remain listed: none of the refused files was added.
  EXPECT_EQ(store.ListAllCards().size(), 2u);
}

}  // namespace
