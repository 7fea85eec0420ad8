// Stands in for the main window's card list view in engine tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/CardRows.h"
#include "platform/core/Text.h"

namespace engine::testing_doubles {

// The list view as the main window's list control shows it: rows in order, found by name
// without regard to case as the view's string search does.
class RecordingRows : public CardRows {
 public:
  std::size_t RowCount() const override { return rows.size(); }
  void AppendRow(const CardRow& row) override { rows.push_back(row); }
  std::optional<std::size_t> FindRow(std::u16string_view name) const override {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (platform::EqualsNoCase(rows[i].name, name)) return i;
    }
    return std::nullopt;
  }
  bool RowShowsMounted(std::size_t row) const override { return rows.at(row).mounted; }
  void ShowRowMounted(std::size_t row, bool mounted) override { rows.at(row).mounted = mounted; }
  void SetRowUsedText(std::size_t row, std::u16string_view usedText) override {
    rows.at(row).usedText = usedText;
    ++usedTextChanges;
  }
  void SetRowSizeText(std::size_t row, std::u16string_view sizeText) override { rows.at(row).sizeText = sizeText; }
  void SetRowName(std::size_t row, std::u16string_view name) override { rows.at(row).name = name; }
  void RemoveRow(std::size_t row) override {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
    if (selected && *selected >= rows.size()) selected.reset();
  }
  void SelectAndFocusRow(std::size_t row) override { selected = row; }
  std::u16string SelectedName() const override { return selected ? rows.at(*selected).name : std::u16string(); }

  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (const CardRow& row : rows) names.push_back(row.name);
    return names;
  }

  std::vector<CardRow> rows;
  std::optional<std::size_t> selected;
  int usedTextChanges = 0;
};

}  // namespace engine::testing_doubles
