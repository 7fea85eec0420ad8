// The card engine's view of the card list: the rows of a CSkinListCtrl, one per card record. A
// mounted card shows value 1 and icons 1/1, any other card value 0 and icons 0/0.
#pragma once

#include "engine/CardRows.h"
#include "shell/SkinListCtrl.h"

class ListCardRows : public engine::CardRows {
 public:
  explicit ListCardRows(CSkinListCtrl& list) : list_(list) {}

  std::size_t RowCount() const override;
  // Below the last card, above any blank rows that fill the page.
  void AppendRow(const engine::CardRow& row) override;
  // The row spelt exactly like the name, else the first whose name differs only in case.
  std::optional<std::size_t> FindRow(std::u16string_view name) const override;
  bool RowShowsMounted(std::size_t row) const override;
  void ShowRowMounted(std::size_t row, bool mounted) override;
  void SetRowUsedText(std::size_t row, std::u16string_view usedText) override;
  void SetRowSizeText(std::size_t row, std::u16string_view sizeText) override;
  void SetRowName(std::size_t row, std::u16string_view name) override;
  void RemoveRow(std::size_t row) override;
  // Blank rows fill the page below the cards again; without a selection the last card takes it.
  void CardCountChanged() override;
  void SelectAndFocusRow(std::size_t row) override;
  std::u16string SelectedName() const override;

 private:
  // -1 for a row number the list does not have, so no call reaches every row by mistake.
  int ValidRow(std::size_t row) const;

  CSkinListCtrl& list_;
};
