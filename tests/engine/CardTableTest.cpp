/*
 * Checks CardTable as an ordered list of CardRecords: appending returns each row's index, and name
 * lookups are exact, case-sensitive and take the first match. An update by name can also rename
 * its record, removal shifts later records up and clamps to the end, and setting past the end
 * fills the gap with default records.
 */
#include "engine/CardTable.h"

#include <gtest/gtest.h>

namespace {

using engine::CardRecord;
using engine::CardTable;

// Fills every field with a non-default value so an equality check shows whether all fields were
// copied.
CardRecord Record(std::u16string name, std::u16string file) {
  CardRecord record;
  record.name = std::move(name);
  record.file = std::move(file);
  record.mounted = true;
  record.size = 16u << 20;
  record.sizeText = u"16.0 MB";
  record.used = 3u << 20;
  record.timeout = 600000;
  record.usedText = u"3.0 MB";
  record.passwordRequired = 1;
  return record;
}

std::vector<std::u16string> Names(const CardTable& table) {
  std::vector<std::u16string> names;
  for (const CardRecord& record : table.records()) names.push_back(record.name);
  return names;
}

TEST(CardTable, AppendKeepsRowOrderAndCopiesAllFields) {
  CardTable table;
  const CardRecord photos = Record(u"Photos", u"\\Velnor\\Data\\Photos.nbl");
  EXPECT_EQ(table.AppendRecord(photos), 0u);
  EXPECT_EQ(table.AppendRecord(Record(u"Work", u"\\Velnor\\Data\\Work.nbl")), 1u);
  EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"Photos", u"Work"}));

  const auto found = table.FindRecordByName(u"Photos");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, photos);
  EXPECT_FALSE(table.FindRecordByName(u"photos"));  // exact, case included
}

TEST(CardTable, LookupsTakeTheFirstExactMatch) {
  CardTable table;
  table.AppendRecord(Record(u"A", u"\\first.nbl"));
  table.AppendRecord(Record(u"A", u"\\second.nbl"));
  EXPECT_EQ(table.FilePathByName(u"A"), u"\\first.nbl");
  // A missed lookup gives an empty path rather than failing.
  EXPECT_EQ(table.FilePathByName(u"B"), u"");
  EXPECT_EQ(table.FilePathByName(u"a"), u"");

  CardRecord replacement = Record(u"A", u"\\third.nbl");
  // Only the first A is replaced; the second keeps its file.
  EXPECT_TRUE(table.UpdateRecordByName(u"A", replacement));
  EXPECT_EQ(table[0].file, u"\\third.nbl");
  EXPECT_EQ(table[1].file, u"\\second.nbl");
  EXPECT_FALSE(table.UpdateRecordByName(u"B", replacement));
  EXPECT_EQ(table.size(), 2u);
}

TEST(CardTable, UpdateWithANewNameRenamesTheRecord) {
  CardTable table;
  table.AppendRecord(Record(u"Old", u"\\Old.nbl"));
  table.AppendRecord(Record(u"Other", u"\\Other.nbl"));
  EXPECT_TRUE(table.UpdateRecordByName(u"Old", Record(u"New", u"\\New.nbl")));
  EXPECT_FALSE(table.FindRecordByName(u"Old"));
  EXPECT_EQ(table.FilePathByName(u"New"), u"\\New.nbl");
  EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"New", u"Other"}));
}

TEST(CardTable, RemoveMovesLaterRecordsUp) {
  CardTable table;
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) table.AppendRecord(Record(name, u""));
  table.RemoveRecordAt(1);
  EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"A", u"C", u"D"}));
  // From A, C, D, removing two at index 0 leaves D.
  table.RemoveRecordAt(0, 2);
  EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"D"}));
  table.RemoveRecordAt(0, 5);  // more than there are
  EXPECT_TRUE(table.empty());
  table.RemoveRecordAt(3);  // past the end: nothing to remove
  EXPECT_TRUE(table.empty());
}

TEST(CardTable, SetPastTheEndGrowsTheTable) {
  CardTable table;
  table.AppendRecord(Record(u"A", u""));
  table.SetRecordAt(0, Record(u"Z", u""));
  // Index 3 on a one-record table adds default records at 1 and 2 before D.
  table.SetRecordAt(3, Record(u"D", u""));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(Names(table), (std::vector<std::u16string>{u"Z", u"", u"", u"D"}));
  EXPECT_EQ(table[1], CardRecord{});
}

}  // namespace
