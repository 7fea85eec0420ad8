// The card engine's own files under damage: the card header (decoded from byte strings of any
// length and read from card files cut short or grown) and the key file (read and verified from
// files of 0 to 2048 bytes, under the right password, another one, and passwords that are not
// usable). A refused key file leaves the caller's key as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/CardHeader.h"
#include "engine/DisplayTexts.h"
#include "engine/KeyFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/TempDevice.h"

namespace {

using engine::CardHeader;
using engine::CardKey;
using fuzz_test::Bytes;

void WriteHostFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Asserts inside this helper end only the helper; the caller goes on.
  ASSERT_TRUE(out.good()) << path;
}

Bytes ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return fuzz_test::ToBytes(text);
}

// Little-endian 32-bit word number `index`, or 0 when the bytes do not cover all four of its
// bytes. With 6 bytes, word 0 is read and word 1 is 0.
std::uint32_t WordAt(const Bytes& bytes, std::size_t index) {
  if (bytes.size() < index * 4 + 4) return 0;
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < 4; ++b) value |= std::to_integer<std::uint32_t>(bytes[index * 4 + b]) << (8 * b);
  return value;
}

TEST(CardHeaderFuzz, DecodesAnyLengthAndRoundTrips) {
  fuzz_test::Mutator mutator(0x48445220);
  for (int round = 0; round < 20000; ++round) {
    const Bytes bytes = mutator.RandomBytes(40);
    // Exactly as long as the bytes, so a read past them stops the test.
    const auto exact = std::make_unique<std::byte[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const CardHeader header = engine::DecodeCardHeader(std::span<const std::byte>(exact.get(), bytes.size()));
    // The header must read the same as WordAt, zero-filling any word the bytes do not fully cover.
    const CardHeader expected{WordAt(bytes, 0), WordAt(bytes, 1), WordAt(bytes, 2), WordAt(bytes, 3)};
    ASSERT_EQ(header, expected) << "round " << round << ", " << bytes.size() << " bytes";

    // Values near 32-bit boundaries must survive an encode and decode unchanged.
    const CardHeader any{static_cast<std::uint32_t>(mutator.Boundary(4)), static_cast<std::uint32_t>(mutator.Boundary(4)),
                         static_cast<std::uint32_t>(mutator.Boundary(4)), static_cast<std::uint32_t>(mutator.Boundary(4))};
    const auto encoded = engine::EncodeCardHeader(any);
    ASSERT_EQ(engine::DecodeCardHeader(encoded), any) << "round " << round;
    // With at least a whole header present, encoding what was decoded reproduces its leading
    // bytes.
    if (bytes.size() >= engine::kCardHeaderSize) {
      const auto again = engine::EncodeCardHeader(header);
      ASSERT_TRUE(std::equal(again.begin(), again.end(), bytes.begin())) << "round " << round;
    }
  }
}

TEST(CardHeaderFuzz, CardFilesOfAnySizeReadAsTheirFirstWords) {
  testing_support::TempDevice temp;
  // The start of a card as creation leaves it: header, filler, reserved bytes, data.
  Bytes card(2048, std::byte{0});
  // The second and fourth values are the used count and the card size that the texts below are
  // built from.
  const auto header = engine::EncodeCardHeader({8 * 1024 * 1024 + 1024, 123456, 1, 300000});
  std::copy(header.begin(), header.end(), card.begin());
  std::fill(card.begin() + engine::kCardHeaderSize, card.begin() + engine::kCardHeaderFillerEnd,
            std::byte{engine::kCardHeaderFiller});
  // A whole card start, its bare 16-byte header, and an empty file.
  const std::vector<Bytes> corpus = {card, Bytes(card.begin(), card.begin() + 16), Bytes{}};
  // Word starts 0, 4, 8 and 12 are the spots the mutator is pointed at.
  fuzz_test::Mutator mutator(0x43415244, {}, {0, 4, 8, 12});
  const std::filesystem::path host = temp.root() / "card.nbl";
  for (int round = 0; round < 1500; ++round) {
    const Bytes bytes = mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 2048);
    WriteHostFile(host, bytes);
    const std::optional<engine::CardHeaderReading> reading = engine::ReadCardHeader(temp.device(), u"\\card.nbl");
    // Any file that exists gives a reading, even an empty one, whose header words are then all 0.
    ASSERT_TRUE(reading) << "round " << round;
    const CardHeader expected{WordAt(bytes, 0), WordAt(bytes, 1), WordAt(bytes, 2), WordAt(bytes, 3)};
    EXPECT_EQ(reading->header, expected) << "round " << round << ", " << bytes.size() << " bytes";
    EXPECT_EQ(reading->sizeText, engine::HeaderSizeText(expected.size)) << "round " << round;
    EXPECT_EQ(reading->usedText, engine::HeaderUsedText(expected.used)) << "round " << round;
  }
  EXPECT_FALSE(engine::ReadCardHeader(temp.device(), u"\\missing.nbl"));
}

struct KeyFileSeed {
  std::u16string password;
  Bytes file;
  CardKey readBack;  // what the untouched file gives under its password
};

// Usable means every code unit is below 0x100, that is Latin-1.
bool IsUsable(std::u16string_view password) {
  return std::all_of(password.begin(), password.end(), [](char16_t c) { return c < 0x100; });
}

