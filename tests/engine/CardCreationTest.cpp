/*
 * Tests card creation on a temporary device: each test calls engine::CreateCard through a card
 * list store built over that device, then inspects the host files left behind, the list entries
 * and the returned record. The cases cover a plain card's 512-byte file, a password card's key
 * file and header, refusal to overwrite files already on disk, names and passwords refused before
 * anything is written, names already in use, and the shared card name rule.
 */
#include "engine/CardCreation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/CardHeader.h"
#include "engine/KeyFile.h"
#include "platform/core/Text.h"
#include "platform/registry/Registry.h"
#include "skin/RegSettings.h"
#include "tests/support/TempDevice.h"

namespace {

namespace fs = std::filesystem;
using engine::CreateCardError;

// Reads the whole host file as raw bytes; a file that cannot be opened gives an empty vector, so a
// missing card fails the size assertion instead of throwing.
std::vector<unsigned char> HostBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CardCreationTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the registry needs the device, the settings need the
  // registry and the store needs all three, so temp must stay first.
  testing_support::TempDevice temp;
  platform::Registry registry{temp.device()};
  CRegSettings settings{registry};
  engine::CardListStore store{registry, settings, temp.device()};
};

TEST_F(CardCreationTest, MainMemoryCardWithoutPassword) {
  engine::NewCardRequest request;
  request.name = u"Photos";
  request.size = 1048576;
  request.timeout = 600000;
  const engine::CreateCardResult result = engine::CreateCard(temp.device(), store, request);
  ASSERT_EQ(result.error, CreateCardError::None);

  const std::vector<unsigned char> bytes = HostBytes(temp.root() / "Velnor" / "Data" / "Photos.nbl");
  ASSERT_EQ(bytes.size(), 512u);
  const std::vector<unsigned char> fields(bytes.begin(), bytes.begin() + 16);
  EXPECT_EQ(fields, (std::vector<unsigned char>{0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x27, 0x09, 0}));
  // Every byte after the 16 header bytes must be the 0x01 filler; the index is printed so a short
  // fill shows where it stops.
  for (std::size_t i = 16; i < 512; ++i) ASSERT_EQ(bytes[i], 0x01) << i;
  EXPECT_FALSE(fs::exists(temp.root() / "Velnor" / "Data" / "Photos.sys"));

  EXPECT_EQ(store.ListAllCards(), (std::vector<engine::ListedCard>{{u"Photos", u"\\Velnor\\Data\\Photos.nbl"}}));
  EXPECT_EQ(result.record.file, u"\\Velnor\\Data\\Photos.nbl");
  EXPECT_FALSE(result.record.mounted);
  // The fresh card's size shows in megabytes, while its zero used bytes show in kilobytes.
  EXPECT_EQ(result.record.sizeText, u"1.0 MB");
  EXPECT_EQ(result.record.usedText, u"0.0 KB");
  EXPECT_EQ(result.record.passwordRequired, 0u);
}

TEST_F(CardCreationTest, CardWithPasswordGetsAKeyFileThatOpensWithIt) {
  // Same field order as the other requests: name, the path \\, a size of 0, the unit MB, a
  // time-out of 0 and the password.
  engine::NewCardRequest request{u"Vault", u"\\", 0, u"MB", 0, u"secret"};
  const engine::CreateCardResult result = engine::CreateCard(temp.device(), store, request);
  ASSERT_EQ(result.error, CreateCardError::None);
  EXPECT_EQ(result.record.passwordRequired, 1u);
  // A password card gets a 1024-byte key file beside it, named with .sys in place of .nbl.
  EXPECT_EQ(fs::file_size(temp.root() / "Velnor" / "Data" / "Vault.sys"), 1024u);
  const auto header = engine::ReadCardHeader(temp.device(), u"\\Velnor\\Data\\Vault.nbl");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->header, (engine::CardHeader{0, 0, 1, 0}));  // a size of 0 is accepted
  engine::CardKey key;
  // The key file must open with the password given at creation, and the key it holds must not be
  // the no-password key.
  EXPECT_TRUE(engine::ReadKeyFile(temp.device(), u"\\Velnor\\Data\\Vault.sys", u"secret", key));
  EXPECT_FALSE(key.IsNoPasswordKey());
}

