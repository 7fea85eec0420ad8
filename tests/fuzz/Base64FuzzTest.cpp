// Base64 as the device host carries sector data: any bytes round trip; text that is not padded
// base64 (a length that is no multiple of 4, a character outside the alphabet, padding
// anywhere but at the end) is refused, and what is accepted decodes to the length its text
// says.
#include <gtest/gtest.h>

#include <memory>

#include "platform/devhost/Base64.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzz_test::Bytes;

// Padded base64 as its header describes it: whole groups of four, the alphabet only, and "="
// only as the last one or two characters.
bool IsPaddedBase64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const auto inAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    if (!inAlphabet(text[i])) return false;
  }
  return true;
}

TEST(Base64Fuzz, RoundTripsAnyBytes) {
  fuzz_test::Mutator mutator(0xB64);
  for (int round = 0; round < 4000; ++round) {
    const Bytes bytes = mutator.RandomBytes(round < 50 ? static_cast<std::size_t>(round) : 3000);
    const std::string text = platform::EncodeBase64(bytes);
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4) << "round " << round;
    ASSERT_TRUE(IsPaddedBase64(text)) << "round " << round;
    const std::optional<Bytes> decoded = platform::DecodeBase64(text);
    ASSERT_TRUE(decoded) << "round " << round;
    ASSERT_EQ(*decoded, bytes) << "round " << round;
  }
}

TEST(Base64Fuzz, GarbageIsRefusedAndWhatIsAcceptedIsBase64) {
  std::vector<Bytes> corpus;
  fuzz_test::Mutator mutator(0x6A72, {"=", "==", "===", "A", "/", "+", "-", "_", " ", "\n", std::string(1, '\0'), "\xff"});
  for (std::size_t size : {0, 1, 2, 3, 4, 5, 512, 1000}) {
    corpus.push_back(fuzz_test::ToBytes(platform::EncodeBase64(mutator.RandomBytes(size))));
  }
  int refused = 0;
  constexpr int kRounds = 20000;
  for (int round = 0; round < kRounds; ++round) {
    const Bytes mutated = round % 20 == 0 ? mutator.RandomBytes(64)
                                          : mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus, 2000);
    const std::string text = fuzz_test::ToText(mutated);
    // Exactly as long as the text, so a read past its end stops the test.
    const auto exact = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    const std::optional<Bytes> decoded = platform::DecodeBase64(std::string_view(exact.get(), text.size()));
    ASSERT_EQ(decoded.has_value(), IsPaddedBase64(text)) << "round " << round << ": \"" << text << '"';
    if (!decoded) {
      ++refused;
      continue;
    }
    const std::size_t padding = text.empty() ? 0 : (text.back() == '=') + (text[text.size() - 2] == '=');
    ASSERT_EQ(decoded->size(), text.size() / 4 * 3 - padding) << "round " << round;
    // Bits past the last whole byte may differ, the bytes may not.
    ASSERT_EQ(platform::DecodeBase64(platform::EncodeBase64(*decoded)), decoded) << "round " << round;
  }
  EXPECT_GT(refused, kRounds / 4);
  EXPECT_LT(refused, kRounds - kRounds / 20);
}

}  // namespace
