// The password strength level: length first, then symbols and digits, then the classes present.
#include <gtest/gtest.h>

#include <string>

#include "shell/PasswordStrength.h"

namespace {

struct StrengthCase {
  std::u16string password;
  int level;
};

TEST(PasswordStrength, LevelsOfTheExamples) {
  const StrengthCase cases[] = {
      {u"", 0},
      {u"abc", 1},                   // three letters: "Weak"
      {u"abc1", 2},                  // three letters and a digit
      {u"a#1", 2},                   // all three classes, capped at 2 below 8 characters
      {u"Ab1", 2},                   // a capital, a small letter and a digit
      {u"abcdefg", 1},               // seven letters
      {u"abcdefgh", 2},              // eight letters: "Normal"
      {u"abcdefg1", 3},              // seven letters and a digit: "Strong"
      {u"abcdefgh1", 3},             // eight letters and a digit
      {u"abcdef#1", 4},              // six letters, a symbol and a digit: "Very strong"
      {u"abcdefgh#1", 4},            // letters, a number sign and a digit, ten in all
      {u"########", 3},              // eight symbols: letters do not count at this length anyway
      {u"12345678", 3},              // eight digits
      {u"abcdefghijklm", 2},         // thirteen letters
      {u"abcdefghijk#1", 4},         // thirteen with a symbol and a digit
      {u"abcdefghijklmn", 4},        // fourteen letters
      {u"              ", 4},        // fourteen spaces
      {u"   ", 0},                   // three spaces: no class at all
      {u"[]{}", 0},                  // brackets and braces are no symbols
      {u"\u00e9\u00e8\u00e0", 0},    // nor are letters outside ASCII
      {u"a b", 1},                   // a space adds nothing but length
      {u"abcdefg ", 2},              // eight characters, the space among them
      {u"1", 1},
      {u"#", 1},
  };
  for (const StrengthCase& test : cases) {
    SCOPED_TRACE(std::string(test.password.begin(), test.password.end()));
    EXPECT_EQ(PasswordStrengthLevel(test.password), test.level);
  }
}

TEST(PasswordStrength, EachOfTheTwentyEightSymbolsCountsAndNothingElseDoes) {
  const std::u16string symbols = u"`~!@#$%^&*()-_+=\\|,.<>?/;:'\"";
  ASSERT_EQ(symbols.size(), 28u);
  for (char16_t code = 0x20; code < 0x7F; ++code) {
    const bool letterOrDigit = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
    if (letterOrDigit) continue;
    SCOPED_TRACE(static_cast<int>(code));
    // Seven letters and one more character: 3 with a symbol, 2 without.
    const int expected = symbols.find(code) != std::u16string::npos ? 3 : 2;
    EXPECT_EQ(PasswordStrengthLevel(u"abcdefg" + std::u16string(1, code)), expected);
  }
}

}  // namespace
