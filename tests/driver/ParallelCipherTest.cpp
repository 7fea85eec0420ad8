/*
 * Checks that ParallelCipher, which splits its work into pieces of kPieceBytes and uses a helper,
 * gives byte for byte what the single-threaded CastCipher gives with the same key string. Lengths
 * are chosen around piece and block edges, and trailing bytes that fill no 8-byte block must be
 * left alone. Other tests run many transfers in a row, two ciphers on two threads at once, and
 * creation and destruction with and without use. The last test places a CastCipher in local
 * storage and checks that none of its masking subkeys remain there after its destructor runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "driver/Cast128.h"
#include "driver/ParallelCipher.h"

namespace {

using cryptdisk::CastCipher;
using cryptdisk::ParallelCipher;

constexpr char kKeyString[] = "K3y-0f-16-chars!";
constexpr std::size_t kPiece = ParallelCipher::kPieceBytes;

// A fixed seed makes each length's data the same on every run, so a failure can be reproduced.
std::vector<std::uint8_t> RandomBytes(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

class ParallelLengths : public ::testing::TestWithParam<std::size_t> {};

// Around one piece, several pieces with an odd remainder, a FUSE-sized read, and lengths with a
// trailing partial block, which must stay as it was.
INSTANTIATE_TEST_SUITE_P(ParallelCipher, ParallelLengths,
                         ::testing::Values(0, 8, kPiece - 8, kPiece, kPiece + 8, 3 * kPiece + 24, 128 * 1024,
                                           2 * kPiece + 5, 1024 * 1024 + 3));

TEST_P(ParallelLengths, MatchesTheSingleThreadedCipherBothWaysAndInPlace) {
  const std::size_t length = GetParam();
  const std::vector<std::uint8_t> plaintext = RandomBytes(length, static_cast<unsigned>(length));
  const CastCipher reference(kKeyString);
  std::vector<std::uint8_t> expected = plaintext;
  // The reference enciphers in place; the parallel cipher is then checked against it.
  reference.Encrypt(expected.data(), expected.data(), length);

  ParallelCipher cipher(kKeyString);
  // Filled with 0xEE so that bytes the cipher must not write stay recognisable.
  std::vector<std::uint8_t> ciphertext(length, 0xEE);
  cipher.Encrypt(plaintext.data(), ciphertext.data(), length);
  // Rounded down to whole 8-byte blocks: for 1024 * 1024 + 3 this is 1048576, leaving 3 bytes that
  // must still read 0xEE.
  const std::size_t whole = length - length % 8;
  EXPECT_TRUE(std::equal(ciphertext.begin(), ciphertext.begin() + static_cast<std::ptrdiff_t>(whole), expected.begin()));
  EXPECT_TRUE(std::all_of(ciphertext.begin() + static_cast<std::ptrdiff_t>(whole), ciphertext.end(),
                          [](std::uint8_t byte) { return byte == 0xEE; }));

  // Decrypting in place, source equal to destination, must return the original plaintext, trailing
  // partial bytes included.
  std::vector<std::uint8_t> inPlace = expected;
  cipher.Decrypt(inPlace.data(), inPlace.data(), length);
  EXPECT_EQ(inPlace, plaintext);
}

// Each transfer starts clean: nothing of the one before (its buffers, its progress) leaks in.
TEST(ParallelCipher, ManyTransfersInARowEachComeOutRight) {
  ParallelCipher cipher(kKeyString);
  const CastCipher reference(kKeyString);
  for (unsigned round = 0; round < 200; ++round) {
    // One to nine pieces plus 0 to 32 extra bytes in steps of 8; round 13, for example, gives 5
    // pieces and 24 bytes.
    const std::size_t length = kPiece * (1 + round % 9) + 8 * (round % 5);
    const std::vector<std::uint8_t> data = RandomBytes(length, round);
    std::vector<std::uint8_t> expected = data;
    reference.Decrypt(expected.data(), expected.data(), length);
    std::vector<std::uint8_t> out(length);
    cipher.Decrypt(data.data(), out.data(), length);
    ASSERT_EQ(out, expected) << "transfer " << round;
  }
}

// Cards are served in parallel, each with its own cipher and helper.
TEST(ParallelCipher, TwoCiphersOnTwoThreadsDoNotDisturbEachOther) {
  const std::vector<std::uint8_t> data = RandomBytes(8 * kPiece, 7);
  std::vector<std::uint8_t> expected = data;
  CastCipher(kKeyString).Encrypt(expected.data(), expected.data(), expected.size());
  // Each thread builds its own cipher and runs 50 encryptions of the shared input; the result flag
  // is cleared by any mismatch.
  const auto run = [&](bool* ok) {
    ParallelCipher cipher(kKeyString);
    *ok = true;
    for (int i = 0; i < 50; ++i) {
      std::vector<std::uint8_t> out(data.size());
      cipher.Encrypt(data.data(), out.data(), data.size());
      *ok = *ok && out == expected;
    }
  };
  bool firstOk = false;
  bool secondOk = false;
  std::thread first(run, &firstOk);
  std::thread second(run, &secondOk);
  first.join();
  second.join();
  EXPECT_TRUE(firstOk);
  EXPECT_TRUE(secondOk);
}

TEST(ParallelCipher, EndsPromptlyWhetherUsedOrNot) {
  // Even rounds encipher four pieces before the cipher ends, odd rounds end a cipher that was
  // never used.
  for (int i = 0; i < 100; ++i) {
    ParallelCipher cipher(kKeyString);
    if (i % 2 == 0) {
      std::vector<std::uint8_t> buffer(4 * kPiece);
      cipher.Encrypt(buffer.data(), buffer.data(), buffer.size());
    }
  }
  SUCCEED() << "a helper that never stopped would have hung the test";
}

// The masking subkeys are the schedule's most telling words: none of them may be left in the
// memory of a cipher that has gone.
TEST(CastCipherWipe, NoSubkeyOutlivesTheCipher) {
  const auto schedule = cryptdisk::CastSetKey(
      std::span(reinterpret_cast<const std::uint8_t*>(kKeyString), sizeof kKeyString - 1));
  // The cipher is built in this local array, which stays readable after the destructor, so its
  // former bytes can be searched.
  alignas(CastCipher) std::array<std::byte, sizeof(CastCipher)> storage{};
  const auto holds = [&storage](std::uint32_t word) {
    std::array<std::byte, 4> bytes;
    std::memcpy(bytes.data(), &word, bytes.size());
    return std::search(storage.begin(), storage.end(), bytes.begin(), bytes.end()) != storage.end();
  };

  auto* cipher = new (storage.data()) CastCipher(kKeyString);
  // Checks that the first masking subkey really sits in the object's bytes while it lives, so the
  // later checks cannot pass by accident.
  ASSERT_TRUE(holds(schedule.masking[0])) << "the test would not notice a missing wipe";
  // An explicit destructor call, since placement new has no matching delete; afterwards no masking
  // word may be found anywhere in the storage.
  cipher->~CastCipher();
  for (std::uint32_t word : schedule.masking) EXPECT_FALSE(holds(word));
}

}  // namespace
