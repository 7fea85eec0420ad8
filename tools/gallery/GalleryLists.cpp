// The gallery's lists. The card list is owner-drawn and handles its own notifications, as the
// product's card list does: its subclass draws the rows on the reflected WM_DRAWITEM, sorts on
// the reflected LVN_COLUMNCLICK and answers the reflected tap-and-hold notification. The
// gallery recognises the hold itself (half a second without moving), standing in for the shell.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/ui/controls/ImageList.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/TreeView.h"
#include "tools/gallery/Gallery.h"

namespace gallery {

namespace {

// The hold timer reaches the list as WM_TIMER with wParam 7 and fires 500 ms after a press on a
// card row.
constexpr UINT_PTR kHoldTimer = 7;
constexpr UINT kHoldTime = 500;

// The size and used texts are padded with spaces so that SortBy's string comparison orders them by
// number: " 64.0 MB" sorts before "128.0 MB" because a space sorts before a digit. mounted becomes
// the row's lParam, where 1 picks the green disc.
struct Card {
  const char16_t* name;
  const char16_t* size;
  const char16_t* used;
  bool mounted;
};
constexpr std::array<Card, 4> kCards{{{u"Photos", u" 12.0 MB", u"  3.1 MB", true},
                                      {u"Documents", u" 64.0 MB", u" 20.5 MB", false},
                                      {u"A card with a rather long name", u"256.0 MB", u"  0.0 MB", false},
                                      {u"Music", u"128.0 MB", u"100.2 MB", true}}};

// What the list's subclass keeps: the list's own procedure, the hold in progress, the icons.
struct CardListExtras {
  // The list's procedure from before subclassing; every message CardListProcedure does not consume
  // is forwarded to it.
  WNDPROC listProcedure = nullptr;
  // Where and on which row the last press landed; RecogniseHold and the hold status line read
  // these.
  POINT pressedAt;
  int pressedRow = -1;
  bool ascending = true;
  // -1 means no column is sorted yet, so the first click on any column sorts ascending.
  int sortColumn = -1;
  ImageListHandle rowHeight;  // empty, 20 x 20 per scale unit: it fixes the rows' height
  ImageListHandle icons;
  ImageListHandle treeIcons;
};

// One static set of extras serves the single card list and also holds the tree's icons.
CardListExtras& Extras() {
  static CardListExtras extras;
  return extras;
}

// A disc of `color` on a white, masked-out background.
HBITMAP Disc(int side, COLORREF color) {
  // The disc's radius is centre - 1. For side 16, centre 8 gives a squared radius of 49: pixel (8,
  // 1), with dy = -7, is inside, while (8, 0), with dy = -8, falls outside and stays white for the
  // mask.
  HBITMAP picture = Bitmap::Create(side, side);
  const int centre = side / 2;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int dx = x - centre;
      const int dy = y - centre;
      const bool inside = dx * dx + dy * dy <= (centre - 1) * (centre - 1);
      picture->surface().SetPixel(x, y, inside ? color : RGB(255, 255, 255));
    }
  }
  return picture;
}

// A folder (a yellow block with a tab) or a file (a white page with a black edge).
HBITMAP Glyph(int side, bool folder) {
  // Magenta is the colour FillFolderTree masks out. For side 16, the folder's body fills rows 4 to
  // 14 and columns 1 to 14, and its tab fills rows 2 to 3 and columns 1 to 7. The file page spans
  // columns 3 to 12 and rows 1 to 14, with a black border on those edges.
  HBITMAP picture = Bitmap::Create(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      COLORREF color = RGB(255, 0, 255);
      if (folder && y >= side / 4 && y < side - 1 && x >= 1 && x < side - 1) color = RGB(230, 190, 60);
      if (folder && y >= side / 8 && y < side / 4 && x >= 1 && x < side / 2) color = RGB(230, 190, 60);
      if (!folder && x >= side / 5 && x < side - side / 5 && y >= 1 && y < side - 1) {
        const bool edge = x == side / 5 || x == side - side / 5 - 1 || y == 1 || y == side - 2;
        color = edge ? RGB(0, 0, 0) : RGB(255, 255, 255);
      }
      picture->surface().SetPixel(x, y, color);
    }
  }
  return picture;
}

std::u16string CellText(HWND list, int row, int column) {
  char16_t text[128] = {};
  ListView_GetItemText(list, row, column, text, 128);
  return text;
}

