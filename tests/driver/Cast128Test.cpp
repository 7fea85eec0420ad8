/*
 * Checks the card cipher's CAST-128 functions. The key schedule and single-block encipher and
 * decipher are tested against reference vectors. Keys under 10 bytes run 12 rounds and longer keys
 * 16. Short keys, the empty one included, are padded with zero bytes. EncryptBlocks and
 * DecryptBlocks work in place block by block, so equal blocks give equal output and a trailing
 * partial block is left alone. nettle serves as a second reference wherever its round rule
 * matches, and a million-step chain of the two 16-byte keys checks long runs.
 */
#include <gtest/gtest.h>
#include <nettle/cast128.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "driver/Cast128.h"

namespace {

using cryptdisk::CastDecryptBlock;
using cryptdisk::CastEncryptBlock;
using cryptdisk::CastSetKey;
using cryptdisk::RoundCount;
using Block = std::array<std::uint8_t, 8>;

// Every vector shares this key and plaintext; the shorter keys are prefixes of it, taken with
// first(n).
constexpr std::array<std::uint8_t, 16> kRfcKey = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                                                  0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
constexpr Block kRfcPlaintext = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Hands raw key bytes to EncryptBlocks and DecryptBlocks as a string_view over the same storage;
// zero bytes inside the key are kept because the length is passed along.
std::string_view AsKeyString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One parameter row: how many leading bytes of kRfcKey to use, the rounds passed explicitly, and
// the expected ciphertext of kRfcPlaintext.
struct KeyVector {
  std::size_t keyLength;
  int rounds;
  Block ciphertext;
};

// Names each row in gtest output by key length and rounds instead of dumping raw bytes.
void PrintTo(const KeyVector& v, std::ostream* os) {
  *os << v.keyLength << "-byte key, " << v.rounds << " rounds";
}

class RfcVectors : public ::testing::TestWithParam<KeyVector> {};

// The published vectors, and the 10-byte key that stored cards encipher with 16 rounds.
INSTANTIATE_TEST_SUITE_P(Cast128, RfcVectors,
                         ::testing::Values(KeyVector{16, 16, {0x23, 0x8B, 0x4F, 0xE5, 0x84, 0x7E, 0x44, 0xB2}},
                                           KeyVector{10, 16, {0x75, 0x3D, 0xE2, 0x9F, 0x5D, 0x16, 0x7D, 0x03}},
                                           KeyVector{10, 12, {0xEB, 0x6A, 0x71, 0x1A, 0x2C, 0x02, 0x27, 0x1B}},
                                           KeyVector{5, 12, {0x7A, 0xC8, 0x16, 0xD1, 0x6E, 0x9B, 0x30, 0x2E}}));

TEST_P(RfcVectors, EncipherAndDecipherTheReferenceBlock) {
  const KeyVector& vector = GetParam();
  // The schedule depends only on the key and the rounds are chosen per call, which lets the
  // 10-byte key be checked at both 12 and 16 rounds.
  const auto schedule = CastSetKey(std::span(kRfcKey).first(vector.keyLength));
  Block ciphertext{};
  CastEncryptBlock(kRfcPlaintext.data(), ciphertext.data(), schedule, vector.rounds);
  EXPECT_EQ(ciphertext, vector.ciphertext);
  Block plaintext{};
  // Deciphering with the same schedule and round count must give back the plaintext exactly.
  CastDecryptBlock(ciphertext.data(), plaintext.data(), schedule, vector.rounds);
  EXPECT_EQ(plaintext, kRfcPlaintext);
}

TEST(Cast128, RoundCountSwitchesAtTenBytes) {
  for (std::size_t length = 0; length <= 16; ++length) {
    // For example, length 9 expects 12 and length 10 expects 16; length 0 is included.
    EXPECT_EQ(RoundCount(length), length >= 10 ? 16 : 12) << length;
  }
}

TEST(Cast128, BlocksFollowTheRoundRuleOfTheirKeyLength) {
  // The 10-byte card key runs 16 rounds: EncryptBlocks agrees with the 16-round vector.
  Block block = kRfcPlaintext;
  // EncryptBlocks chooses its rounds from the key length, so its output must equal the explicit
  // 16-round vector for the 10-byte key.
  cryptdisk::EncryptBlocks(block.data(), block.size(), AsKeyString(std::span(kRfcKey).first(10)));
  EXPECT_EQ(block, (Block{0x75, 0x3D, 0xE2, 0x9F, 0x5D, 0x16, 0x7D, 0x03}));

  // A 9-byte key runs 12 rounds.
  const auto nine = std::span(kRfcKey).first(9);
  Block twelve{};
  CastEncryptBlock(kRfcPlaintext.data(), twelve.data(), CastSetKey(nine), 12);
  block = kRfcPlaintext;
  // The same 9-byte key is compared against an explicit 12-round result, so a boundary moved by
  // one byte would fail here or in the check above.
  cryptdisk::EncryptBlocks(block.data(), block.size(), AsKeyString(nine));
  EXPECT_EQ(block, twelve);
}

TEST(Cast128, ShortKeysArePaddedWithZeroBytes) {
  const std::array<std::uint8_t, 3> shortKey = {0x41, 0x42, 0x43};
  // Brace initialisation zero-fills bytes 3 to 15, giving the padded form of the 3-byte key.
  std::array<std::uint8_t, 16> padded{0x41, 0x42, 0x43};
  const auto a = CastSetKey(shortKey);
  const auto b = CastSetKey(padded);
  // Equal masking and rotation subkeys show that the two keys give the same schedule.
  EXPECT_EQ(a.masking, b.masking);
  EXPECT_EQ(a.rotation, b.rotation);

  // The empty key is the all-zero key with 12 rounds, and still inverts.
  const auto zero = CastSetKey(std::array<std::uint8_t, 16>{});
  const auto empty = CastSetKey({});
  EXPECT_EQ(empty.masking, zero.masking);
  Block expected{};
  CastEncryptBlock(kRfcPlaintext.data(), expected.data(), zero, 12);
  Block block = kRfcPlaintext;
  cryptdisk::EncryptBlocks(block.data(), block.size(), "");
  EXPECT_EQ(block, expected);
  EXPECT_NE(block, kRfcPlaintext);
  cryptdisk::DecryptBlocks(block.data(), block.size(), "");
  EXPECT_EQ(block, kRfcPlaintext);
}

TEST(Cast128, RotationSubkeysStayBelow32) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::array<std::uint8_t, 16> key;
    for (auto& byte : key) byte = static_cast<std::uint8_t>(random());
    // Rotation subkeys are used as rotate amounts on 32-bit words; the fixed seed makes the 200
    // random keys the same on every run.
    for (std::uint32_t rotation : CastSetKey(key).rotation) EXPECT_LT(rotation, 32u);
  }
}

