// A list view's state and geometry, shared by its message handling and its painting. Internal
// to the controls library.
#pragma once

#include "platform/ui/controls/ControlSupport.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/ListViewModel.h"

namespace platform::controls {

struct ListViewState {
  ControlFont font;
  ListViewModel model;
  HWND header;
  HIMAGELIST images[3] = {};  // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE; owned by whoever set them
  DWORD extendedStyle = 0;
  COLORREF background = CLR_INVALID;  // CLR_INVALID: the system's window colour
  COLORREF textColor = CLR_INVALID;
  COLORREF textBackground = CLR_INVALID;
  int topRow = 0;
  int scrollX = 0;
  int selectionMark = -1;
  bool redraw = true;
  bool focused = false;
};

// Where everything lies in the list's client area, for its current rows, columns and size.
struct ListViewGeometry {
  int scale = 1;
  RECT client;
  RECT content;      // the rows' area, without border, header and scroll bars
  RECT verticalBar;  // empty when there is none
  RECT horizontalBar;
  int headerHeight = 0;
  int rowHeight = 1;
  int countPerPage = 0;
  int totalWidth = 0;
};

ListViewGeometry MeasureListView(HWND window, const ListViewState& state);

// Answers the row under a client point (-1 for none) and fills the hit test's flags and column.
int HitTestListView(HWND window, const ListViewState& state, LVHITTESTINFO& info);

// A row's rectangle, and a cell's when `column` >= 0 (LVIR_* `part`); false for a bad row.
bool ListViewItemRect(HWND window, const ListViewState& state, int row, int column, int part, RECT& rect);

// Keeps the scroll positions within what the rows and columns allow.
void ClampListViewScroll(HWND window, ListViewState& state);
// Moves the header to follow the sideways scroll and the list's width.
void PlaceListViewHeader(HWND window, const ListViewState& state);

// Invalidates the list unless its drawing is suspended.
void RedrawListView(HWND window, const ListViewState& state);

void PaintListView(HWND window, ListViewState& state);

inline constexpr int kScrollBarWidth = 13;

}  // namespace platform::controls
