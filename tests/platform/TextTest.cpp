/*
 * Tests conversion between UTF-8 and UTF-16, between UTF-16 and a single-byte ANSI code page, and
 * case folding and case-insensitive comparison.
 */
#include "platform/core/Text.h"

#include <gtest/gtest.h>

namespace {

using platform::AnsiToWide;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using platform::WideToAnsi;

TEST(Text, Utf8RoundTripsThroughUtf16) {
  const std::string samples[] = {"", "Photos", "K\xC3\xA4rtchen", "\xE2\x82\xAC 5", "\xF0\x9F\x94\x92 lock"};
  for (const std::string& s : samples) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s) << s;
  }
  // A four-byte UTF-8 sequence becomes two UTF-16 units.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x94\x92"), std::u16string(u"\xD83D\xDD12"));
}

TEST(Text, InvalidInputBecomesReplacementCharacters) {
  // A bad byte becomes one U+FFFD and decoding carries on, so the b after it survives.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD");          // overlong
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");          // truncated
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(Text, AnsiCodePageIsWindows1252) {
  struct Case {
    std::u16string wide;
    std::string ansi;
  };
  const Case cases[] = {
      {u"ABC", "ABC"},
      {u"\u00E9\u00FF", "\xE9\xFF"},
      {u"\u20AC", "\x80"},
      {u"\u0153\u2122", "\x9C\x99"},
      {u"\u0100\u4E2D", "??"},  // not in the code page
  };
  // A character the code page lacks becomes one '?' each.
  for (const Case& c : cases) {
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  }
  // Decoding goes the other way, and a byte with no character in the page also becomes '?'.
  EXPECT_EQ(AnsiToWide("\x80\xE9"), u"\u20AC\u00E9");
  EXPECT_EQ(AnsiToWide("\x81"), u"?");  // one of the five undefined bytes
}

TEST(Text, CaseInsensitiveComparison) {
  // Folding covers letters beyond ASCII, a difference in length alone makes names unequal, and
  // FoldCase returns a character without case unchanged.
  EXPECT_TRUE(platform::EqualsNoCase(u"Card List", u"CARD LIST"));
  EXPECT_TRUE(platform::EqualsNoCase(u"\u00E9t\u00E9", u"\u00C9T\u00C9"));
  EXPECT_TRUE(platform::EqualsNoCase(u"\u0101", u"\u0100"));
  EXPECT_TRUE(platform::EqualsNoCase(u"\u044F", u"\u042F"));
  EXPECT_FALSE(platform::EqualsNoCase(u"Photos", u"Photo"));
  EXPECT_FALSE(platform::EqualsNoCase(u"a", u"b"));
  EXPECT_EQ(platform::FoldCase(u'\u00F7'), u'\u00F7');  // division sign has no case
}

}  // namespace
