/*
 * Checks the registry list of known cards. Each card is a subkey under kCardListKey named after
 * the card and holding its device path in a FileName string. The fixture wires one TempDevice to a
 * Registry, a CRegSettings wrapper and the store. Tests can therefore make card files on the host,
 * call the store and then read the registry directly. Failures the store meets show up through the
 * settings object's LastErrorText. Listing all cards returns entries whatever their files. The
 * existing-cards list, the listed test and removal also need the card file to be present.
 */
#include "engine/CardListStore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/Text.h"
#include "platform/core/Win32Errors.h"
#include "tests/skin/RegistryWriteBlock.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::ListedCard;
using platform::RootKey;
using testing_support::TempDevice;

constexpr std::u16string_view kPhotos = u"\\Velnor\\Data\\Photos.nbl";
constexpr std::u16string_view kWork = u"\\Storage Card\\Velnor\\Data\\Work.nbl";

class CardListStoreTest : public ::testing::Test {
 protected:
  // Maps a device path such as \Velnor\Data\Photos.nbl to temp.root()/Velnor/Data/Photos.nbl. It
  // drops the leading backslash and turns the others into slashes, so devicePath must start with a
  // separator.
  std::filesystem::path HostPath(std::u16string_view devicePath) {
    std::filesystem::path path = temp.root();
    std::u16string rest(devicePath.substr(1));
    for (char16_t& c : rest) {
      if (c == u'\\') c = u'/';
    }
    return path / platform::Utf16ToUtf8(rest);
  }
  // Card files get 512 bytes of 0x01 filler; the store only checks that they exist.
  void MakeCardFile(std::u16string_view devicePath) {
    const auto host = HostPath(devicePath);
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << std::string(512, '\x01');
  }
  void DeleteCardFile(std::u16string_view devicePath) { std::filesystem::remove(HostPath(devicePath)); }
  // Reads FileName straight from the registry without going through the store. It returns a marker
  // text when the subkey or the value is missing, so tests can tell those cases apart. When size
  // is given, it receives the stored byte count.
  std::u16string StoredFileName(std::u16string_view name, std::uint32_t* size = nullptr) {
    platform::RegistryKey key;
    if (registry.OpenKey(RootKey::CurrentUser, std::u16string(engine::kCardListKey) + std::u16string(name), key) !=
        platform::ERROR_SUCCESS) {
      return u"<no key>";
    }
    std::u16string text;
    if (key.QueryString(u"FileName", text) != platform::ERROR_SUCCESS) return u"<no value>";
    if (size != nullptr) key.QueryValue(u"FileName", nullptr, nullptr, size);
    return text;
  }

  // Members are built in this order from temp's device and from each other, so temp has to stay
  // first.
  TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, temp.device()};
};

TEST_F(CardListStoreTest, MissingListIsEmpty) {
  MakeCardFile(kPhotos);
  EXPECT_TRUE(store.ListAllCards().empty());
  EXPECT_TRUE(store.ListExistingCards().empty());
  // Checking for a card or removing one from an absent list fails quietly.
  EXPECT_FALSE(store.IsCardListed(u"Photos", kPhotos));
  EXPECT_FALSE(store.RemoveCardFromList(u"Photos"));
}

TEST_F(CardListStoreTest, AddedCardsAreListedInOrderUnderTheirKey) {
  MakeCardFile(kPhotos);
  MakeCardFile(kWork);
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotos));
  ASSERT_TRUE(store.AddCardToList(u"Work", kWork));

  const std::vector<ListedCard> expected = {{u"Photos", std::u16string(kPhotos)}, {u"Work", std::u16string(kWork)}};
  // Both lists keep the order in which the cards were added.
  EXPECT_EQ(store.ListAllCards(), expected);
  EXPECT_EQ(store.ListExistingCards(), expected);

  std::uint32_t size = 0;
  EXPECT_EQ(StoredFileName(u"Photos", &size), kPhotos);
  // The value is stored as UTF-16 with its terminator: kPhotos has 23 characters, giving (23 + 1)
  // * 2 = 48 bytes.
  EXPECT_EQ(size, (kPhotos.size() + 1) * 2);
}

TEST_F(CardListStoreTest, AlreadyListedPairsAreNotAddedAgain) {
  MakeCardFile(kPhotos);
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotos));
  EXPECT_FALSE(store.AddCardToList(u"Photos", u"\\Elsewhere.nbl"));  // same name, file exists
  EXPECT_FALSE(store.AddCardToList(u"Holiday", kPhotos));            // same file
  EXPECT_EQ(store.ListAllCards().size(), 1u);
  // The refused add leaves no Holiday subkey behind.
  EXPECT_EQ(StoredFileName(u"Holiday"), u"<no key>");
}

TEST_F(CardListStoreTest, NameDifferingOnlyInCaseOverwritesTheSameSubkey) {
  MakeCardFile(kPhotos);
  MakeCardFile(u"\\Velnor\\Data\\photos2.nbl");
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotos));
  // IsCardListed compares names exactly, so "photos" is not listed. The registry matches subkey
  // names without regard to case, so the add below writes into the Photos subkey.
  EXPECT_FALSE(store.IsCardListed(u"photos", u"\\Velnor\\Data\\photos2.nbl"));
  ASSERT_TRUE(store.AddCardToList(u"photos", u"\\Velnor\\Data\\photos2.nbl"));

  // Only one entry remains, and it carries the second file.
  const std::vector<ListedCard> cards = store.ListAllCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(platform::EqualsNoCase(cards[0].name, u"Photos"));
  EXPECT_EQ(cards[0].file, u"\\Velnor\\Data\\photos2.nbl");
}

