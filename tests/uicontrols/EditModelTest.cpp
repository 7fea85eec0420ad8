// The edit's typing rules, apart from any window.
#include <gtest/gtest.h>

#include "platform/ui/controls/EditModel.h"

namespace {

using platform::controls::EditModel;

// One typing scenario. It gives the starting text and either a selection or the caret at the end.
// It adds the rules, the limit and the typed text, then the expected text, whether Insert reports
// a change, and whether the limit cut typed characters.
struct TypingCase {
  const char* name;
  std::u16string start;
  long selectFrom;  // -1: caret at the end, no selection
  long selectTo;
  // In the cases below, the first flag is set for the digits-only cases and the second flag for
  // the upper-case case.
  EditModel::Rules rules;
  std::size_t limit;  // 0: the default
  std::u16string typed;
  std::u16string expected;
  bool changed;
  bool cut;
};

class EditTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(EditTyping, GivesTheExpectedText) {
  const TypingCase& c = GetParam();
  EditModel model;
  model.SetRules(c.rules);
  model.SetLimit(c.limit);
  model.SetText(c.start);
  // The caret is placed at the end without extending a selection, so typing appends.
  if (c.selectFrom < 0) {
    model.MoveCaret(c.start.size(), false);
  } else {
    model.Select(c.selectFrom, c.selectTo);
  }
  bool cut = false;
  // Insert returns whether the text changed. It also sets cut when the limit dropped some of the
  // typed characters.
  EXPECT_EQ(model.Insert(c.typed, &cut), c.changed);
  EXPECT_EQ(model.text(), c.expected);
  EXPECT_EQ(cut, c.cut);
  // What was typed replaced the selection; refused typing leaves it.
  EXPECT_EQ(model.hasSelection(), !c.changed && c.selectFrom >= 0);
}

// Worked limits: with limit 5, 'abc' takes only 'de' from 'defg' and reports a cut. Replacing all
// five selected characters of 'abcde' frees the whole limit, so five of the six typed characters
// fit. Selecting 1..4 of 'Photos' removes 'hot' in either direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTyping,
    ::testing::Values(
        TypingCase{"AppendsAtTheCaret", u"Pho", -1, 0, {}, 0, u"tos", u"Photos", true, false},
        TypingCase{"ReplacesTheSelection", u"Photos", 1, 4, {}, 0, u"a", u"Paos", true, false},
        TypingCase{"SelectionBackwardsToo", u"Photos", 4, 1, {}, 0, u"a", u"Paos", true, false},
        TypingCase{"DigitsOnlyDropsLetters", u"12", -1, 0, {true, false, false}, 0, u"3x4", u"1234", true, false},
        TypingCase{"DigitsOnlyRefusedKeepsSelection", u"12", 0, 2, {true, false, false}, 0, u"x", u"12", false, false},
        TypingCase{"LimitCutsTheRest", u"abc", -1, 0, {}, 5, u"defg", u"abcde", true, true},
        TypingCase{"FullFieldTakesNothing", u"abcde", -1, 0, {}, 5, u"f", u"abcde", false, true},
        TypingCase{"LimitCountsTheReplacedSelection", u"abcde", 0, 5, {}, 5, u"vwxyz!", u"vwxyz", true, true},
        TypingCase{"ControlCharactersAreNotText", u"ab", -1, 0, {}, 0, u"\r\t", u"ab", false, false},
        TypingCase{"UpperCaseRule", u"", -1, 0, {false, true, false}, 0, u"abC", u"ABC", true, false},
        TypingCase{"EmptyReplacementDeletesSelection", u"abcd", 1, 3, {}, 0, u"", u"ad", true, false}),
    [](const ::testing::TestParamInfo<TypingCase>& test) { return std::string(test.param.name); });

// SetText leaves the caret at 0, so Backspace has nothing to remove. From caret 2, Backspace
// removes 'b' and Delete removes 'c' at the caret. Select(0, -1) selects everything, so one Delete
// empties the text, and on empty text Delete reports no change.
TEST(EditModel, BackspaceAndDeleteTakeOneCharacterOrTheSelection) {
  EditModel model;
  model.SetText(u"abcd");
  EXPECT_FALSE(model.DeleteBackward());  // caret at the start after SetText
  model.MoveCaret(2, false);
  EXPECT_TRUE(model.DeleteBackward());
  EXPECT_EQ(model.text(), u"acd");
  EXPECT_TRUE(model.DeleteForward());
  EXPECT_EQ(model.text(), u"ad");
  model.Select(0, -1);
  EXPECT_TRUE(model.DeleteForward());
  EXPECT_EQ(model.text(), u"");
  EXPECT_FALSE(model.DeleteForward());
}

TEST(EditModel, APasswordShowsOneMaskPerCharacter) {
  EditModel model;
  model.SetText(u"secret");
  // Each character shows as one mask, and a mask of 0 shows the plain text.
  EXPECT_EQ(model.Shown(u'*'), u"******");
  EXPECT_EQ(model.Shown(0), u"secret");
}

// Select(-1, …) drops the selection but leaves the caret where the previous selection ended, which
// is 4.
TEST(EditModel, SelectMinusOneLeavesTheCaretAndDropsTheSelection) {
  EditModel model;
  model.SetText(u"abcdef");
  model.Select(1, 4);
  model.Select(-1, 0);
  EXPECT_FALSE(model.hasSelection());
  EXPECT_EQ(model.caret(), 4u);
}

}  // namespace
