// Sector data travels to and from the device host as base64 text.
#include <gtest/gtest.h>

#include <string>

#include "platform/devhost/Base64.h"

namespace {

// Each char becomes one byte, so a string built with an explicit length keeps its embedded NUL.
std::vector<std::byte> Bytes(const std::string& text) {
  std::vector<std::byte> bytes;
  for (const char c : text) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // The last pair is built with an explicit length of 3 so the NUL byte is part of the input.
  const std::vector<std::pair<std::string, std::string>> vectors{
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(platform::EncodeBase64(Bytes(plain)), encoded) << plain;
    const auto decoded = platform::DecodeBase64(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(*decoded, Bytes(plain)) << encoded;
  }
}

// Each text breaks padded base64 in one way: a length that is not a multiple of four, too much
// padding, padding in the middle or followed by data, a character outside the alphabet, or a
// space.
TEST(Base64, RefusesWhatIsNotPaddedBase64) {
  for (const char* text : {"Zg=", "Zg", "Z===", "Zg=a", "Z=g=", "Zm9v!A==", "Zg==Zg==", "Zm 9v"}) {
    EXPECT_FALSE(platform::DecodeBase64(text).has_value()) << text;
  }
}

}  // namespace
