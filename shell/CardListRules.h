// The card list's rules that need no window: what a cell shows when its text does not fit,
// how many blank rows keep the page full, and what the tap-and-hold menu offers for a row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kBlankRowValue = -1000;
inline constexpr unsigned kFirstCardCommand = 3000;  // WM_USER + n reaches the parent for command n

// The text as drawn in a cell `availableWidth` pixels wide: itself when it fits, else cut by
// the font's average character width (with overhang) and ended with three full stops and a
// space.
std::u16string ShortenedCellText(std::u16string_view text, int measuredWidth, int availableWidth, int averageCharWidth,
                                 int overhang);

// How a list of `rowCount` rows with `realRows` card rows fills a page of `rowsPerPage`: the
// rows to delete from the end, or the blank rows to append (at most one of them is not zero).
struct BlankRowChange {
  std::size_t rowsToDelete = 0;
  std::size_t rowsToAppend = 0;
};
BlankRowChange PlanBlankRows(std::size_t rowCount, std::size_t realRows, std::size_t rowsPerPage);

struct PopupItem {
  std::u16string_view text;
  unsigned command;
};
// The tap-and-hold menu of a row with this value (not 0: mounted) and password flag.
std::vector<PopupItem> CardPopupItems(int rowValue, bool offersPasswordChange);
