#include "shell/CellOrder.h"

#include <gtest/gtest.h>

#include "platform/core/Text.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
  std::u16string_view a;
  std::u16string_view b;
  int expected;  // sign
};

TEST(CompareCells, TheFirstRuleThatFitsBothTextsDecides) {
  const CompareCase cases[] = {
      // hexadecimal integers
      {u"9", u"10", -1},
      {u"ff", u"100", -1},
      {u"0x1F", u"1e", 1},
      {u"Cafe", u"Bad", 1},  // card names that happen to be hexadecimal compare as numbers
      {u"FFFFFFFFFF", u"FFFFFFFF", 0},  // past 32 bits reads as the largest number
      // decimal numbers, a trailing % allowed
      {u"2.5", u"10", -1},
      {u"12.5%", u"9%", 1},
      {u"-3", u"2", -1},
      {u"1e3", u"999.5", 1},
      {u"5%%", u"4", 1},  // two % signs: texts
      // dates and times
      {u"12/16/2026", u"1/2/2027", -1},
      {u"12/16/2026 10:30 PM", u"12/16/2026 11:00 AM", 1},
      {u"9:05", u"10:00", -1},
      // sizes with units are texts
      {u" 16.0 MB", u"  2.5 MB", 1},
      {u"Photos", u"photos", -1},
      {u"Photos", u"Photos", 0},
      // an empty text is never a number
      {u"", u"0", -1},
      {u"", u"", 0},
  };
  for (const CompareCase& entry : cases) {
    EXPECT_EQ(Sign(CompareCells(entry.a, entry.b)), entry.expected)
        << platform::Utf16ToUtf8(entry.a) << " vs " << platform::Utf16ToUtf8(entry.b);
    EXPECT_EQ(Sign(CompareCells(entry.b, entry.a)), -entry.expected);
  }
}

std::vector<std::u16string> Reordered(const std::vector<std::u16string>& texts, const std::vector<std::size_t>& order) {
  std::vector<std::u16string> result;
  for (std::size_t row : order) result.push_back(texts.at(row));
  return result;
}

TEST(SortedRowOrder, SortsEachRunBetweenSeparatorsApart) {
  const std::vector<std::u16string> texts = {u"Work", u"Alpha", u"blank", u"Zed", u"Beta", u"blank", u"blank"};
  const auto ascending = SortedRowOrder(texts, u"blank", true);
  EXPECT_EQ(Reordered(texts, ascending),
            (std::vector<std::u16string>{u"Alpha", u"Work", u"blank", u"Beta", u"Zed", u"blank", u"blank"}));
  const auto descending = SortedRowOrder(texts, u"blank", false);
  EXPECT_EQ(Reordered(texts, descending),
            (std::vector<std::u16string>{u"Work", u"Alpha", u"blank", u"Zed", u"Beta", u"blank", u"blank"}));
}

TEST(SortedRowOrder, WithoutSeparatorEveryRowIsSorted) {
  // Blank rows of a filled page carry empty texts and sort among the cards.
  const std::vector<std::u16string> texts = {u"Work", u"", u"Alpha", u"blank", u""};
  EXPECT_EQ(Reordered(texts, SortedRowOrder(texts, std::nullopt, true)),
            (std::vector<std::u16string>{u"", u"", u"Alpha", u"Work", u"blank"}));
  EXPECT_EQ(Reordered(texts, SortedRowOrder(texts, u"Blank", true)),  // the separator matches case and all
            (std::vector<std::u16string>{u"", u"", u"Alpha", u"Work", u"blank"}));
}

TEST(SortedRowOrder, LargeMixedRunIsAPermutationInOrder) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 500; ++i) {
    texts.push_back(platform::Utf8ToUtf16(std::to_string((i * 7919) % 263)));
    texts.push_back(i % 3 == 0 ? u"Card" : u"card");
  }
  const auto order = SortedRowOrder(texts, std::nullopt, true);
  std::vector<bool> seen(texts.size());
  for (std::size_t row : order) seen.at(row) = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(texts.size()));
  const auto sorted = Reordered(texts, order);
  // Digits sort before letters as texts and numbers order among themselves, so the whole run
  // has one consistent order.
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(CompareCells(sorted[i - 1], sorted[i]), 0) << i;
}

}  // namespace
