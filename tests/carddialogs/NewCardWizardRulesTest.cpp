// The new card wizard's rules that need no window: each check of the first page in its order
// (the first fault is the answer), the password page's checks, the texts and types of every
// refusal, the time-out entries in milliseconds, the position folders and the size spin's step.
// The expected texts are written out here, so a changed message fails a test.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "shell/NewCardWizardRules.h"

namespace {

using new_card::Check;
using platform::Utf16ToUtf8;

// A mebibyte as a double, matching the double free-space values the cases carry and the byte count
// MessageOf is given, so 100 * kMiB - 1 stays exact.
constexpr double kMiB = 1048576.0;

// The card list as the wizard asks it: names and card files of listed cards whose card file
// exists. It records each question.
struct ListedCards {
  // Listed names compared exactly through the set, so "vault" does not match "Vault".
  std::set<std::u16string> names;
  // Full card file paths, position folder included.
  std::set<std::u16string> files;
  // Every (name, file) pair the wizard put, in call order; CheckFirstPage asks the name with an
  // empty file and the file with an empty name.
  std::vector<std::pair<std::u16string, std::u16string>> asked;

  // The lambda captures this, so the ListedCards must outlive the query. An empty part never
  // matches, which keeps a name-only question from hitting a file and the other way round.
  new_card::ListedQuery Query() {
    return [this](std::u16string_view name, std::u16string_view file) {
      asked.emplace_back(name, file);
      return (!name.empty() && names.count(std::u16string(name)) != 0) ||
             (!file.empty() && files.count(std::u16string(file)) != 0);
    };
  }
};

// Defaults give a passing page: size "1" in a root position with 300 MiB free. sizeBytes is
// checked only when the expected check is Passed.
struct FirstPageCase {
  const char* what;
  std::u16string name;
  std::u16string size = u"1";
  double freeBytes = 300 * kMiB;
  std::u16string position = u"\\";
  Check check = Check::Passed;
  std::uint32_t sizeBytes = 0;
};

TEST(NewCardFirstPage, ChecksNameThenSizeAndAnswersTheFirstFault) {
  const std::u16string fifty(50, u'n');
  // The first fault wins: "empty" has an empty size and no free space yet answers NameEmpty. "five
  // digits" answers NotEnoughMemory with 300 MiB free, while "0001" passes as 1 MiB. "257 and no
  // room" answers SizeTooLarge, so the 256 limit comes before the free space. "a byte short" gives
  // 100 * 1048576 - 1 free for 104857600 bytes and is refused. "zero" passes with nothing free.
  // "listed card file" matches only at \Storage Card\, whose card file is \Storage
  // Card\Velnor\Data\Photos.nbl.
  const FirstPageCase cases[] = {
      {"empty", u"", u"", 0, u"\\", Check::NameEmpty},
      {"blanks only", u" \t  ", u"1", 300 * kMiB, u"\\", Check::NameEmpty},
      {"50 characters", fifty, u"1", 300 * kMiB, u"\\", Check::Passed, 1u << 20},
      {"51 characters", fifty + u"x", u"1", 300 * kMiB, u"\\", Check::NameTooLong},
      {"50 between blanks", u"  " + fifty + u" ", u"1", 300 * kMiB, u"\\", Check::Passed, 1u << 20},
      {"backslash", u"a\\b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"slash", u"a/b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"colon", u"a:b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"question mark", u"a?b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"asterisk", u"a*b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"apostrophe", u"a'b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"double quote", u"a\"b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"opening parenthesis", u"a(b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"closing parenthesis", u"a)b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"vertical bar", u"a|b", u"", 0, u"\\", Check::NameSpecialCharacters},
      {"other punctuation", u"My-card_2.0 #1", u"2", 300 * kMiB, u"\\", Check::Passed, 2u << 20},
      {"listed name", u"Vault", u"", 0, u"\\", Check::NameListed},
      {"listed name, other case", u"vault", u"1", 300 * kMiB, u"\\", Check::Passed, 1u << 20},
      {"listed card file", u"Photos", u"", 0, u"\\Storage Card\\", Check::CardFileListed},
      {"same name elsewhere", u"Photos", u"1", 300 * kMiB, u"\\", Check::Passed, 1u << 20},
      {"size empty", u"New", u"", 300 * kMiB, u"\\", Check::SizeEmpty},
      {"five digits", u"New", u"00001", 300 * kMiB, u"\\", Check::NotEnoughMemory},
      {"four digits", u"New", u"0001", 300 * kMiB, u"\\", Check::Passed, 1u << 20},
      {"256", u"New", u"256", 300 * kMiB, u"\\", Check::Passed, 256u << 20},
      {"257", u"New", u"257", 300 * kMiB, u"\\", Check::SizeTooLarge},
      {"257 and no room", u"New", u"257", 0, u"\\", Check::SizeTooLarge},
      {"all the free space", u"New", u"100", 100 * kMiB, u"\\", Check::Passed, 100u << 20},
      {"a byte short", u"New", u"100", 100 * kMiB - 1, u"\\", Check::NotEnoughMemory},
      {"above the free space", u"New", u"101", 100 * kMiB, u"\\", Check::NotEnoughMemory},
      {"zero", u"New", u"0", 0, u"\\", Check::Passed, 0},
  };
  for (const FirstPageCase& test : cases) {
    SCOPED_TRACE(test.what);
    // A fresh list per case, so the questions of one case do not pile up in the next.
    ListedCards listed;
    listed.names = {u"Vault"};
    listed.files = {u"\\Storage Card\\Velnor\\Data\\Photos.nbl"};
    // With megabytes set the size text is multiplied by 1 << 20: "256" gives 268435456 bytes.
    const new_card::FirstPage page{.typedName = test.name,
                                   .sizeText = test.size,
                                   .megabytes = true,
                                   .positionFolder = test.position,
                                   .freeBytes = test.freeBytes};
    // No creation query is passed here, so only the card list's own checks are made.
    const new_card::FirstPageAnswer answer = new_card::CheckFirstPage(page, listed.Query());
    EXPECT_EQ(answer.check, test.check);
    if (test.check == Check::Passed) {
      EXPECT_EQ(answer.sizeBytes, test.sizeBytes);
      // The answer's name is the trimmed one, which is why fifty characters between blanks stay
      // within the 50 limit.
      EXPECT_EQ(answer.name, new_card::TrimmedName(test.name));
    }
  }
}

TEST(NewCardFirstPage, AsksForTheNameFirstThenForTheCardFileCreationWillUse) {
  ListedCards listed;
  const new_card::FirstPage page{.typedName = u"  Photos ", .sizeText = u"4", .positionFolder = u"\\Storage Card\\",
                                 .freeBytes = 300 * kMiB};
  const new_card::FirstPageAnswer answer = new_card::CheckFirstPage(page, listed.Query());
  EXPECT_EQ(answer.check, Check::Passed);
  EXPECT_EQ(answer.name, u"Photos");
  // The name is asked first, then the card file creation would use: the position folder,
  // Velnor\Data\, the trimmed name and .nbl.
  const std::vector<std::pair<std::u16string, std::u16string>> expected{
      {u"Photos", u""}, {u"", u"\\Storage Card\\Velnor\\Data\\Photos.nbl"}};
  EXPECT_EQ(listed.asked, expected);

  // Both listed: the name is told.
  listed.names = {u"Photos"};
  listed.files = {u"\\Storage Card\\Velnor\\Data\\Photos.nbl"};
  // With both the name and the file listed, the name's refusal is the answer because it is asked
  // first.
  EXPECT_EQ(new_card::CheckFirstPage(page, listed.Query()).check, Check::NameListed);
}

// What creation would refuse is told on the first page, after the card list's own checks and
// before the size, so the wizard stays open with everything typed.
TEST(NewCardFirstPage, WhatCreationWouldRefuseIsToldBeforeTheSize) {
  // Each creation refusal and the check the first page turns it into; None lets the page pass.
  const struct {
    engine::CreateCardError refusal;
    Check check;
  } cases[] = {
      {engine::CreateCardError::None, Check::Passed},
      {engine::CreateCardError::UnusableName, Check::NameUnusable},
      {engine::CreateCardError::NameTaken, Check::NameListed},
      {engine::CreateCardError::AlreadyExists, Check::CardFileListed},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.refusal));
    ListedCards listed;
    // Creation's questions, recorded apart from the card list's.
    std::vector<std::pair<std::u16string, std::u16string>> asked;
    const new_card::CreationQuery creation = [&](std::u16string_view name, std::u16string_view folder) {
      asked.emplace_back(name, folder);
      return test.refusal;
    };
    // An empty size would be the next fault: the refusal must come first.
    const new_card::FirstPage page{.typedName = u" all ", .sizeText = test.check == Check::Passed ? u"1" : u"",
                                   .positionFolder = u"\\Storage Card\\", .freeBytes = 300 * kMiB};
    // The Passed case has size "1" so it passes outright; the refusing cases have an empty size,
    // so a SizeEmpty answer would show the refusal came too late.
    EXPECT_EQ(new_card::CheckFirstPage(page, listed.Query(), creation).check, test.check);
    // Creation is asked once, with the trimmed name and the position folder rather than the card
    // file path.
    EXPECT_EQ(asked, (std::vector<std::pair<std::u16string, std::u16string>>{{u"all", u"\\Storage Card\\"}}));
  }
  // A name the card list already refuses is not put to creation.
  ListedCards listed;
  listed.names = {u"Vault"};
  // Set by the creation query, to show it is never reached once the card list refuses.
  bool creationAsked = false;
  const new_card::FirstPage page{.typedName = u"Vault", .sizeText = u"1", .positionFolder = u"\\", .freeBytes = 300 * kMiB};
  EXPECT_EQ(new_card::CheckFirstPage(page, listed.Query(),
                                     [&](std::u16string_view, std::u16string_view) {
                                       creationAsked = true;
                                       return engine::CreateCardError::None;
                                     })
                .check,
            Check::NameListed);
  EXPECT_FALSE(creationAsked);
  // This one text is compared with the engine's own constant, as NameUnusable shows the text
  // creation gives.
  EXPECT_EQ(Utf16ToUtf8(new_card::MessageOf(Check::NameUnusable, 0).text), Utf16ToUtf8(engine::kUnusableCardNameText));
}

