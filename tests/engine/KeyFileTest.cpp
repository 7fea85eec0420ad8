#include "engine/KeyFile.h"

#include <gtest/gtest.h>
#include <nettle/md5.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::CardKey;
using testing_support::TempDevice;

constexpr std::u16string_view kKeyFile = u"\\Velnor\\Data\\Photos.sys";
const CardKey kKey(u"ABCDEFGHJKLMNPQR");

std::vector<unsigned char> HostBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeyFileTest : public ::testing::Test {
 protected:
  KeyFileTest() { std::filesystem::create_directories(temp.root() / "Velnor" / "Data"); }
  std::filesystem::path Host() const { return temp.root() / "Velnor" / "Data" / "Photos.sys"; }
  bool Write(std::u16string_view password, CardKey key = kKey) {
    return engine::WriteKeyFile(temp.device(), kKeyFile, password, key, false);
  }
  std::optional<CardKey> Read(std::u16string_view password) {
    CardKey key;
    if (!engine::ReadKeyFile(temp.device(), kKeyFile, password, key)) return std::nullopt;
    return key;
  }

  TempDevice temp;
};

TEST(KeyFilePath, EveryNblBecomesSys) {
  EXPECT_EQ(engine::KeyFilePathOf(u"\\Velnor\\Data\\Photos.nbl"), u"\\Velnor\\Data\\Photos.sys");
  EXPECT_EQ(engine::KeyFilePathOf(u"\\Backup.nbl\\Velnor\\Data\\A.nbl"), u"\\Backup.sys\\Velnor\\Data\\A.sys");
  EXPECT_EQ(engine::KeyFilePathOf(u"\\Velnor\\Data\\A.NBL"), u"\\Velnor\\Data\\A.NBL");
  EXPECT_EQ(engine::KeyFilePathOf(u"\\x.nbl.nbl"), u"\\x.sys.sys");
  EXPECT_EQ(engine::KeyFilePathOf(u""), u"");
}

TEST_F(KeyFileTest, LayoutHoldsDigestAndWrappedKeyAtTheTables) {
  ASSERT_TRUE(Write(u"secret"));
  const std::vector<unsigned char> bytes = HostBytes(Host());
  ASSERT_EQ(bytes.size(), engine::kKeyFileSize);

  const engine::Md5Digest digest = engine::PasswordDigest(u"secret");
  const auto wrapped = engine::WrapCardKey(u"secret", kKey);
  ASSERT_TRUE(wrapped);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(bytes[engine::kDigestPositions[i]], digest[i]) << "digest byte " << i;
    EXPECT_EQ(bytes[engine::kKeyPositions[i]], (*wrapped)[i] & 0xFF) << "key byte " << i;
  }
  struct stat info {};
  ASSERT_EQ(::stat(Host().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(KeyFileTest, OnlyTheRightPasswordReadsTheKey) {
  for (std::u16string_view password : {u"", u"p", u"0123456789abcdef", u"0123456789abcdefghij"}) {
    ASSERT_TRUE(Write(password));
    EXPECT_EQ(Read(password), kKey);
    CardKey untouched(u"untouched-buffer");
    EXPECT_FALSE(engine::ReadKeyFile(temp.device(), kKeyFile, std::u16string(password) + u"x", untouched));
    EXPECT_EQ(untouched, CardKey(u"untouched-buffer"));
  }
  CardKey key;
  EXPECT_FALSE(engine::ReadKeyFile(temp.device(), u"\\Velnor\\Data\\NoPassword.sys", u"", key));
}

TEST_F(KeyFileTest, GenerateFlagMakesAndKeepsANewKey) {
  CardKey key(u"caller's old key");
  ASSERT_TRUE(engine::WriteKeyFile(temp.device(), kKeyFile, u"pw", key, true));
  EXPECT_NE(key, CardKey(u"caller's old key"));
  for (char16_t c : key.view()) EXPECT_NE(engine::kCardKeyAlphabet.find(c), std::u16string_view::npos);
  EXPECT_EQ(Read(u"pw"), key);

  // The file cannot be created, but the new key is handed back all the same.
  CardKey lost(u"caller's old key");
  EXPECT_FALSE(engine::WriteKeyFile(temp.device(), u"\\Missing\\Folder\\A.sys", u"pw", lost, true));
  EXPECT_NE(lost, CardKey(u"caller's old key"));
}

TEST_F(KeyFileTest, RewritesDifferOnlyInFiller) {
  ASSERT_TRUE(Write(u"same"));
  const std::vector<unsigned char> first = HostBytes(Host());
  // The filler is seeded with the tick count; let it move on.
  const std::uint32_t tick = platform::GetTickCount();
  while (platform::GetTickCount() == tick) platform::Sleep(1);
  ASSERT_TRUE(Write(u"same"));
  const std::vector<unsigned char> second = HostBytes(Host());
  ASSERT_EQ(second.size(), first.size());

  std::vector<bool> secret(engine::kKeyFileSize, false);
  for (auto position : engine::kDigestPositions) secret[position] = true;
  for (auto position : engine::kKeyPositions) secret[position] = true;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (secret[i]) EXPECT_EQ(first[i], second[i]) << "offset " << i;
    else if (first[i] != second[i]) ++differing;
  }
  EXPECT_GT(differing, 0u);
  EXPECT_EQ(Read(u"same"), kKey);
}

TEST_F(KeyFileTest, HighCharactersReadBackSignExtended) {
  // 0xE9 swaps 1 and 14 and masks every unit but the first with 0xE9, which lifts them to
  // 0x80 or more; each comes back as 0xFF00 plus its byte.
  ASSERT_TRUE(Write(u"\u00E9"));
  CardKey expected = kKey;
  for (std::size_t i = 1; i < 16; ++i) expected[i] = static_cast<char16_t>(0xFF00 | kKey[i]);
  EXPECT_EQ(Read(u"\u00E9"), expected);
  EXPECT_EQ(Read(u"\u00E9"), expected);  // every mount gets the same key
}

TEST_F(KeyFileTest, ChangingThePasswordKeepsTheCardKey) {
  ASSERT_TRUE(Write(u"old"));
  ASSERT_TRUE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, u"old", u"new one"));
  EXPECT_EQ(Read(u"new one"), kKey);
  EXPECT_FALSE(Read(u"old"));
  ASSERT_TRUE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, u"new one", u""));
  EXPECT_EQ(Read(u""), kKey);
}