TEST(Cast128, BlocksRoundTripInPlaceForEveryKeyLength) {
  std::mt19937 random(11);
  // Lengths 0 to 16 cover both round counts and every amount of padding.
  for (std::size_t keyLength = 0; keyLength <= 16; ++keyLength) {
    std::string key(keyLength, '\0');
    for (char& c : key) c = static_cast<char>(random());
    // Block counts include 0, an empty buffer, and odd counts such as 3, 5 and 17.
    for (std::size_t blocks : {0u, 1u, 3u, 4u, 5u, 17u, 64u}) {
      std::vector<std::uint8_t> original(blocks * 8);
      for (auto& byte : original) byte = static_cast<std::uint8_t>(random());
      std::vector<std::uint8_t> buffer = original;
      cryptdisk::EncryptBlocks(buffer.data(), buffer.size(), key);
      // An empty buffer cannot differ from its original, so the change check applies only when
      // there is data.
      if (blocks > 0) {
        EXPECT_NE(buffer, original);
      }
      cryptdisk::DecryptBlocks(buffer.data(), buffer.size(), key);
      EXPECT_EQ(buffer, original) << keyLength << " " << blocks;
    }
  }
}

TEST(Cast128, EqualBlocksGiveEqualCiphertext) {
  std::vector<std::uint8_t> zeros(512, 0);
  // 512 zero bytes are 64 identical blocks.
  cryptdisk::EncryptBlocks(zeros.data(), zeros.size(), "K3y-0f-16-chars!");
  const Block first = {zeros[0], zeros[1], zeros[2], zeros[3], zeros[4], zeros[5], zeros[6], zeros[7]};
  EXPECT_NE(first, Block{});
  // Every 8-byte step is compared with block 0, so any chaining between blocks or dependence on
  // position would fail here.
  for (std::size_t offset = 0; offset < zeros.size(); offset += 8) {
    EXPECT_TRUE(std::equal(first.begin(), first.end(), zeros.begin() + static_cast<std::ptrdiff_t>(offset)))
        << offset;
  }
}

