#include "shell/CardListRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortenedCellText, FittingTextsStayWholeAndLongOnesEndInAnEllipsis) {
  struct Case {
    std::u16string_view text;
    int measured, available, average, overhang;
    std::u16string_view drawn;
  };
  const Case cases[] = {
      {u"Photos", 40, 40, 6, 0, u"Photos"},
      {u"Photos", 39, 40, 6, 0, u"Photos"},
      // cut = (100 - 70) / 6 = 5; keep = 20 - 5 - 4 = 11
      {u"A very long card nam", 100, 70, 6, 0, u"A very long... "},
      // the overhang widens each character: cut = 30 / 10 = 3; keep = 20 - 3 - 4 = 13
      {u"A very long card nam", 100, 70, 6, 4, u"A very long c... "},
      // nothing left to keep
      {u"Abc", 100, 10, 6, 0, u"... "},
      {u"", 5, 0, 6, 0, u"... "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenedCellText(c.text, c.measured, c.available, c.average, c.overhang), c.drawn);
  }
}

TEST(PlanBlankRows, KeepsAFullPageAndTrimsOnlyBlankRows) {
  struct Case {
    std::size_t rows, real, perPage;
    std::size_t deleted, appended;
  };
  const Case cases[] = {
      {0, 0, 13, 0, 13},   // an empty list gets a page of blank rows
      {3, 3, 13, 0, 10},   // three cards and ten blank rows
      {13, 3, 13, 0, 0},   // already full
      {14, 3, 13, 0, 0},   // one more than a page is kept
      {20, 3, 13, 6, 0},   // trimmed to a page and one
      {20, 18, 13, 2, 0},  // never below the cards
      {20, 20, 13, 0, 0},  // more cards than a page: nothing blank to trim
      {5, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BlankRowChange change = PlanBlankRows(c.rows, c.real, c.perPage);
    EXPECT_EQ(change.rowsToDelete, c.deleted) << c.rows << " rows, " << c.real << " real, page " << c.perPage;
    EXPECT_EQ(change.rowsToAppend, c.appended) << c.rows << " rows, " << c.real << " real, page " << c.perPage;
  }
}

std::vector<std::u16string> Texts(const std::vector<PopupItem>& items) {
  std::vector<std::u16string> texts;
  for (const PopupItem& item : items) texts.emplace_back(item.text);
  return texts;
}

TEST(CardPopupItems, OfferWhatFitsTheCardsState) {
  EXPECT_EQ(Texts(CardPopupItems(0, false)), (std::vector<std::u16string>{u"Mount", u"Delete", u"Properties.."}));
  EXPECT_EQ(Texts(CardPopupItems(1, true)), (std::vector<std::u16string>{u"Dismount", u"Delete", u"Explore",
                                                                          u"Change Password...", u"Properties.."}));
  const std::vector<PopupItem> items = CardPopupItems(1, true);
  std::vector<unsigned> commands;
  for (const PopupItem& item : items) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<unsigned>{3001, 3004, 3008, 3002, 3005}));
  EXPECT_EQ(CardPopupItems(0, true).back().command, 3005u);
}

}  // namespace
