/*
 * Checks that Format applies printf-style conversions to a UTF-16 template with UTF-16 string
 * arguments, and leaves a conversion as written when its argument is missing or of the wrong type.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

namespace {

using platform::Format;

TEST(Format, DisplayTextForms) {
  EXPECT_EQ(Format(u"%5.1f MB", 1.0), u"  1.0 MB");
  // Width 5 is only a minimum: 1024.0 needs six characters and is not cut.
  EXPECT_EQ(Format(u"%5.1f GB", 1024.0), u"1024.0 GB");
  EXPECT_EQ(Format(u"%5.1f KB", 12.34), u" 12.3 KB");
  EXPECT_EQ(Format(u"%d.0 %s", 256, u"MB"), u"256.0 MB");
  EXPECT_EQ(platform::TrimLeft(Format(u"%5.1f MB", 1.0)), u"1.0 MB");
}

TEST(Format, IntegersStringsAndFlags) {
  struct Case {
    std::u16string got;
    std::u16string expected;
  };
  const Case cases[] = {
      {Format(u"%d", -5), u"-5"},
      {Format(u"%u", 4294967295u), u"4294967295"},
      {Format(u"%08X", 0xBEEFu), u"0000BEEF"},
      {Format(u"%x", 255), u"ff"},
      {Format(u"[%-6s]", u"ab"), u"[ab    ]"},
      {Format(u"[%6s]", u"ab"), u"[    ab]"},
      {Format(u"%.2s", u"abcdef"), u"ab"},
      {Format(u"%c%c", u'O', u'K'), u"OK"},
      {Format(u"100%%"), u"100%"},
      {Format(u"%ld items", 3L), u"3 items"},
      {Format(u"%s", u"\u00E9\u20AC"), u"\u00E9\u20AC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(Format, MismatchedOrMissingArgumentsPrintTheConversion) {
  // The first %d consumes 1; the second has no argument left and is printed as written, as is a
  // lone % at the end.
  EXPECT_EQ(Format(u"%d and %d", 1), u"1 and %d");
  EXPECT_EQ(Format(u"%s", 5), u"%s");
  EXPECT_EQ(Format(u"%f", u"text"), u"%f");
  EXPECT_EQ(Format(u"tail %"), u"tail %");
}

}  // namespace
