// The rows and columns of a report list view and the rules of its messages that need no
// window: insertion, texts, states, the next-item walk and finding by text or value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/ListView.h"

namespace platform::controls {

class ListViewModel {
 public:
  struct Column {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
  };
  struct Row {
    std::vector<std::u16string> texts;  // one per column at least for column 0
    UINT state = 0;
    int image = -1;
    LPARAM param = 0;
  };

  int rowCount() const { return static_cast<int>(rows_.size()); }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const Row* RowAt(int row) const;
  Row* RowAt(int row);
  const Column* ColumnAt(int column) const;
  Column* ColumnAt(int column);
  const std::vector<Column>& columns() const { return columns_; }

  // Answers the new row's index. `sortedAscending`/`sortedDescending` place it by its text
  // (without regard to case) instead of at item.iItem.
  int InsertRow(const LVITEMW& item, bool sortedAscending, bool sortedDescending);
  bool DeleteRow(int row);
  void DeleteAllRows() { rows_.clear(); }

  int InsertColumn(int column, const LVCOLUMNW& description);
  bool DeleteColumn(int column);
  // The sum of the column widths.
  int TotalWidth() const;

  // Empty text for a cell that has none; nothing for a bad row.
  const std::u16string* CellText(int row, int column) const;
  bool SetCellText(int row, int column, std::u16string_view text);

  // Sets the `mask` bits of one row's state to those of `state`; answers the rows whose state
  // changed (with their old state).
  struct StateChange {
    int row = 0;
    UINT oldState = 0;
  };
  std::vector<StateChange> SetState(int row, UINT state, UINT mask);

  // The row LVM_GETNEXTITEM answers for a start row and LVNI_* flags; -1 for none.
  int NextRow(int start, UINT flags) const;
  // The row LVM_FINDITEMW answers; -1 for none.
  int Find(int start, const LVFINDINFOW& find) const;
  int SelectedCount() const;

 private:
  std::vector<Column> columns_;
  std::vector<Row> rows_;
};

// Without regard to case, as the device compares list texts.
int CompareTextsFolded(std::u16string_view a, std::u16string_view b);

}  // namespace platform::controls
