/*
 * Tests line layout with fixed advances: word wrapping, single-line mode, end ellipses, tab stops
 * and prefix underlines. Lay gives every code unit a 10-pixel advance, 40-pixel tabs and 5-pixel
 * dots, so widths can be checked as counts. Texts strips the lines down to their strings for
 * comparison. StripPrefixes is tested separately, and the underline index it yields is fed back
 * into layout.
 */
#include "platform/ui/gdi/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

// Every character advances 10 pixels, so widths read as character counts.
std::vector<TextLine> Lay(std::u16string_view text, std::uint32_t format, int maxWidth, int underlined = -1) {
  // The advances are per UTF-16 code unit, not per character.
  const std::vector<int> advances(text.size(), 10);
  LayoutRules rules;
  rules.format = format;
  rules.maxWidth = maxWidth;
  rules.tabWidth = 40;
  rules.dotAdvance = 5;
  return LayOutText(text, advances, underlined, rules);
}

std::vector<std::u16string> Texts(const std::vector<TextLine>& lines) {
  std::vector<std::u16string> texts;
  for (const TextLine& line : lines) texts.push_back(line.text);
  return texts;
}

using Texts_ = std::vector<std::u16string>;

TEST(GdiTextLayout, WordBreakWrapsAtSpacesAndDropsThem) {
  struct Case {
    std::u16string text;
    int maxWidth;
    Texts_ lines;
  };
  // "one two" is 70 wide, so it fits in 70 or 75 but not 69; "  indented" is exactly 100; maxWidth
  // 0 puts each word on its own line; CR LF, LF and CR each break once, and two LFs in a row leave
  // an empty line.
  const Case cases[] = {
      {u"one two three", 75, {u"one two", u"three"}},
      {u"one two three", 130, {u"one two three"}},
      {u"one two three", 70, {u"one two", u"three"}},  // exactly fits
      {u"one two three", 69, {u"one", u"two", u"three"}},
      {u"one   two", 40, {u"one", u"two"}},           // a run of spaces breaks as one
      {u"  indented text", 100, {u"  indented", u"text"}},
      {u"abcdefghij", 35, {u"abcdefghij"}},  // a word wider than the line stays whole
      {u"hi abcdefghij yo", 35, {u"hi", u"abcdefghij", u"yo"}},
      {u"abc de", 0, {u"abc", u"de"}},
      {u"a\r\nb\nc\rd", 100, {u"a", u"b", u"c", u"d"}},
      {u"a\n\nb", 100, {u"a", u"", u"b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(Lay(c.text, DT_WORDBREAK, c.maxWidth)), c.lines) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(GdiTextLayout, LineWidthsAndPositionsLeaveOutBreakSpaces) {
  const auto lines = Lay(u"ab cd ef", DT_WORDBREAK, 55);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, u"ab cd");
  // The break space after "cd" is dropped, so the first line is 5 x 10 = 50 wide.
  EXPECT_EQ(lines[0].width, 50);
  EXPECT_EQ(lines[0].x, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(lines[1].width, 20);
}

TEST(GdiTextLayout, SingleLineIgnoresBreaksAndWidth) {
  const auto lines = Lay(u"one two\nthree", DT_SINGLELINE | DT_WORDBREAK, 20);
  ASSERT_EQ(lines.size(), 1u);
  // The newline stays in the line as an ordinary unit: 13 units x 10 = 130, regardless of the 20
  // limit.
  EXPECT_EQ(lines[0].width, 130);
  // Empty text yields no lines at all, not one empty line.
  EXPECT_TRUE(Lay(u"", DT_SINGLELINE, 20).empty());
  EXPECT_TRUE(Lay(u"", 0, 20).empty());
}

TEST(GdiTextLayout, EndEllipsisCutsToFit) {
  const auto lines = Lay(u"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 60);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, u"abcd...");  // 40 + 3 dots of 5
  EXPECT_EQ(lines[0].width, 55);
  // Four letters take 0 to 40, and the dots sit at 40, 45 and 50; a fifth letter would need 50 +
  // 15 = 65 > 60.
  EXPECT_EQ(lines[0].x.back(), 50);
  // Text that fits exactly gets no ellipsis.
  EXPECT_EQ(Lay(u"abcde", DT_SINGLELINE | DT_END_ELLIPSIS, 50)[0].text, u"abcde");
  // Not even one letter fits alongside the dots, so only the dots remain, even though they exceed
  // the width.
  EXPECT_EQ(Lay(u"abcde", DT_SINGLELINE | DT_END_ELLIPSIS, 10)[0].text, u"...");
}

TEST(GdiTextLayout, EllipsisNeverSplitsASurrogatePair) {
  const std::u16string text = u"ab\U0001F600cd";  // a, b, pair, c, d
  // The low half of the pair has zero advance, so cutting between the halves would cost the same
  // width as keeping both.
  std::vector<int> advances{10, 10, 10, 0, 10, 10};
  LayoutRules rules;
  rules.format = DT_SINGLELINE | DT_END_ELLIPSIS;
  // "ab" plus the pair is 30, plus 3 dots is 33 <= 34; adding "c" would need 43.
  rules.maxWidth = 34;
  rules.dotAdvance = 1;
  const auto lines = LayOutText(text, advances, -1, rules);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, u"ab\U0001F600...");
}

TEST(GdiTextLayout, TabsExpandToStops) {
  const auto lines = Lay(u"a\tb", DT_EXPANDTABS, 200);
  ASSERT_EQ(lines.size(), 1u);
  // The tab starts at 10 and runs to the next 40-pixel stop, so "b" sits at 40 and the line ends
  // at 50.
  EXPECT_EQ(lines[0].x, (std::vector<int>{0, 10, 40}));
  EXPECT_EQ(lines[0].width, 50);
  // Without DT_EXPANDTABS the tab is an ordinary 10-pixel unit: 3 x 10 = 30.
  EXPECT_EQ(Lay(u"a\tb", 0, 200)[0].width, 30);
}

TEST(GdiTextLayout, PrefixMarks) {
  struct Case {
    std::u16string text;
    std::u16string shown;
    int underlined;
  };
  // The underline index counts positions in the stripped text; "&&" yields a literal '&' with no
  // underline, a trailing '&' is dropped, and with two marks the later one wins.
  const Case cases[] = {
      {u"&File", u"File", 0},
      {u"Save &As", u"Save As", 5},
      {u"Fish && Chips", u"Fish & Chips", -1},
      {u"end&", u"end", -1},
      {u"&a&b", u"ab", 1},
      {u"plain", u"plain", -1},
  };
  for (const Case& c : cases) {
    const PrefixedText result = StripPrefixes(c.text);
    EXPECT_EQ(result.text, c.shown);
    EXPECT_EQ(result.underlined, c.underlined);
  }
}

TEST(GdiTextLayout, UnderlinedCharacterFollowsItsLine) {
  const auto lines = Lay(u"one two", DT_WORDBREAK, 40, 5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].underlined, -1);
  // 'w' is index 5 in "one two"; after the break at index 4, the second line starts there, so 'w'
  // becomes index 1 of "two".
  EXPECT_EQ(lines[1].underlined, 1);
}

}  // namespace
