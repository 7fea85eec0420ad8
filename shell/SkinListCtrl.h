// CSkinListCtrl: the main window's list of cards. An owner-drawn report list with the columns
// "Card", "Size" and "Used", a mounted/unmounted icon per row, alternating row colours, blank
// rows that keep the page full, a tap-and-hold menu whose commands go to the parent as
// WM_USER + n, and sorting by a tap on a column header (the selection stays with its card). It
// never acts on cards itself.
//
// Each row carries a record (icons, value, password flag) in its item data; the control owns
// the records and frees each with its row.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/ImageList.h"
#include "platform/ui/framework/ListCtrlBase.h"
#include "platform/ui/gdi/Font.h"
#include "skin/IconSet.h"

class CSkinListCtrl : public platform::CListCtrlBase {
 public:
  CSkinListCtrl() = default;
  ~CSkinListCtrl() override;

  // With `columnHeader` the three columns are made and the icon set is loaded.
  bool Create(const platform::RECT& place, platform::CWindowBase* parent, int controlId, platform::DWORD style,
              bool columnHeader);

  // Answers the new row's number, or -1.
  int InsertRow(int row, std::u16string_view text);
  void SetCellText(int row, int column, std::u16string_view text);
  void DeleteRow(int row);
  void DeleteAllRows();

  // An invalid row number sets every row.
  void SetRowValue(int row, int value, bool redraw);
  // -1 for an invalid row or column.
  int GetRowValue(int row, int column) const;
  // An invalid row number sets every row.
  void SetRowIcons(int row, int selectedIcon, int normalIcon, bool redraw);
  void SetPopupPasswordFlag(int row, bool offered);

  // Records how many leading rows are cards and fills or trims the blank rows below them.
  void SetRealRowCount(int count);
  void FillPage();
  void SetSeparatorText(std::u16string_view text);
  void Sort(int column, bool ascending);
  void SetColumnWidths(int card, int size, int used);

  struct SelectedCard {
    std::u16string name;
    int row = -1;
  };
  // The first selected row; {"", -1} when none.
  SelectedCard QuerySelectedCard() const;

  std::u16string CellText(int row, int column) const;
  int RowCount() const;
  int LastInsertedRow() const { return lastInsertedRow_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return sortAscending_; }

  const platform::MessageMap* GetMessageMap() const override;

 protected:
  bool PreCreateWindow(platform::CREATESTRUCTW& create) override;
  void PreSubclassWindow() override;
  void DrawItem(platform::DRAWITEMSTRUCT* item) override;

 private:
  struct RowRecord {
    int selectedIcon = 0;
    int normalIcon = 0;
    int value = 0;
    bool popupPassword = false;
  };

  platform::LRESULT OnCreate(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnDestroy(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnLButtonDown(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnSettingChange(platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT OnColumnClick(platform::NMHDR* header);
  platform::LRESULT OnContextMenu(platform::NMHDR* header);
  void OnCardCommand(platform::UINT id);

  void EnforceStyles();
  void CreateColumns();
  RowRecord* RecordOf(int row) const;
  bool IsRow(int row) const { return row >= 0 && row < RowCount(); }
  int ColumnCount() const;
  void FreeRecord(int row);
  void ResetSortState();
  // Trims or appends blank rows; appended rows carry `blankText` in every column.
  void FillBlankRows(const std::optional<std::u16string_view>& blankText);
  // Hold on a card row: the row becomes the focused, selected one.
  void SelectPressedRow();
  void Redraw();
  // Draws one column's cell of a card row.
  void DrawCell(platform::HDC dc, int row, int column, const RowRecord& record, const platform::RECT& cell, bool selected);

  bool columnHeader_ = false;
  platform::HFONT textFont_;
  platform::COLORREF rowColour_ = 0;
  platform::COLORREF selectionColour_ = 0;
  CIconSet icons_;  // empty without the column-header option
  platform::ImageListHandle rowHeightImages_;
  std::vector<std::unique_ptr<RowRecord>> records_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  int pressedRow_ = -1;
  int realRowCount_ = 0;
  int lastInsertedRow_ = -1;
  std::optional<std::u16string> separatorText_;
};
