/*
 * Window-free card list rules: shortening a cell's text, filling the page with blank rows, and the
 * row menu's items with their commands.
 */
#include "shell/CardListRules.h"

#include <algorithm>

std::u16string ShortenedCellText(std::u16string_view text, int measuredWidth, int availableWidth, int averageCharWidth,
                                 int overhang) {
  // Example: measured 200, available 150, average 6, overhang 1 gives a character width of 7 and a
  // cut of 7; a 30-unit text keeps 19 units before the four-unit "... " suffix.
  if (measuredWidth <= availableWidth) return std::u16string(text);
  const int characterWidth = std::max(1, averageCharWidth + overhang);
  const int cut = (measuredWidth - availableWidth) / characterWidth;
  const int keep = std::max(0, static_cast<int>(text.size()) - cut - 4);
  return std::u16string(text.substr(0, static_cast<std::size_t>(keep))) + u"... ";
}

BlankRowChange PlanBlankRows(std::size_t rowCount, std::size_t realRows, std::size_t rowsPerPage) {
  // Example with 10 rows per page and 3 real rows: 15 rows delete 4 to leave 11, 8 rows append 2,
  // and 10 or 11 rows stay as they are.
  const std::size_t keep = std::max(realRows, rowsPerPage + 1);
  if (rowCount > rowsPerPage + 1 && rowCount > realRows) return {.rowsToDelete = rowCount - keep};
  if (rowCount < rowsPerPage) return {.rowsToAppend = rowsPerPage - rowCount};
  return {};
}

std::vector<PopupItem> CardPopupItems(int rowValue, bool offersPasswordChange) {
  std::vector<PopupItem> items;
  if (rowValue != 0) {
    items = {{u"Dismount", 3001}, {u"Delete", 3004}, {u"Explore", 3008}};
  } else {
    items = {{u"Mount", 3000}, {u"Delete", 3004}};
  }
  if (offersPasswordChange) items.push_back({u"Change Password...", 3002});
  items.push_back({u"Properties..", 3005});
  return items;
}