TEST_F(CardCreationTest, NeverWritesOverAnExistingCard) {
  fs::create_directories(temp.root() / "Velnor" / "Data");
  std::ofstream(temp.root() / "Velnor" / "Data" / "Old.nbl") << std::string(4096, 'D');
  // Only the key file exists for Keyed, yet creating that card is still refused, since its new key
  // file would overwrite this one.
  std::ofstream(temp.root() / "Velnor" / "Data" / "Keyed.sys") << std::string(1024, 'K');

  EXPECT_EQ(engine::CreateCard(temp.device(), store, {u"Old", u"\\", 1024, u"MB", 0, u""}).error,
            CreateCardError::AlreadyExists);
  EXPECT_EQ(engine::CreateCard(temp.device(), store, {u"Keyed", u"\\", 1024, u"MB", 0, u"pw"}).error,
            CreateCardError::AlreadyExists);
  EXPECT_EQ(fs::file_size(temp.root() / "Velnor" / "Data" / "Old.nbl"), 4096u);
  EXPECT_EQ(HostBytes(temp.root() / "Velnor" / "Data" / "Keyed.sys"), std::vector<unsigned char>(1024, 'K'));
  // CreateCardFile also refuses a path that already holds a file on its own, so this guard does
  // not rest on CreateCard alone.
  EXPECT_FALSE(engine::CreateCardFile(temp.device(), u"\\Velnor\\Data\\Old.nbl", engine::CardKey{engine::kNoPasswordKey},
                                      1, 0));
  EXPECT_TRUE(store.ListAllCards().empty());
}

TEST_F(CardCreationTest, RefusesUnusableNamesAndPasswordsBeforeWritingAnything) {
  // Each name breaks one part of the rule: empty or dot names, the reserved words in any case,
  // path separators, control characters, edge spaces, a trailing dot, a wildcard, and 51
  // characters, one past the limit.
  const std::u16string refused[] = {u"",        u".",          u"..",      u"Velnor", u"VELNOR", u"a\\b",
                                    u"a/b",     u"line\nend",  u"tab\t",   u" lead",  u"trail ", u"dot.",
                                    u"what?",   std::u16string(51, u'x'),   u"all",    u"ALL"};
  for (const std::u16string& name : refused) {
    EXPECT_EQ(engine::CreateCard(temp.device(), store, {name, u"\\", 1024, u"MB", 0, u""}).error,
              CreateCardError::UnusableName);
  }
  EXPECT_EQ(engine::CreateCard(temp.device(), store, {u"Fine", u"\\", 1024, u"MB", 0, u"\u0100"}).error,
            CreateCardError::UnusablePassword);
  // No Velnor folder exists afterwards, so every refusal came before the first write.
  EXPECT_FALSE(fs::exists(temp.root() / "Velnor"));
  EXPECT_TRUE(engine::IsUsableCardName(std::u16string(50, u'x')));
  EXPECT_TRUE(engine::IsUsableCardName(u"My Card 2"));
}

TEST_F(CardCreationTest, RefusesANameTakenByAListedCardOrARootFolder) {
  // Listed, though its card file lies elsewhere: a second card could not be told apart from it.
  ASSERT_TRUE(store.AddCardToList(u"Listed", u"\\Storage Card\\Velnor\\Data\\Listed.nbl"));
  fs::create_directory(temp.root() / "Documents");

  // Both a listed name and a folder at the device root block a new card of that name.
  for (const std::u16string name : {u"Listed", u"Documents"}) {
    EXPECT_EQ(engine::CreateCard(temp.device(), store, {name, u"\\", 1024, u"MB", 0, u""}).error,
              CreateCardError::NameTaken);
  }
  EXPECT_FALSE(fs::exists(temp.root() / "Velnor"));
  EXPECT_EQ(store.ListAllCards().size(), 1u);
}

struct NameCase {
  std::u16string name;
  bool usable;
};

// The one rule for every place that takes a card name. "all" in any letter case is the dismount
// program's word for every card: a card of that name, dismounted by its idle time-out or from
// the explorer's menu, would take every other card with it.
TEST(CardNameRule, DecidesEveryName) {
  // Only the exact word all, in any letter case, is reserved; names that merely share its letters,
  // such as al, ball or all cards, stay usable, while a space or dot around it is refused by other
  // parts of the rule.
  const NameCase cases[] = {
      {u"Photos", true},
      {u"My Card 2", true},
      {std::u16string(50, u'x'), true},
      {u"\u0424\u043E\u0442\u043E", true},
      {u"\u5199\u771F", true},
      {u"Caf\u00E9", true},
      {u"al", true},
      {u"alls", true},
      {u"ball", true},
      {u"all cards", true},
      {u"all", false},
      {u"ALL", false},
      {u"All", false},
      {u"aLl", false},
      {u"Velnor", false},
      {u"velnor", false},
      {u"", false},
      {u".", false},
      {u"..", false},
      {std::u16string(51, u'x'), false},
      {u" all", false},
      {u"all ", false},
      {u"all.", false},
      {u"a:b", false},
      {u"a*b", false},
      {u"a\"b", false},
      {u"a<b", false},
      {u"a>b", false},
      {u"a|b", false},
      {u"nul\u0001", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(engine::IsUsableCardName(c.name), c.usable) << platform::Utf16ToUtf8(c.name);
  }
}

}  // namespace
