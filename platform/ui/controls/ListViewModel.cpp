/*
 * Keeps a list view's columns and rows in two vectors and applies the message rules that need no
 * window. RowAt and ColumnAt are the bounds checks the other methods rely on. Each row holds its
 * cell texts by column number, and column 0's text drives sorted insertion and finding. Text
 * comparisons go through CompareTextsFolded, which folds letters one code unit at a time. SetState
 * reports the rows it changed together with their old states, so a caller can notify about each
 * one.
 */
#include "platform/ui/controls/ListViewModel.h"

#include <algorithm>

namespace platform::controls {

namespace {

// Folding adds 32 to upper-case ASCII letters and to a second range of code units, minus one
// exclusion, e.g. u'Q' becomes u'q'; every other unit is unchanged.
char16_t Folded(char16_t character) {
  if (character >= u'A' && character <= u'Z') return static_cast<char16_t>(character + 32);
  if (character >= 0xC0 && character <= 0xDE && character != 0xD7) return static_cast<char16_t>(character + 32);
  return character;
}

// A null text is read as empty.
std::u16string_view TextOf(const char16_t* text) { return text != nullptr ? std::u16string_view(text) : u""; }

}  // namespace

// Order is by folded code unit values, and a text that is a prefix of the other sorts first, e.g.
// "ab" before "ABC" gives -1, while "Ab" against "aB" gives 0.
int CompareTextsFolded(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t left = Folded(a[i]);
    const char16_t right = Folded(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// These checks answer null for negative or too-large indexes, which DeleteRow, CellText and
// SetCellText use to reject bad row numbers.
const ListViewModel::Row* ListViewModel::RowAt(int row) const {
  return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

ListViewModel::Row* ListViewModel::RowAt(int row) {
  return row >= 0 && row < rowCount() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

const ListViewModel::Column* ListViewModel::ColumnAt(int column) const {
  return column >= 0 && column < columnCount() ? &columns_[static_cast<std::size_t>(column)] : nullptr;
}

ListViewModel::Column* ListViewModel::ColumnAt(int column) {
  return column >= 0 && column < columnCount() ? &columns_[static_cast<std::size_t>(column)] : nullptr;
}

int ListViewModel::InsertRow(const LVITEMW& item, bool sortedAscending, bool sortedDescending) {
  // Only whole rows can be inserted: an item naming a sub-item gives -1.
  if (item.iSubItem != 0) return -1;
  Row row;
  // Every row starts with exactly one text, for column 0, which is empty unless LVIF_TEXT is
  // given.
  row.texts.emplace_back((item.mask & LVIF_TEXT) != 0 ? TextOf(item.pszText) : u"");
  // Only the state bits named in stateMask are taken.
  if ((item.mask & LVIF_STATE) != 0) row.state = item.state & item.stateMask;
  if ((item.mask & LVIF_IMAGE) != 0) row.image = item.iImage;
  if ((item.mask & LVIF_PARAM) != 0) row.param = item.lParam;
  // An out-of-range iItem is clamped, e.g. 99 with 3 rows appends at 3, and -4 inserts at 0.
  int position = std::clamp(item.iItem, 0, rowCount());
  if (sortedAscending || sortedDescending) {
    position = 0;
    // Sorted lists ignore iItem and insert after every row that does not sort past the new text,
    // so equal texts keep their insertion order; e.g. ascending rows "a", "c" place "b" at 1.
    while (position < rowCount()) {
      const int order = CompareTextsFolded(rows_[static_cast<std::size_t>(position)].texts[0], row.texts[0]);
      if (sortedAscending ? order > 0 : order < 0) break;
      ++position;
    }
  }
  rows_.insert(rows_.begin() + position, std::move(row));
  return position;
}

bool ListViewModel::DeleteRow(int row) {
  if (!RowAt(row)) return false;
  rows_.erase(rows_.begin() + row);
  return true;
}

int ListViewModel::InsertColumn(int column, const LVCOLUMNW& description) {
  Column made;
  if ((description.mask & LVCF_TEXT) != 0) made.text = TextOf(description.pszText);
  // A negative width becomes 0.
  if ((description.mask & LVCF_WIDTH) != 0) made.width = std::max(0, description.cx);
  if ((description.mask & LVCF_FMT) != 0) made.format = description.fmt;
  // As with rows, a position past the end appends the column.
  const int position = std::clamp(column, 0, columnCount());
  columns_.insert(columns_.begin() + position, std::move(made));
  // Cell texts stay with their column number, as on the device: a column inserted before
  // others does not move the texts of the rows.
  return position;
}

bool ListViewModel::DeleteColumn(int column) {
  if (!ColumnAt(column)) return false;
  columns_.erase(columns_.begin() + column);
  for (Row& row : rows_) {
    // Column 0 texts stay with their rows, and higher columns' texts shift down by one. Rows whose
    // texts stop before the column are left as they are.
    if (column < static_cast<int>(row.texts.size()) && column > 0) row.texts.erase(row.texts.begin() + column);
  }
  return true;
}

int ListViewModel::TotalWidth() const {
  int total = 0;
  for (const Column& column : columns_) total += column.width;
  return total;
}

const std::u16string* ListViewModel::CellText(int row, int column) const {
  // A static empty string answers cells past a row's stored texts, so any valid row with a
  // non-negative column gets a usable pointer, even for a column past the last.
  static const std::u16string empty;
  const Row* found = RowAt(row);
  if (!found || column < 0) return nullptr;
  return column < static_cast<int>(found->texts.size()) ? &found->texts[static_cast<std::size_t>(column)] : &empty;
}

bool ListViewModel::SetCellText(int row, int column, std::u16string_view text) {
  Row* found = RowAt(row);
  // Column 0 can always be set, even with no columns; any other column must exist.
  if (!found || column < 0 || (column > 0 && column >= columnCount())) return false;
  // Missing texts up to the column are filled with empty strings.
  if (static_cast<int>(found->texts.size()) <= column) found->texts.resize(static_cast<std::size_t>(column) + 1);
  found->texts[static_cast<std::size_t>(column)] = text;
  return true;
}

std::vector<ListViewModel::StateChange> ListViewModel::SetState(int row, UINT state, UINT mask) {
  std::vector<StateChange> changes;
  // A negative row applies the change to every row; a row past the end changes nothing.
  const int first = row < 0 ? 0 : row;
  const int last = row < 0 ? rowCount() - 1 : std::min(row, rowCount() - 1);
  for (int index = first; index <= last; ++index) {
    Row& target = rows_[static_cast<std::size_t>(index)];
    // Only the bits in mask are replaced; e.g. state 0x3 with mask 0x2 turns a row's 0x1 into 0x3.
    const UINT next = (target.state & ~mask) | (state & mask);
    // Rows whose state would not change are left out of the answer.
    if (next == target.state) continue;
    changes.push_back({index, target.state});
    target.state = next;
  }
  return changes;
}

int ListViewModel::NextRow(int start, UINT flags) const {
  // Only the focused and selected bits filter rows; with neither flag every row matches, so the
  // walk answers the adjacent row.
  const UINT wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED);
  const auto matches = [&](int row) { return (rows_[static_cast<std::size_t>(row)].state & wanted) == wanted; };
  if ((flags & LVNI_ABOVE) != 0) {
    // Upward, the walk starts just above start, so a negative start gives -1 and a start past the
    // end begins at the last row.
    for (int row = std::min(start, rowCount()) - 1; row >= 0; --row) {
      if (matches(row)) return row;
    }
    return -1;
  }
  // LVNI_BELOW and the plain walk both go down from the row after the start.
  for (int row = start < 0 ? 0 : start + 1; row < rowCount(); ++row) {
    if (matches(row)) return row;
  }
  return -1;
}

int ListViewModel::Find(int start, const LVFINDINFOW& find) const {
  const int total = rowCount();
  if (total == 0) return -1;
  // The search begins after start, or at row 0 for a negative start.
  const int first = start < 0 ? 0 : start + 1;
  // Without LVFI_WRAP, only rows after the start are searched: e.g. with 5 rows and start 3, only
  // row 4 is checked. With LVFI_WRAP, all 5 are visited in the order 4, 0, 1, 2, 3.
  const int span = (find.flags & LVFI_WRAP) != 0 ? total : std::max(0, total - first);
  const std::u16string_view wanted = TextOf(find.psz);
  for (int step = 0; step < span; ++step) {
    const int row = (first + step) % total;
    const Row& candidate = rows_[static_cast<std::size_t>(row)];
    // LVFI_PARAM takes precedence over the text flags and compares only the row's param.
    if ((find.flags & LVFI_PARAM) != 0) {
      if (candidate.param == find.lParam) return row;
      continue;
    }
    // With neither text flag set, no row can match.
    if ((find.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0) continue;
    const std::u16string_view text = candidate.texts[0];
    // A partial search matches a column 0 text that begins with the wanted text in any case;
    // otherwise the whole text must match in any case.
    const bool matches = (find.flags & LVFI_PARTIAL) != 0
                             ? text.size() >= wanted.size() && CompareTextsFolded(text.substr(0, wanted.size()), wanted) == 0
                             : CompareTextsFolded(text, wanted) == 0;
    if (matches) return row;
  }
  return -1;
}

int ListViewModel::SelectedCount() const {
  // Counts the rows with the selected bit, whatever their other bits.
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return (row.state & LVIS_SELECTED) != 0; }));
}

}  // namespace platform::controls