TEST(NewCardFirstPage, OnlyMegabytesAreHeldToTheLimitAndMultiplied) {
  ListedCards listed;
  // Without megabytes the size "300" counts as bytes: it fits 1000 free bytes and the 256 limit
  // does not apply.
  const new_card::FirstPage page{.typedName = u"New", .sizeText = u"300", .megabytes = false,
                                 .positionFolder = u"\\", .freeBytes = 1000};
  const new_card::FirstPageAnswer answer = new_card::CheckFirstPage(page, listed.Query());
  EXPECT_EQ(answer.check, Check::Passed);
  EXPECT_EQ(answer.sizeBytes, 300u);
}

TEST(NewCardPasswordPage, ChecksPasswordThenRetypeThenTheirEquality) {
  const struct {
    const char16_t* password;
    const char16_t* retyped;
    Check check;
  } cases[] = {
      {u"", u"", Check::PasswordEmpty},
      {u"", u"secret", Check::PasswordEmpty},
      {u"secret", u"", Check::RetypeEmpty},
      {u"secret", u"Secret", Check::RetypeDiffers},
      {u"secret", u"secret ", Check::RetypeDiffers},
      {u"secret", u"secret", Check::Passed},
      {u"a", u"a", Check::Passed},  // however weak
  };
  // The password is checked first even when the retype is filled; the comparison is exact, so a
  // case change or a trailing blank differs, and no strength is asked.
  for (const auto& test : cases) {
    SCOPED_TRACE(Utf16ToUtf8(test.password) + "/" + Utf16ToUtf8(test.retyped));
    EXPECT_EQ(new_card::CheckPasswordPage(test.password, test.retyped), test.check);
  }
}