TEST_F(KeyFileTest, RefusedChangesLeaveTheFileByteIdentical) {
  ASSERT_TRUE(Write(u"old"));
  const std::vector<unsigned char> before = HostBytes(Host());
  struct Case {
    std::u16string_view oldPassword;
    std::u16string_view newPassword;
  };
  const Case cases[] = {
      {u"wrong", u"new"},
      {u"", u"new"},
      {u"old", u"\u0100"},
      {u"old\u0100", u"new"},
      // Would come back as another card key: its sectors would no longer decipher.
      {u"old", u"\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, c.oldPassword, c.newPassword));
    EXPECT_EQ(HostBytes(Host()), before);
  }
  EXPECT_FALSE(engine::ChangeKeyFilePassword(temp.device(), u"\\Velnor\\Data\\None.sys", u"old", u"new"));
  EXPECT_FALSE(std::filesystem::exists(temp.root() / "Velnor" / "Data" / "None.sys"));
}

TEST_F(KeyFileTest, HighPasswordsChangeWhileTheReadBackKeySurvives) {
  ASSERT_TRUE(Write(u"\u00E9"));
  const std::optional<CardKey> cardKey = Read(u"\u00E9");
  ASSERT_TRUE(cardKey);
  // 0xE8 swaps and lifts the same positions, so the read-back key survives the change.
  ASSERT_TRUE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, u"\u00E9", u"\u00E8"));
  EXPECT_EQ(Read(u"\u00E8"), cardKey);
  EXPECT_FALSE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, u"\u00E8", u"plain"));
  EXPECT_EQ(Read(u"\u00E8"), cardKey);
}

TEST_F(KeyFileTest, ShortKeyFilesAreRefused) {
  ASSERT_TRUE(Write(u"pw"));
  std::filesystem::resize_file(Host(), engine::kKeyFileSize - 1);
  CardKey key(u"untouched-buffer");
  EXPECT_FALSE(engine::ReadKeyFile(temp.device(), kKeyFile, u"pw", key));
  EXPECT_EQ(key, CardKey(u"untouched-buffer"));
}

TEST_F(KeyFileTest, PasswordsFromU0100AreRefusedWithNothingWritten) {
  CardKey key(u"untouched-buffer");
  EXPECT_FALSE(engine::WriteKeyFile(temp.device(), kKeyFile, u"x\u0100", key, true));
  EXPECT_EQ(key, CardKey(u"untouched-buffer"));
  EXPECT_FALSE(std::filesystem::exists(Host()));

  ASSERT_TRUE(Write(u"pw"));
  const std::vector<unsigned char> before = HostBytes(Host());
  EXPECT_FALSE(engine::WriteKeyFile(temp.device(), kKeyFile, u"\u4E2D", key, false));
  EXPECT_EQ(HostBytes(Host()), before);
  EXPECT_FALSE(engine::ReadKeyFile(temp.device(), kKeyFile, u"\u4E2D", key));
  EXPECT_EQ(key, CardKey(u"untouched-buffer"));
}