// True when the file is whole and holds this password's digest at the digest positions.
bool ShouldConfirm(const Bytes& file, std::u16string_view password) {
  // A file shorter than kKeyFileSize, or a password that is not usable, never confirms.
  if (!IsUsable(password) || file.size() < engine::kKeyFileSize) return false;
  const engine::Md5Digest digest = engine::PasswordDigest(password);
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (std::to_integer<std::uint8_t>(file[engine::kDigestPositions[i]]) != digest[i]) return false;
  }
  return true;
}

// Compares only the key positions, and only when both files are whole.
bool SameKeyBytes(const Bytes& a, const Bytes& b) {
  if (a.size() < engine::kKeyFileSize || b.size() < engine::kKeyFileSize) return false;
  return std::all_of(engine::kKeyPositions.begin(), engine::kKeyPositions.end(),
                     [&](std::uint16_t at) { return a[at] == b[at]; });
}

// Any UTF-16 text: ASCII, the upper half of Latin-1, characters no password may hold, lone
// surrogates; sometimes longer than the 255 characters the digest takes.
std::u16string AnyPassword(fuzz_test::Mutator& mutator) {
  std::u16string password;
  // A quarter of the passwords are 250 to 269 long, straddling the 255 the digest takes.
  const std::uint64_t length = mutator.Below(4) == 0 ? 250 + mutator.Below(20) : mutator.Below(20);
  for (std::uint64_t i = 0; i < length; ++i) {
    // Branches 3 to 5 all give printable ASCII, so half the characters are ASCII.
    switch (mutator.Below(6)) {
      case 0: password += static_cast<char16_t>(0x80 + mutator.Below(0x80)); break;
      case 1: password += static_cast<char16_t>(mutator.Below(0x10000)); break;
      case 2: password += static_cast<char16_t>(0xD800 + mutator.Below(0x800)); break;
      default: password += static_cast<char16_t>(0x20 + mutator.Below(0x5F)); break;
    }
  }
  return password;
}

TEST(KeyFileFuzz, DamagedKeyFilesConfirmOnlyTheirOwnPassword) {
  testing_support::TempDevice temp;
  const std::filesystem::path host = temp.root() / "card.sys";
  const CardKey key(u"ABCDEFGHJKLMNPQR");
  std::vector<KeyFileSeed> seeds;
  // Seeds cover a plain password, the empty one, upper-half Latin-1, and 300 characters, past what
  // the digest takes.
  for (std::u16string password : {std::u16string(u"secret"), std::u16string(),
                                  std::u16string(u"\u00E9t\u00E9 \u00FF\u0080\u00A0x"), std::u16string(300, u'k')}) {
    CardKey written = key;
    ASSERT_TRUE(engine::WriteKeyFile(temp.device(), u"\\card.sys", password, written, false));
    CardKey readBack;
    ASSERT_TRUE(engine::ReadKeyFile(temp.device(), u"\\card.sys", password, readBack));
    seeds.push_back({password, ReadHostFile(host), readBack});
  }
  std::vector<Bytes> corpus;
  for (const KeyFileSeed& seed : seeds) corpus.push_back(seed.file);
  std::vector<std::size_t> fields(engine::kDigestPositions.begin(), engine::kDigestPositions.end());
  fields.insert(fields.end(), engine::kKeyPositions.begin(), engine::kKeyPositions.end());
  // Mutations aim at digest bytes, key bytes and the last byte, so cuts and growth land on the
  // whole-file boundary.
  fields.push_back(engine::kKeyFileSize - 1);
  fuzz_test::Mutator mutator(0x4B455953, {}, fields);
  const CardKey sentinel(u"untouched-buffer");
  int confirmed = 0;
  constexpr int kRounds = 3000;
  for (int round = 0; round < kRounds; ++round) {
    const KeyFileSeed& seed = seeds[mutator.Below(seeds.size())];
    // Every 30th round is a file of random bytes with no seed behind it.
    const Bytes bytes = round % 30 == 0 ? mutator.RandomBytes(2048) : mutator.Mutate(seed.file, corpus, 2048);
    WriteHostFile(host, bytes);
    std::u16string password = seed.password;
    // In a quarter of the rounds the password is another seed's or any text at all, including
    // unusable ones.
    if (mutator.Below(4) == 0) password = mutator.Below(2) == 0 ? seeds[mutator.Below(seeds.size())].password
                                                                : AnyPassword(mutator);
    // Starting from a known key shows that a refused file left it untouched.
    CardKey read = sentinel;
    const bool accepted = engine::ReadKeyFile(temp.device(), u"\\card.sys", password, read);
    ASSERT_EQ(accepted, ShouldConfirm(bytes, password)) << "round " << round << ", " << bytes.size() << " bytes";
    if (!accepted) {
      EXPECT_EQ(read, sentinel) << "round " << round;
      continue;
    }
    ++confirmed;
    // Only under the seed's own password, with its key bytes undamaged, is the key known in
    // advance.
    if (password == seed.password && SameKeyBytes(bytes, seed.file)) {
      EXPECT_EQ(read, seed.readBack) << "round " << round;
    }
  }
  // Most damage misses the 16 digest bytes, so verification itself was exercised.
  EXPECT_GT(confirmed, kRounds / 10);
}

}  // namespace
