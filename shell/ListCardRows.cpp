/*
 * Keeps the cards as the leading rows of the card list, followed by blank rows that carry
 * kBlankRowValue in the card column. The card column's row value also marks a card as mounted (1)
 * or not (0), and the row icons match it. Rows are addressed by size_t and turned into list
 * indices by ValidRow. CardCountChanged recounts the cards after rows come or go and keeps one of
 * them selected.
 */
#include "shell/ListCardRows.h"

#include <string>

#include "shell/CardListRules.h"

using namespace platform;

namespace {

constexpr int kCardColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kUsedColumn = 2;
constexpr int kMountedValue = 1;
constexpr int kMountedIcon = 1;
constexpr int kUnmountedIcon = 0;

}  // namespace

std::size_t ListCardRows::RowCount() const { return static_cast<std::size_t>(list_.RowCount()); }

int ListCardRows::ValidRow(std::size_t row) const {
  // With 5 rows, row 7 gives -1, which the callers that check it treat as no row.
  return row < RowCount() ? static_cast<int>(row) : -1;
}

void ListCardRows::AppendRow(const engine::CardRow& row) {
  int position = 0;
  while (position < list_.RowCount() && list_.GetRowValue(position, kCardColumn) != kBlankRowValue) ++position;
  const int inserted = list_.InsertRow(position, row.name);
  if (inserted < 0) return;
  list_.SetCellText(inserted, kSizeColumn, row.sizeText);
  list_.SetCellText(inserted, kUsedColumn, row.usedText);
  list_.SetRowValue(inserted, row.mounted ? kMountedValue : 0, false);
  const int icon = row.mounted ? kMountedIcon : kUnmountedIcon;
  list_.SetRowIcons(inserted, icon, icon, false);
  list_.SetPopupPasswordFlag(inserted, row.passwordRequired);
}

std::optional<std::size_t> ListCardRows::FindRow(std::u16string_view name) const {
  const std::u16string wanted(name);
  LVFINDINFOW find;
  find.flags = LVFI_STRING;
  find.psz = wanted.c_str();
  // The list's string search ignores case; card names do not, so among rows that differ only
  // in case the one spelt exactly wins.
  const int first = ListView_FindItem(list_, -1, find);
  // Searching on from each match finds the next one: with "card" at 2 and "Card" at 5, asking for
  // "Card" answers 5 and asking for "CARD" answers 2.
  for (int row = first; row >= 0; row = ListView_FindItem(list_, row, find)) {
    if (list_.CellText(row, kCardColumn) == name) return static_cast<std::size_t>(row);
  }
  if (first < 0) return std::nullopt;
  return static_cast<std::size_t>(first);
}

bool ListCardRows::RowShowsMounted(std::size_t row) const {
  return list_.GetRowValue(ValidRow(row), kCardColumn) == kMountedValue;
}

void ListCardRows::ShowRowMounted(std::size_t row, bool mounted) {
  const int valid = ValidRow(row);
  if (valid < 0) return;
  const int icon = mounted ? kMountedIcon : kUnmountedIcon;
  list_.SetRowValue(valid, mounted ? kMountedValue : 0, false);
  list_.SetRowIcons(valid, icon, icon, true);
}

void ListCardRows::SetRowUsedText(std::size_t row, std::u16string_view usedText) {
  list_.SetCellText(ValidRow(row), kUsedColumn, usedText);
}

void ListCardRows::SetRowSizeText(std::size_t row, std::u16string_view sizeText) {
  list_.SetCellText(ValidRow(row), kSizeColumn, sizeText);
}

void ListCardRows::SetRowName(std::size_t row, std::u16string_view name) {
  list_.SetCellText(ValidRow(row), kCardColumn, name);
}

void ListCardRows::RemoveRow(std::size_t row) {
  const int valid = ValidRow(row);
  if (valid < 0) return;
  // Read before the delete, as the row's state goes with it.
  const bool wasSelected = ListView_GetItemState(list_, valid, LVIS_SELECTED) != 0;
  list_.DeleteRow(valid);
  // The card that moved up into its place takes the selection.
  if (wasSelected && valid < list_.RowCount() && list_.GetRowValue(valid, kCardColumn) != kBlankRowValue) {
    SelectAndFocusRow(row);
  }
}

void ListCardRows::CardCountChanged() {
  int cards = 0;
  while (cards < list_.RowCount() && list_.GetRowValue(cards, kCardColumn) != kBlankRowValue) ++cards;
  list_.SetRealRowCount(cards);
  // The last card went: the one above it takes the selection.
  if (cards > 0 && ListView_GetNextItem(list_, -1, LVNI_SELECTED) < 0) SelectAndFocusRow(static_cast<std::size_t>(cards - 1));
}

void ListCardRows::SelectAndFocusRow(std::size_t row) {
  const int valid = ValidRow(row);
  if (valid >= 0) ListView_SetItemState(list_, valid, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

std::u16string ListCardRows::SelectedName() const { return list_.QuerySelectedCard().name; }