TEST(NewCardMessages, EachRefusalHasItsTextAndType) {
  const struct {
    Check check;
    const char* text;
    std::uint32_t style;
  } cases[] = {
      {Check::NameEmpty, "Card name is empty! Enter card name please.", 16},
      {Check::NameTooLong, "Card name is too long! Please re-enter card name please.", 16},
      {Check::NameSpecialCharacters, "Card name must not contain special characters.", 16},
      {Check::NameListed, "This name is existing, please choose another name.", 64},
      {Check::CardFileListed,
       "Data file corresponding with this name and position is existing, please choose another name.", 64},
      {Check::SizeEmpty, "Card size is not set! Please set card size.", 16},
      {Check::NotEnoughMemory, "Not enough memory to create new card. Available memory is 100 MB", 16},
      {Check::SizeTooLarge, "Size of card must be less than 256 MB!", 16},
      {Check::PasswordEmpty, "Password is not set! Please set password.", 0},
      {Check::RetypeEmpty, "Retype password is empty. Please retype password!", 16},
      {Check::RetypeDiffers, "Retype password does not match. Please retype !", 16},
  };
  // NameListed and CardFileListed carry style 64, PasswordEmpty 0, every other refusal 16.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // 100 MiB free gives the "100 MB" ending of NotEnoughMemory; the other texts ignore the
    // number.
    const engine::UserMessage message = new_card::MessageOf(test.check, 100 * kMiB);
    EXPECT_EQ(Utf16ToUtf8(message.text), test.text);
    EXPECT_EQ(message.style, test.style);
  }
}