// Called on the reflected WM_DRAWITEM. Every row gets a stripe (even rows grey, odd rows white),
// but the padding rows past the last card get nothing else. The columns are drawn left to right,
// each advancing x by its current width, so resized columns stay lined up with their headers.
void DrawRow(HWND list, const DRAWITEMSTRUCT& draw) {
  const int scale = ControlScale();
  HDC dc = draw.hDC;
  const int row = static_cast<int>(draw.itemID);
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  const bool blank = row >= static_cast<int>(kCards.size());
  dc->FillSolidRect(draw.rcItem, row % 2 != 0 ? RGB(255, 255, 255) : RGB(200, 200, 200));
  if (blank) return;
  if (selected) {
    dc->FillSolidRect(draw.rcItem, RGB(128, 128, 128));
    dc->DrawFocusRect(draw.rcItem);
  }
  int x = draw.rcItem.left;
  for (int column = 0; column < 3; ++column) {
    const int width = ListView_GetColumnWidth(list, column);
    int textLeft = x + 2 * scale;
    if (column == 0) {
      const int side = 16 * scale;
      // itemData carries the row's lParam, so a mounted card shows icon 1. The icon is centred
      // vertically: a row from 20 to 40 at scale 1 puts a 16-pixel icon at top (20 + 40 - 16) / 2
      // = 22.
      ImageList_Draw(Extras().icons.get(), draw.itemData != 0 ? 1 : 0, dc, textLeft,
                     (draw.rcItem.top + draw.rcItem.bottom - side) / 2, ILD_NORMAL);
      textLeft += side + 5 * scale;
    }
    RECT cell{textLeft, draw.rcItem.top, x + width, draw.rcItem.bottom};
    // The result of WM_GETFONT is used as a pointer to a font handle here, so both the pointer and
    // the handle are checked before the font is selected.
    const auto* font = reinterpret_cast<const HFONT*>(SendMessageW(list, WM_GETFONT, 0, 0));
    if (font != nullptr && *font) dc->SelectObject(*font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->DrawText(CellText(list, row, column), &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    x += width;
  }
}

// Clicking the sorted column again reverses the direction, while a new column starts ascending.
// Only the first kCards.size() rows are read and rewritten, so the blank padding rows stay at the
// bottom. Each row's texts and lParam move together, so a card keeps its icon. The sort rewrites
// rows in place instead of moving items, and stable_sort keeps equal cells in their current order.
void SortBy(HWND list, int column) {
  auto& extras = Extras();
  extras.ascending = column == extras.sortColumn ? !extras.ascending : true;
  extras.sortColumn = column;
  struct Row {
    std::array<std::u16string, 3> texts;
    LPARAM param = 0;
  };
  std::vector<Row> rows(kCards.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    for (int cell = 0; cell < 3; ++cell) rows[index].texts[static_cast<std::size_t>(cell)] = CellText(list, static_cast<int>(index), cell);
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(index);
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    rows[index].param = item.lParam;
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const auto& left = a.texts[static_cast<std::size_t>(column)];
    const auto& right = b.texts[static_cast<std::size_t>(column)];
    return extras.ascending ? left < right : right < left;
  });
  for (std::size_t index = 0; index < rows.size(); ++index) {
    for (int cell = 0; cell < 3; ++cell) {
      ListView_SetItemText(list, static_cast<int>(index), cell, rows[index].texts[static_cast<std::size_t>(cell)].c_str());
    }
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(index);
    item.lParam = rows[index].param;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  SetStatus(GetParent(list), u"LVN_COLUMNCLICK " + Ascii(std::to_string(kCardList)) + u" " +
                                 Ascii(std::to_string(column)) + (extras.ascending ? u" ascending" : u" descending"));
}

void RecogniseHold(HWND list) {
  auto& extras = Extras();
  // The timer is killed first, so a hold is reported at most once per press. Nothing is sent if
  // the button has already come up or if no card row was pressed.
  KillTimer(list, kHoldTimer);
  if (GetAsyncKeyState(VK_LBUTTON) == 0 || extras.pressedRow < 0) return;
  // Laid out as an NMHDR followed by the action point and an item spec, which is the shape of the
  // tap-and-hold notification. It is sent to the parent, which reflects it back here as
  // OCM_NOTIFY.
  struct {
    NMHDR hdr;
    POINT ptAction;
    DWORD dwItemSpec = 0;
  } hold;
  hold.hdr.hwndFrom = list;
  hold.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  hold.hdr.code = kContextMenuCode;
  hold.ptAction = extras.pressedAt;
  SendMessageW(GetParent(list), WM_NOTIFY, hold.hdr.idFrom, reinterpret_cast<LPARAM>(&hold));
}

// Reflected drawing and notifications are handled here and end with SetReflectedResult, which
// supplies the answer the parent gives its sender. Mouse and timer messages are only looked at,
// then passed to the original procedure, so selection still works.
LRESULT CardListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& extras = Extras();
  switch (message) {
    case OCM_DRAWITEM:
      DrawRow(list, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      SetReflectedResult(TRUE);
      return TRUE;
    case OCM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      if (header.code == LVN_COLUMNCLICK) {
        SortBy(list, reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        SetReflectedResult(0);
      } else if (header.code == kContextMenuCode) {
        SetStatus(GetParent(list), u"GN_CONTEXTMENU " + Ascii(std::to_string(kCardList)) + u" row " +
                                       Ascii(std::to_string(extras.pressedRow)) + u" " +
                                       CellText(list, extras.pressedRow, 0));
        SetReflectedResult(0);
      }
      return 0;
    }
    // A hit test returns -1 in empty space. Returning early keeps the original procedure from ever
    // seeing the press, so a blank row such as row 5 cannot be selected and starts no hold.
    case WM_LBUTTONDOWN: {
      LVHITTESTINFO hit;
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      extras.pressedRow = ListView_SubItemHitTest(list, &hit);
      extras.pressedAt = hit.pt;
      // Blank rows and empty space take no tap, as in the product's card list.
      if (extras.pressedRow < 0 || extras.pressedRow >= static_cast<int>(kCards.size())) return 0;
      SetTimer(list, kHoldTimer, kHoldTime, nullptr);
      break;
    }
    // Moving more than 5 scale units on either axis cancels the hold. At scale 1, a press at (30,
    // 40) followed by a move to (36, 40) is 6 units away, so the timer stops.
    case WM_MOUSEMOVE:
      if (std::abs(GET_X_LPARAM(lParam) - extras.pressedAt.x) > 5 * ControlScale() ||
          std::abs(GET_Y_LPARAM(lParam) - extras.pressedAt.y) > 5 * ControlScale()) {
        KillTimer(list, kHoldTimer);
      }
      break;
    case WM_LBUTTONUP:
      // Lifting before 500 ms cancels the hold, so a quick tap is just a tap.
      KillTimer(list, kHoldTimer);
      break;
    case WM_TIMER:
      // Only the hold timer is consumed; any other timer goes on to the list's own procedure.
      if (wParam == kHoldTimer) {
        RecogniseHold(list);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProcW(extras.listProcedure, list, message, wParam, lParam);
}

struct Entry {
  const char16_t* name;
  bool folder;
};
// The pretend file system the tree shows, by folder path.
const std::map<std::u16string, std::vector<Entry>>& Folders() {
  // The keys are the paths PathOf builds: "\\" for the root, then "\\Name" and "\\Name\\Sub". A
  // folder with no key here, such as "Windows", gets no expand button and stays empty.
  static const std::map<std::u16string, std::vector<Entry>> folders{
      {u"\\", {{u"My Documents", true}, {u"Storage Card", true}, {u"Windows", true}, {u"Readme.nbl", false}}},
      {u"\\My Documents", {{u"Cards", true}, {u"notes.nbl", false}}},
      {u"\\My Documents\\Cards", {{u"Work.nbl", false}, {u"photos.nbl", false}}},
      {u"\\Storage Card", {{u"Velnor", true}}},
      {u"\\Storage Card\\Velnor", {{u"Music.nbl", false}}},
  };
  return folders;
}

// Walks from the item up through its parents, putting each name in front. Starting at "Cards", the
// path becomes "Cards", then "My Documents\\Cards", and finally "\\My Documents\\Cards" when the
// root "\\" is reached, which is joined with no extra separator.
std::u16string PathOf(HWND tree, HTREEITEM item) {
  std::u16string path;
  for (HTREEITEM at = item; at != nullptr; at = TreeView_GetParent(tree, at)) {
    char16_t text[128] = {};
    TVITEMW described;
    described.mask = TVIF_TEXT;
    described.hItem = at;
    described.pszText = text;
    described.cchTextMax = 128;
    TreeView_GetItem(tree, &described);
    const std::u16string name = text;
    path = name == u"\\" ? name + path : (path.empty() ? name : name + u"\\" + path);
  }
  // Collapses a doubled leading backslash into one.
  if (path.size() > 1 && path[1] == u'\\') path.erase(0, 1);
  return path;
}

// Folders are placed in sorted order, while files go after them in the order given. cChildren of 1
// shows an expand button before any children exist, which is what lets FillFolder fill a folder
// only when it is opened.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const Entry& entry, bool expandable) {
  TVINSERTSTRUCTW insert;
  insert.hParent = parent;
  insert.hInsertAfter = entry.folder ? TVI_SORT : TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  insert.item.pszText = const_cast<char16_t*>(entry.name);
  insert.item.iImage = entry.folder ? 0 : 1;
  insert.item.iSelectedImage = insert.item.iImage;
  insert.item.cChildren = expandable ? 1 : 0;
  return TreeView_InsertItem(tree, insert);
}

}  // namespace

void FillCardList(HWND list) {
  auto& extras = Extras();
  const int scale = ControlScale();
  // The empty image list exists only to set the row height to 20 scale units. It is attached
  // before any rows are inserted.
  extras.rowHeight.reset(ImageList_Create(20 * scale, 20 * scale, ILC_COLOR24 | ILC_MASK, 0, 1));
  ListView_SetImageList(list, extras.rowHeight.get(), LVSIL_SMALL);
  extras.icons.reset(ImageList_Create(16 * scale, 16 * scale, ILC_COLOR24 | ILC_MASK, 2, 1));
  ImageList_AddMasked(extras.icons.get(), Disc(16 * scale, RGB(160, 160, 160)), RGB(255, 255, 255));
  ImageList_AddMasked(extras.icons.get(), Disc(16 * scale, RGB(0, 160, 60)), RGB(255, 255, 255));
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  RECT bounds;
  GetWindowRect(list, &bounds);
  // Two pixels are taken off the width before it is split into half, a quarter and a quarter: a
  // 202-pixel list gives 200, so the columns are 100, 50 and 50.
  const int width = RectWidth(bounds) - 2;
  const char16_t* titles[] = {u"Card", u"Size", u"Used"};
  const int widths[] = {width / 2, width / 4, width / 4};
  for (int column = 0; column < 3; ++column) {
    LVCOLUMNW description;
    description.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    description.pszText = const_cast<char16_t*>(titles[column]);
    description.cx = widths[column];
    ListView_InsertColumn(list, column, description);
  }
  for (std::size_t index = 0; index < kCards.size(); ++index) {
    LVITEMW item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(index);
    item.pszText = const_cast<char16_t*>(kCards[index].name);
    // The mounted flag is stored in lParam, which DrawRow later reads as itemData to pick the
    // icon.
    item.lParam = kCards[index].mounted ? 1 : 0;
    const int row = ListView_InsertItem(list, item);
    ListView_SetItemText(list, row, 1, kCards[index].size);
    ListView_SetItemText(list, row, 2, kCards[index].used);
  }
  // A full page of rows in alternating colours, as the product's list keeps it.
  while (ListView_GetItemCount(list) < ListView_GetCountPerPage(list)) {
    // Padding rows carry only empty text; DrawRow paints them as bare stripes, and presses on them
    // are swallowed.
    LVITEMW blank;
    blank.mask = LVIF_TEXT;
    blank.iItem = ListView_GetItemCount(list);
    blank.pszText = const_cast<char16_t*>(u"");
    ListView_InsertItem(list, blank);
  }
  // The original procedure is saved before the subclass is installed, because CardListProcedure
  // forwards to it and must never find it null.
  extras.listProcedure = reinterpret_cast<WNDPROC>(GetWindowLongW(list, GWL_WNDPROC));
  SetWindowLongW(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CardListProcedure));
}

void FillFolderTree(HWND tree) {
  auto& extras = Extras();
  const int side = 16 * ControlScale();
  // The folder glyph is added first, so Insert's image index is 0 for folders and 1 for files.
  extras.treeIcons.reset(ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, 2, 1));
  ImageList_AddMasked(extras.treeIcons.get(), Glyph(side, true), RGB(255, 0, 255));
  ImageList_AddMasked(extras.treeIcons.get(), Glyph(side, false), RGB(255, 0, 255));
  TreeView_SetImageList(tree, extras.treeIcons.get(), TVSIL_NORMAL);
  // Only the root is inserted here, with an expand button, and it is expanded at once. Its entries
  // come from FillFolder, the same path every deeper folder takes.
  const HTREEITEM root = Insert(tree, TVI_ROOT, {u"\\", true}, true);
  TreeView_Expand(tree, root, TVE_EXPAND);
}

void FillFolder(HWND tree, const NMTREEVIEWW& expanding) {
  const HTREEITEM item = expanding.itemNew.hItem;
  // Any existing child means the folder was already filled, so reopening it adds nothing twice. A
  // path with no entry in Folders leaves the folder empty.
  if (TreeView_GetChild(tree, item) != nullptr) return;
  const auto found = Folders().find(PathOf(tree, item));
  if (found == Folders().end()) return;
  // Redraw is turned off while the entries go in and back on afterwards, so the tree repaints once
  // rather than after each insert.
  SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
  for (const Entry& entry : found->second) {
    // Builds the child's key: the root joins with no separator ("\\" gives "\\My Documents"),
    // while other folders add one ("\\My Documents" gives "\\My Documents\\Cards"). The child gets
    // an expand button only if it is a folder and has a key of its own.
    const std::u16string path = (found->first == u"\\" ? found->first : found->first + u"\\") + entry.name;
    Insert(tree, item, entry, entry.folder && Folders().count(path) != 0);
  }
  SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
}

}  // namespace gallery