TEST_F(CardListStoreTest, ListedTestNeedsExactNamesOrPathsOfExistingFiles) {
  MakeCardFile(kWork);
  ASSERT_TRUE(store.AddCardToList(u"Work", kWork));
  struct Case {
    std::u16string_view name;
    std::u16string_view path;
    bool listed;
  };
  const Case cases[] = {
      {u"Work", u"", true},
      {u"work", u"", false},
      {u"Photos", kWork, true},  // another card's file, whatever the name
      {u"Photos", u"\\storage card\\velnor\\data\\work.nbl", false},  // paths compare exactly
      {u"Photos", u"\\Velnor\\Data\\Photos.nbl", false},
  };
  // A card counts as listed when its name matches exactly, or when the path exactly matches the
  // file of a listed card.
  for (const Case& c : cases) {
    EXPECT_EQ(store.IsCardListed(c.name, c.path), c.listed)
        << platform::Utf16ToUtf8(c.name) << " / " << platform::Utf16ToUtf8(c.path);
  }
}

TEST_F(CardListStoreTest, CardsWhoseFileWasDeletedStayListedButCannotBeRemoved) {
  MakeCardFile(kPhotos);
  MakeCardFile(kWork);
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotos));
  ASSERT_TRUE(store.AddCardToList(u"Work", kWork));
  DeleteCardFile(kPhotos);

  EXPECT_EQ(store.ListAllCards().size(), 2u);
  EXPECT_EQ(store.ListExistingCards(), (std::vector<ListedCard>{{u"Work", std::u16string(kWork)}}));
  // The listed test and removal both skip a card whose file is gone, so its entry stays in the
  // registry.
  EXPECT_FALSE(store.IsCardListed(u"Photos", kPhotos));
  EXPECT_FALSE(store.RemoveCardFromList(u"Photos"));
  EXPECT_EQ(StoredFileName(u"Photos"), kPhotos);

  EXPECT_TRUE(store.RemoveCardFromList(u"Work"));
  EXPECT_EQ(StoredFileName(u"Work"), u"<no key>");
  EXPECT_EQ(store.ListAllCards().size(), 1u);
  // A second removal fails once the subkey is gone.
  EXPECT_FALSE(store.RemoveCardFromList(u"Work"));
}

TEST_F(CardListStoreTest, SubkeysWithoutAFileNameAreIgnored) {
  MakeCardFile(kPhotos);
  platform::RegistryKey broken;
  ASSERT_EQ(registry.CreateKey(RootKey::CurrentUser, std::u16string(engine::kCardListKey) + u"Broken", broken),
            platform::ERROR_SUCCESS);
  // The subkey holds a value but no FileName.
  ASSERT_EQ(broken.SetDword(u"Other", 1), platform::ERROR_SUCCESS);
  ASSERT_TRUE(store.AddCardToList(u"Photos", kPhotos));

  // Listing skips it rather than returning a card with an empty file.
  EXPECT_EQ(store.ListAllCards(), (std::vector<ListedCard>{{u"Photos", std::u16string(kPhotos)}}));
  EXPECT_FALSE(store.RemoveCardFromList(u"Broken"));
  // Removal reads FileName first, and that failed read is what the settings store records.
  EXPECT_EQ(settings.LastErrorText(), u"READ_STRING_FAIL");
}

TEST_F(CardListStoreTest, AnEmptyFileNameNamesNoCardFile) {
  ASSERT_TRUE(settings.WriteString(RootKey::CurrentUser, std::u16string(engine::kCardListKey) + u"Ghost", u"",
                                   u"FileName"));
  // Unlike a missing value, an empty FileName is listed. It names no file, though, so it is not
  // among the existing cards, matches no empty path and cannot be removed.
  EXPECT_EQ(store.ListAllCards(), (std::vector<ListedCard>{{u"Ghost", u""}}));
  EXPECT_TRUE(store.ListExistingCards().empty());
  EXPECT_FALSE(store.IsCardListed(u"Anything", u""));
  EXPECT_FALSE(store.RemoveCardFromList(u"Ghost"));
}

TEST_F(CardListStoreTest, RegistryWriteFaultsAreReportedByTheSettingsStore) {
  MakeCardFile(kPhotos);
  MakeCardFile(kWork);
  ASSERT_TRUE(store.AddCardToList(u"Work", kWork));
  {
    // While the block lives, registry writes on the device fail. The add stops at creating the
    // subkey, and the removal of Work fails too.
    testing_support::RegistryWriteBlock block(temp.device());
    EXPECT_FALSE(store.AddCardToList(u"Photos", kPhotos));
    EXPECT_EQ(settings.LastErrorText(), u"CREATE_FAIL");
    EXPECT_FALSE(store.RemoveCardFromList(u"Work"));
  }
  // After the block ends, the list is exactly as it was before it.
  EXPECT_EQ(store.ListAllCards(), (std::vector<ListedCard>{{u"Work", std::u16string(kWork)}}));
}

TEST_F(CardListStoreTest, NamesThatWouldLeaveTheListAreRefused) {
  MakeCardFile(kPhotos);
  // A name with a backslash would reach keys outside the list, and an empty name would mean the
  // list key itself. All three are refused before anything is written, so the list key is never
  // even created.
  EXPECT_FALSE(store.AddCardToList(u"..\\..\\Elsewhere", kPhotos));
  EXPECT_FALSE(store.AddCardToList(u"A\\B", kPhotos));
  EXPECT_FALSE(store.AddCardToList(u"", kPhotos));
  platform::RegistryKey list;
  EXPECT_NE(registry.OpenKey(RootKey::CurrentUser, engine::kCardListKey, list), platform::ERROR_SUCCESS);
}

}  // namespace
