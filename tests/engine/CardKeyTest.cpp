/*
 * Checks how a 16-character card key is generated, wrapped under a password and unwrapped again,
 * together with the password rules and the MD5 digest of a password. The Expected helper builds
 * each expected wrap from a swap list and an XOR mask. Each wrap test therefore states which key
 * positions its password swaps and what mask ends up on the units. The round-trip test then covers
 * many random ASCII passwords with freshly generated keys.
 */
#include "engine/CardKey.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using engine::CardKey;
using engine::WrappedCardKey;

// A fixed key whose characters all come from the key alphabet and that differs from the
// no-password key, so wrap results are predictable.
const CardKey kKey(u"ABCDEFGHJKLMNPQR");

// Builds the wrapped form a test expects: the key's 16 units, then the listed swaps applied in the
// given order, then every unit XORed with mask. Swaps run one after another, so their order
// matters whenever two pairs share a position.
WrappedCardKey Expected(const CardKey& key, std::initializer_list<std::pair<std::size_t, std::size_t>> swaps,
                        char16_t mask) {
  WrappedCardKey w{};
  for (std::size_t i = 0; i < 16; ++i) w[i] = key[i];
  for (auto [a, b] : swaps) std::swap(w[a], w[b]);
  for (char16_t& unit : w) unit ^= mask;
  return w;
}

// Values run from 0 to 0x7F only, so every generated password passes IsUsablePassword.
std::u16string RandomAscii(std::mt19937& random, std::size_t length) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(random() % 0x80));
  return text;
}

TEST(CardKey, NoPasswordKeyIsFixed) {
  EXPECT_EQ(engine::kNoPasswordKey, u"MORVATE902817364");
  EXPECT_TRUE(CardKey(u"MORVATE902817364").IsNoPasswordKey());
  EXPECT_FALSE(kKey.IsNoPasswordKey());
}

TEST(CardKey, WrapOfOneCharacterSwapsAndMasks) {
  // 'a' is 0x61: positions 6 and 9 swap; step 3 and the XOR of all cancel at position 0.
  WrappedCardKey expected = Expected(kKey, {{6, 9}}, 0x61);
  // Position 0 comes out unmasked, so the mask the helper put there is taken off again.
  expected[0] = kKey[0];
  EXPECT_EQ(engine::WrapCardKey(u"a", kKey), expected);
}

TEST(CardKey, SixteenCharactersMixEveryPositionOnce) {
  // Sixteen 'A': the swaps cancel in pairs and so does the XOR of all; step 3 masks every unit.
  EXPECT_EQ(engine::WrapCardKey(u"AAAAAAAAAAAAAAAA", kKey), Expected(kKey, {}, 0x41));
}

TEST(CardKey, CharactersPastSixteenStillSwapAndMask) {
  // The last four (q A A A) take no part in step 3 but swap 7/8 and 4/11 and make the XOR of
  // all 0x71 ^ 0x41 = 0x30, on top of step 3's 0x41.
  EXPECT_EQ(engine::WrapCardKey(u"AAAAAAAAAAAAAAAAqAAA", kKey), Expected(kKey, {{7, 8}, {4, 11}}, 0x41 ^ 0x30));
}

TEST(CardKey, UnwrapInvertsWrap) {
  std::mt19937 random(99);
  // Lengths just below, at and past 16, plus 0 and 127, cover passwords shorter than, equal to and
  // longer than the key.
  for (std::size_t length : {0u, 1u, 2u, 15u, 16u, 17u, 20u, 127u}) {
    for (int trial = 0; trial < 50; ++trial) {
      const std::u16string password = RandomAscii(random, length);
      const CardKey key = engine::GenerateCardKey();
      const auto wrapped = engine::WrapCardKey(password, key);
      ASSERT_TRUE(wrapped);
      // With an ASCII password and an alphabet key, every wrapped unit stays below 0x80.
      for (char16_t unit : *wrapped) EXPECT_LT(unit, 0x80);
      EXPECT_EQ(engine::UnwrapCardKey(password, *wrapped), key) << "length " << length;
    }
  }
  // An empty password swaps and masks nothing, so the key comes back as it was.
  const auto unchanged = engine::WrapCardKey(u"", kKey);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(CardKey(std::u16string_view(unchanged->data(), 16)), kKey);
}

TEST(CardKey, PasswordsWithCharactersFromU0100AreRefused) {
  const WrappedCardKey wrapped{};
  // Each password holds a unit of U+0100 or above. Wrapping and unwrapping both refuse such
  // passwords instead of cutting their units down to a byte.
  for (std::u16string_view password : {u"\u0100", u"abc\u0141", u"\uFFFF", u"\u00FF\u0100"}) {
    EXPECT_FALSE(engine::IsUsablePassword(password));
    EXPECT_FALSE(engine::WrapCardKey(password, kKey));
    EXPECT_FALSE(engine::UnwrapCardKey(password, wrapped));
  }
  // U+00FF and U+0080 still fit in one byte, so a password with them is accepted.
  EXPECT_TRUE(engine::IsUsablePassword(u"\u00FF\u0080 plain"));
}

TEST(CardKey, DigestUsesTheLowBytesOfAtMost255Characters) {
  const auto hex = [](const engine::Md5Digest& d) {
    std::string text;
    for (std::uint8_t b : d) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 0xF];
    return text;
  };
  // These are the standard MD5 digests of the empty string and of "abc".
  EXPECT_EQ(hex(engine::PasswordDigest(u"")), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(hex(engine::PasswordDigest(u"abc")), "9098b617171e5464c43a69093fed6963");
  // Only the low byte of each unit is hashed. U+0161 to U+0163 have low bytes 0x61 to 0x63, the
  // same bytes as "abc".
  EXPECT_EQ(engine::PasswordDigest(u"\u0161\u0162\u0163"), engine::PasswordDigest(u"abc"));

  std::mt19937 random(5);
  const std::u16string long256 = RandomAscii(random, 256);
  // At most 255 characters are hashed. 256 or 260 characters give the digest of their first 255,
  // while 254 and 255 characters still differ.
  EXPECT_EQ(engine::PasswordDigest(long256), engine::PasswordDigest(long256.substr(0, 255)));
  EXPECT_EQ(engine::PasswordDigest(long256 + u"more"), engine::PasswordDigest(long256.substr(0, 255)));
  EXPECT_NE(engine::PasswordDigest(long256.substr(0, 255)), engine::PasswordDigest(long256.substr(0, 254)));
}

TEST(CardKey, GeneratedKeysDrawOnTheWholeAlphabet) {
  std::set<char16_t> seen;
  std::set<std::u16string> keys;
  for (int i = 0; i < 1000; ++i) {
    const CardKey key = engine::GenerateCardKey();
    for (char16_t c : key.view()) {
      ASSERT_NE(engine::kCardKeyAlphabet.find(c), std::u16string_view::npos);
      seen.insert(c);
    }
    EXPECT_FALSE(key.IsNoPasswordKey());
    keys.emplace(key.view());
  }
  // Over 1000 keys of 16 characters, all 60 alphabet characters turn up and no key repeats.
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_EQ(keys.size(), 1000u);
}

TEST(CardKey, AlphabetIsSixtyAsciiLettersAndDigits) {
  ASSERT_EQ(engine::kCardKeyAlphabet.size(), 60u);
  for (char16_t c : engine::kCardKeyAlphabet) {
    EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) << int(c);
  }
}

}  // namespace
