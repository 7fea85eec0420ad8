/*
 * Checks the engine's MD5 in three ways. ComputeMd5 must match fixed input and digest pairs, and
 * it must match nettle's MD5 on random data of many lengths. An Md5 object fed the same data in
 * random pieces through Update must give nettle's digest from Finish. Hex puts a digest into the
 * lowercase hex form of the string cases, and NettleMd5 is the second implementation both paths
 * are held to.
 */
#include "engine/Md5.h"

#include <gtest/gtest.h>
#include <nettle/md5.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::ComputeMd5;
using engine::Md5;
using engine::Md5Digest;

// Only a view: the span points into the caller's characters and copies nothing, so the text must
// outlive it.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// High nibble first, lowercase, so byte 0x3C becomes "3c" and a 16-byte digest becomes 32
// characters, as in the cases below.
std::string Hex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// One update over all the data, so the reference never depends on how the engine splits its input.
Md5Digest NettleMd5(std::span<const std::uint8_t> data) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, data.size(), data.data());
  Md5Digest digest{};
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

TEST(Md5, MatchesTheReferenceTestSuite) {
  struct Case {
    std::string_view input;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(ComputeMd5(BytesOf(c.input))), c.digest) << '"' << c.input << '"';
  }
}

// Every length from 0 to 300 puts the message end, and so the padding, at each offset of a 64-byte
// block. The fixed seed gives the same bytes on every run, so a failure repeats.
TEST(Md5, AgreesWithNettleAroundEveryBlockBoundary) {
  std::mt19937 random(20240611);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
  for (std::size_t length : {511u, 512u, 513u, 1000u, 4096u, 65536u + 7u}) lengths.push_back(length);

  for (std::size_t length : lengths) {
    std::vector<std::uint8_t> data(length);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    EXPECT_EQ(ComputeMd5(data), NettleMd5(data)) << "length " << length;
  }
}

TEST(Md5, PiecewiseUpdatesGiveTheWholeDigest) {
  std::mt19937 random(7);
  // Lengths on either side of 56, 64 and 128, where the padding and length field spill into
  // another block.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 127u, 128u, 129u, 700u}) {
    std::vector<std::uint8_t> data(length);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    for (int trial = 0; trial < 20; ++trial) {
      Md5 md5;
      std::size_t done = 0;
      while (done < length) {
        // Pieces run from 0 to 69 bytes, so empty updates occur and pieces cross block ends; min
        // trims the last one, e.g. done 50 of 55 with 40 drawn gives 5.
        const std::size_t piece = std::min<std::size_t>(random() % 70, length - done);
        md5.Update(std::span(data).subspan(done, piece));
        done += piece;
      }
      EXPECT_EQ(md5.Finish(), NettleMd5(data)) << "length " << length;
    }
  }
}

}  // namespace
