// The card list view as the card engine sees it: one row per card-table record, in the same
// order. The main window's list control answers these; tests stand in their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct CardRow {
  bool mounted = false;
  bool passwordRequired = false;
  std::u16string name;
  std::u16string sizeText;
  std::u16string usedText;
};

class CardRows {
 public:
  virtual ~CardRows() = default;

  virtual std::size_t RowCount() const = 0;
  virtual void AppendRow(const CardRow& row) = 0;
  // The first row whose name is this text, as the list view's string search finds it.
  virtual std::optional<std::size_t> FindRow(std::u16string_view name) const = 0;
  virtual bool RowShowsMounted(std::size_t row) const = 0;
  virtual void ShowRowMounted(std::size_t row, bool mounted) = 0;
  virtual void SetRowUsedText(std::size_t row, std::u16string_view usedText) = 0;
  virtual void SetRowSizeText(std::size_t row, std::u16string_view sizeText) = 0;
  virtual void SetRowName(std::size_t row, std::u16string_view name) = 0;
  // Removes the row; the rows after it move up.
  virtual void RemoveRow(std::size_t row) = 0;
  // After rows were appended or removed: the view settles its count of card rows, its blank
  // rows and its selection.
  virtual void CardCountChanged() {}
  virtual void SelectAndFocusRow(std::size_t row) = 0;
  // The name in the first selected row; empty when no row is selected.
  virtual std::u16string SelectedName() const = 0;
};

}  // namespace engine