TEST(NewCardMessages, TheFreeSpaceIsToldInWholeMegabytesCutDown) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {kMiB - 1, "0"},
      {100 * kMiB, "100"},
      {101 * kMiB - 1, "100"},
      {5000.0 * 1024 * kMiB, "5120000"},  // more than 4 GB is no wrap-around
  };
  // Megabytes are cut down, not rounded: kMiB - 1 gives "0", 101 MiB less a byte gives "100". 5000
  // * 1024 MiB is about 5.4e12 bytes, beyond 32 bits, and still gives 5120000.
  for (const auto& [bytes, megabytes] : cases) {
    SCOPED_TRACE(megabytes);
    EXPECT_EQ(Utf16ToUtf8(new_card::MessageOf(Check::NotEnoughMemory, bytes).text),
              std::string("Not enough memory to create new card. Available memory is ") + megabytes + " MB");
  }
}

TEST(NewCardTimeouts, EachEntryGivesItsMilliseconds) {
  const std::pair<const char16_t*, std::uint32_t> cases[] = {
      {u"5 mins", 300000},   {u"10 mins", 600000}, {u"15 mins", 900000}, {u"30 mins", 1800000},
      {u"1 hour", 3600000},  {u"2 hours", 7200000}, {u"3 hours", 10800000},
  };
  // Each entry gives minutes times 60000, or hours times 3600000: "30 mins" gives 1800000.
  for (const auto& [entry, milliseconds] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(entry));
    EXPECT_EQ(new_card::TimeoutOf(entry), milliseconds);
  }
}

TEST(NewCardPositions, MainMemoryIsTheRootAndAStorageCardItsOwnFolder) {
  // Leading and trailing backslashes are dropped from a shown position, "\\SD Card\" giving "SD
  // Card".
  EXPECT_EQ(new_card::ShownPosition(u"\\Storage Card"), u"Storage Card");
  EXPECT_EQ(new_card::ShownPosition(u"\\\\SD Card\\"), u"SD Card");
  EXPECT_EQ(new_card::ShownPosition(u"Main Memory"), u"Main Memory");
  // Main Memory and an empty position both give the root; any other position gets its own folder
  // with a trailing backslash.
  EXPECT_EQ(new_card::PositionFolderOf(u"Main Memory"), u"\\");
  EXPECT_EQ(new_card::PositionFolderOf(u"Storage Card"), u"\\Storage Card\\");
  EXPECT_EQ(new_card::PositionFolderOf(u""), u"\\");
  // The free space is asked for the folder without its trailing backslash, the root staying "\".
  EXPECT_EQ(new_card::FreeSpaceFolderOf(u"Main Memory"), u"\\");
  EXPECT_EQ(new_card::FreeSpaceFolderOf(u"Storage Card"), u"\\Storage Card");
}

TEST(NewCardSpin, StepsUpTo256AndDownTo1AndLeavesAnEmptyFieldAlone) {
  const struct {
    const char16_t* text;
    int delta;
    std::optional<std::u16string> expected;
  } cases[] = {
      {u"1", 1, u"2"},          {u"255", 1, u"256"},   {u"256", 1, u"256"}, {u"300", 1, u"300"},
      {u"300", -1, u"299"},     {u"2", -1, u"1"},      {u"1", -1, u"1"},    {u"0", -1, u"0"},
      {u"0", 1, u"1"},          {u"00001", 1, u"2"},   {u"007", -1, u"6"},  {u"", 1, std::nullopt},
      {u"", -1, std::nullopt},
  };
  // A value already out of range is not pulled back: "300" up stays 300 and down gives 299; "0"
  // down stays 0 and up gives 1. Leading zeros are read as a number, "00001" up giving "2". An
  // empty text gives nullopt, so the field is left as it is.
  for (const auto& test : cases) {
    SCOPED_TRACE(Utf16ToUtf8(test.text) + " " + std::to_string(test.delta));
    EXPECT_EQ(new_card::SizeAfterStep(test.text, test.delta), test.expected);
  }
}

}  // namespace