TEST(Cast128, OnlyWholeBlocksAreTouched) {
  // 13 bytes are one whole block at bytes 0 to 7 and a 5-byte tail at bytes 8 to 12 that must keep
  // 0x5A.
  std::vector<std::uint8_t> buffer(13, 0x5A);
  cryptdisk::EncryptBlocks(buffer.data(), buffer.size(), "key");
  EXPECT_NE(buffer[0], 0x5A);
  for (std::size_t i = 8; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x5A) << i;
}

// nettle applies 12 rounds up to 10 bytes and refuses keys below 5 bytes, so it agrees with
// the card cipher for 5..9 and 11..16 bytes. Both pad short keys with zero bytes.
TEST(Cast128, AgreesWithNettleWhereTheRoundRulesAgree) {
  std::mt19937 random(2144);
  // Length 10 is skipped, since nettle runs 12 rounds there and the card cipher 16; lengths below
  // 5 are skipped because nettle refuses them.
  for (std::size_t keyLength : {5u, 6u, 7u, 8u, 9u, 11u, 12u, 13u, 14u, 15u, 16u}) {
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<std::uint8_t> key(keyLength);
      for (auto& byte : key) byte = static_cast<std::uint8_t>(random());
      // Plaintexts of 1 to 9 blocks, that is 8 to 72 bytes, so the multi-block path of both sides
      // is compared.
      std::vector<std::uint8_t> plaintext(8 * (1 + random() % 9));
      for (auto& byte : plaintext) byte = static_cast<std::uint8_t>(random());

      cast128_ctx nettle;
      // The key length is passed, so nettle pads shorter keys itself.
      cast5_set_key(&nettle, key.size(), key.data());
      std::vector<std::uint8_t> expected(plaintext.size());
      cast128_encrypt(&nettle, expected.size(), expected.data(), plaintext.data());

      std::vector<std::uint8_t> ours = plaintext;
      cryptdisk::EncryptBlocks(ours.data(), ours.size(), AsKeyString(key));
      // ASSERT stops the trial loops at the first mismatch instead of reporting every later one.
      ASSERT_EQ(ours, expected) << "key length " << keyLength;
      cryptdisk::DecryptBlocks(ours.data(), ours.size(), AsKeyString(key));
      ASSERT_EQ(ours, plaintext);
    }
  }
}

// The published maintenance test: a million rounds of the two 128-bit keys enciphering each other.
TEST(Cast128, FullMaintenanceTest) {
  std::array<std::uint8_t, 16> a = kRfcKey;
  std::array<std::uint8_t, 16> b = kRfcKey;
  // Each step enciphers one key with the other's current bytes, so the arrays feed each other; 16
  // bytes mean two blocks per call and the 16-round rule.
  for (int i = 0; i < 1'000'000; ++i) {
    cryptdisk::EncryptBlocks(a.data(), a.size(), AsKeyString(b));
    cryptdisk::EncryptBlocks(b.data(), b.size(), AsKeyString(a));
  }
  EXPECT_EQ(a, (std::array<std::uint8_t, 16>{0xEE, 0xA9, 0xD0, 0xA2, 0x49, 0xFD, 0x3B, 0xA6, 0xB3, 0x43, 0x6F,
                                             0xB8, 0x9D, 0x6D, 0xCA, 0x92}));
  EXPECT_EQ(b, (std::array<std::uint8_t, 16>{0xB2, 0xC9, 0x5E, 0xB0, 0x0C, 0x31, 0xAD, 0x71, 0x80, 0xAC, 0x05,
                                             0xB8, 0xE8, 0x3D, 0x69, 0x6E}));
}

}  // namespace