// Every stored key file depends on where the digest and the wrapped key lie and on how the key
// is wrapped, so a known password and card key must give these bytes at these offsets. They were
// checked against a separate derivation (MD5 of the password, the wrap done by hand).
TEST_F(KeyFileTest, AKnownPasswordAndCardKeyGiveTheseBytesAtTheseOffsets) {
  ASSERT_TRUE(Write(u"correct horse", CardKey(u"ABCDEFGHJKLMNPQR")));
  const std::vector<unsigned char> bytes = HostBytes(Host());
  ASSERT_EQ(bytes.size(), 1024u);
  struct Byte {
    std::size_t offset;
    unsigned char value;
  };
  // MD5("correct horse") = 3cb4e732 631f47e6 eb961f34 554b7cde, scattered.
  const Byte digest[] = {{573, 0x3C}, {46, 0xB4},  {810, 0xE7}, {114, 0x32}, {773, 0x63}, {539, 0x1F},
                         {342, 0x47}, {732, 0xE6}, {654, 0xEB}, {478, 0x96}, {498, 0x1F}, {422, 0x34},
                         {973, 0x55}, {782, 0x4B}, {866, 0x7C}, {484, 0xDE}};
  const Byte wrappedKey[] = {{813, 0x1F}, {153, 0x10}, {115, 0x1F}, {934, 0x0B}, {556, 0x1D}, {663, 0x18},
                             {904, 0x02}, {987, 0x57}, {235, 0x1D}, {336, 0x15}, {954, 0x03}, {898, 0x03},
                             {688, 0x16}, {974, 0x7E}, {428, 0x6C}, {519, 0x6F}};
  for (const Byte& b : digest) EXPECT_EQ(bytes[b.offset], b.value) << "digest at " << b.offset;
  for (const Byte& b : wrappedKey) EXPECT_EQ(bytes[b.offset], b.value) << "wrapped key at " << b.offset;

  // The digest part, once more against an MD5 that is not ours.
  const std::string password = "correct horse";
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, password.size(), reinterpret_cast<const std::uint8_t*>(password.data()));
  std::uint8_t expected[16];
  md5_digest(&context, sizeof expected, expected);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[digest[i].offset], expected[i]) << "digest byte " << i;
}

struct StoredKeyFile {
  const char* file;
  std::u16string_view password;
  std::array<char16_t, 16> cardKey;
};

class StoredKeyFiles : public KeyFileTest, public ::testing::WithParamInterface<StoredKeyFile> {};

// Key files written by this product and kept as they were: each must keep opening with its
// password and give its card key, or the cards they belong to are lost.
TEST_P(StoredKeyFiles, KeepOpeningWithTheirPasswordAndGiveTheirCardKey) {
  const StoredKeyFile& stored = GetParam();
  std::filesystem::copy_file(std::filesystem::path(VELNOR_ENGINE_FIXTURES) / stored.file, Host());
  const std::optional<CardKey> key = Read(stored.password);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, CardKey(std::u16string_view(stored.cardKey.data(), stored.cardKey.size())));
  EXPECT_FALSE(Read(std::u16string(stored.password) + u" "));
  EXPECT_FALSE(Read(u""));
}

INSTANTIATE_TEST_SUITE_P(
    KeyFile, StoredKeyFiles,
    ::testing::Values(StoredKeyFile{"AsciiPassword.sys",
                                    u"Fixture pass 1",
                                    {u'q', u'7', u'R', u'm', u'Z', u'2', u'x', u'K', u'p', u'9', u'B', u'v', u'T', u'4',
                                     u'n', u'W'}},
                      // Written with "HsN3cY8eLw5fJ2tQ"; two of its units come back sign-extended.
                      StoredKeyFile{"Latin1Password.sys",
                                    u"d\u00E9j\u00E0 vu",
                                    {u'H', 0xFF73, u'N', 0xFF33, u'c', u'Y', u'8', u'e', u'L', u'w', u'5', u'f', u'J',
                                     u'2', u't', u'Q'}}),
    [](const ::testing::TestParamInfo<StoredKeyFile>& testCase) {
      const std::string file = testCase.param.file;
      return file.substr(0, file.find('.'));
    });

TEST_F(KeyFileTest, WriteReplacesALongerFile) {
  std::ofstream(Host(), std::ios::binary) << std::string(5000, 'x');
  ASSERT_TRUE(Write(u"pw"));
  EXPECT_EQ(std::filesystem::file_size(Host()), engine::kKeyFileSize);
  EXPECT_EQ(Read(u"pw"), kKey);
}

TEST_F(KeyFileTest, AFailedRewriteLeavesTheOldKeyFileWhole) {
  ASSERT_TRUE(Write(u"old"));
  const std::vector<unsigned char> before = HostBytes(Host());
  // The new contents cannot be staged beside the old file, as on a full disk.
  std::filesystem::create_directory(Host().string() + ".new");
  EXPECT_FALSE(engine::ChangeKeyFilePassword(temp.device(), kKeyFile, u"old", u"new"));
  EXPECT_EQ(HostBytes(Host()), before);
  EXPECT_EQ(Read(u"old"), kKey);
}

}  // namespace
