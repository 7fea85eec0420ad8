/*
 * Defines the input panel's two pages as constant key tables and lays them out in a client area of
 * any size. Each page is five spans over static arrays, one per row. PlacePanelKeys cuts the width
 * into kPanelRowUnits columns and the height into kPanelRows rows to give each key its cell.
 * PanelKeyAt hit-tests by working out the same placement again, so for a given size a tap lands on
 * the key drawn under it. PanelKeyText gives the text a key shows and types, with letters made
 * capitals while shifted, and nothing here holds state between calls.
 */
#include "platform/ui/shell/InputPanelLayout.h"

#include <algorithm>
#include <array>

#include "platform/ui/window/Messages.h"

namespace platform::shell {

namespace {

// Two units make one ordinary key, so ten default keys fill a row of 20 units exactly.
constexpr PanelKey Key(std::u16string_view label, int units = 2) { return {label, PanelAction::Type, 0, PanelPage::Letters, units}; }
// Press and TurnTo keys are three units, a key and a half, so two of them plus seven letters fill
// a row: 3 + 14 + 3 = 20.
constexpr PanelKey Press(std::u16string_view label, UINT virtualKey) {
  return {label, PanelAction::Press, virtualKey, PanelPage::Letters, 3};
}
constexpr PanelKey TurnTo(std::u16string_view label, PanelPage page) { return {label, PanelAction::TurnTo, 0, page, 3}; }

// Del and Enter are defined once and copied into both pages, so both pages send the same virtual
// keys.
constexpr PanelKey kDel = Press(u"Del", VK_BACK);
constexpr PanelKey kEnter = Press(u"Enter", VK_RETURN);

constexpr std::array kDigits = {Key(u"1"), Key(u"2"), Key(u"3"), Key(u"4"), Key(u"5"),
                                Key(u"6"), Key(u"7"), Key(u"8"), Key(u"9"), Key(u"0")};

// Digits stay on top on both pages, and Shift, Del, the page key and Enter keep their places,
// so a finger moving between the pages finds them where they were.
constexpr std::array kLetters1 = {Key(u"q"), Key(u"w"), Key(u"e"), Key(u"r"), Key(u"t"),
                                  Key(u"y"), Key(u"u"), Key(u"i"), Key(u"o"), Key(u"p")};
// Every row must add up to kPanelRowUnits. For example, kLetters4 is 3 + 2 + 8 + 2 + 2 + 3 = 20
// and kSymbols4 is 3 + 2 + 2 + 6 + 2 + 2 + 3 = 20. A row that sums to less leaves a blank strip at
// its right end, and one that sums to more reaches past the panel's width.
constexpr std::array kLetters2 = {Key(u"a"), Key(u"s"), Key(u"d"), Key(u"f"), Key(u"g"),
                                  Key(u"h"), Key(u"j"), Key(u"k"), Key(u"l"), Key(u"-")};
// Shift is written out in full because no helper builds a Shift key; like Press and TurnTo keys it
// is three units wide.
constexpr std::array kLetters3 = {PanelKey{u"Shift", PanelAction::Shift, 0, PanelPage::Letters, 3},
                                  Key(u"z"), Key(u"x"), Key(u"c"), Key(u"v"), Key(u"b"), Key(u"n"), Key(u"m"), kDel};
constexpr std::array kLetters4 = {TurnTo(u"123", PanelPage::Symbols), Key(u"@"), Key(u" ", 8), Key(u","),
                                  Key(u"."), kEnter};

constexpr std::array kSymbols1 = {Key(u"!"), Key(u"@"), Key(u"#"), Key(u"$"), Key(u"%"),
                                  Key(u"^"), Key(u"&"), Key(u"*"), Key(u"("), Key(u")")};
constexpr std::array kSymbols2 = {Key(u"-"), Key(u"_"), Key(u"="), Key(u"+"), Key(u"["),
                                  Key(u"]"), Key(u"{"), Key(u"}"), Key(u"\\"), Key(u"|")};
constexpr std::array kSymbols3 = {Key(u"~", 3), Key(u";"), Key(u":"), Key(u"'"), Key(u"\""),
                                  Key(u"<"), Key(u">"), Key(u"?"), kDel};
constexpr std::array kSymbols4 = {TurnTo(u"abc", PanelPage::Letters), Key(u"`"), Key(u"/"), Key(u" ", 6), Key(u","),
                                  Key(u"."), kEnter};

// The spans point at arrays with static storage, so they never dangle. Both pages share the same
// digits row.
constexpr std::array<std::span<const PanelKey>, kPanelRows> kLettersPage = {kDigits, kLetters1, kLetters2, kLetters3,
                                                                           kLetters4};
constexpr std::array<std::span<const PanelKey>, kPanelRows> kSymbolsPage = {kDigits, kSymbols1, kSymbols2, kSymbols3,
                                                                           kSymbols4};

// A cell's edges: rows and half-key units share the client area out evenly.
int Edge(int index, int count, int length) { return index * length / count; }

}  // namespace

// A row outside 0..kPanelRows-1 gives an empty span, so a caller's loop over it simply does
// nothing.
std::span<const PanelKey> PanelRow(PanelPage page, int row) {
  if (row < 0 || row >= kPanelRows) return {};
  return (page == PanelPage::Letters ? kLettersPage : kSymbolsPage)[static_cast<std::size_t>(row)];
}

// The key pointers in the result point into the static tables, so they stay valid after the vector
// is gone.
std::vector<PlacedPanelKey> PlacePanelKeys(PanelPage page, int width, int height) {
  std::vector<PlacedPanelKey> placed;
  for (int row = 0; row < kPanelRows; ++row) {
    int unit = 0;
    for (const PanelKey& key : PanelRow(page, row)) {
      // A cell's right edge uses the same formula as the next cell's left edge, so cells tile with
      // no gap even when the width does not divide evenly. For example, at 240 x 80, "z" is in row
      // 3 at units 3..5, giving left 36, top 48, right 60 and bottom 64.
      placed.push_back({&key,
                        {Edge(unit, kPanelRowUnits, width), Edge(row, kPanelRows, height),
                         Edge(unit + key.units, kPanelRowUnits, width), Edge(row + 1, kPanelRows, height)}});
      unit += key.units;
    }
  }
  return placed;
}

// PtInRect leaves out the right and bottom edges, so a point on a shared edge falls in only one
// cell. The first matching cell in row order wins.
const PanelKey* PanelKeyAt(PanelPage page, POINT point, int width, int height) {
  for (const PlacedPanelKey& placed : PlacePanelKeys(page, width, height)) {
    if (PtInRect(placed.box, point)) return placed.key;
  }
  return nullptr;
}

// Only Type keys change case, and only a-z are raised, so digits, marks and captions such as "Del"
// or "abc" come back as they are.
std::u16string PanelKeyText(const PanelKey& key, bool shifted) {
  std::u16string text(key.label);
  if (shifted && key.action == PanelAction::Type) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; });
  }
  return text;
}

}  // namespace platform::shell
