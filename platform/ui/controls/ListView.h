// The list view in its report form (rows and columns under a header of column buttons) and the
// header control it uses. Other views are accepted as styles and shown as report.
//
// Notifications (WM_NOTIFY to the parent, NMHDR first): LVN_ITEMCHANGING / LVN_ITEMCHANGED on a
// state change, LVN_COLUMNCLICK on a tap on a header button, LVN_INSERTITEM, LVN_DELETEITEM,
// LVN_DELETEALLITEMS, NM_CLICK. With LVS_OWNERDRAWFIXED each visible row is drawn by the parent
// through WM_DRAWITEM (CtlType ODT_LISTVIEW, itemID the row, itemData the row's lParam).
#pragma once

#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/ImageList.h"

namespace platform {

// ---- list view styles ----
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_SORTDESCENDING = 0x0020;
inline constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;  // always so here: image lists stay their owner's
inline constexpr DWORD LVS_NOLABELWRAP = 0x0080;
inline constexpr DWORD LVS_AUTOARRANGE = 0x0100;
inline constexpr DWORD LVS_EDITLABELS = 0x0200;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_NOSCROLL = 0x2000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;

inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x0002;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// ---- list view messages ----
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;  // wParam: LVSIL_*
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;  // wParam: LVSIL_*; lParam: HIMAGELIST; answers the old
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;  // wParam: start (-1: before the first); lParam: LVNI_*
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;  // lParam: RECT* with left = LVIR_*
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;      // lParam: LVHITTESTINFO*
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_SCROLL = LVM_FIRST + 20;       // wParam dx, lParam dy in pixels
inline constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;  // lParam: MAKELPARAM(width, 0)
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;      // answers the header (HWND::ToParam)
inline constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;  // whole rows that fit below the header
inline constexpr UINT LVM_UPDATE = LVM_FIRST + 42;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;  // wParam: row (-1: every row); lParam: LVITEMW*
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;  // wParam: row; lParam: mask
inline constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;  // wParam: mask (0: all); lParam: bits
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;  // wParam: row; lParam: RECT* (top = column, left = LVIR_*)
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;  // lParam: LVHITTESTINFO*
inline constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
inline constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;  // wParam: count; lParam: int*
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;
inline constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
inline constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
inline constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;  // answers the new row or -1
inline constexpr UINT LVM_FINDITEMW = LVM_FIRST + 83;    // wParam: start after (-1: from the top); lParam: LVFINDINFOW*
inline constexpr UINT LVM_GETSTRINGWIDTHW = LVM_FIRST + 87;
inline constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
inline constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
inline constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
inline constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;  // wParam: row; lParam: LVITEMW* (iSubItem, pszText, cchTextMax)
inline constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;  // wParam: row; lParam: LVITEMW* (iSubItem, pszText)

inline constexpr UINT LVSIL_NORMAL = 0;
inline constexpr UINT LVSIL_SMALL = 1;
inline constexpr UINT LVSIL_STATE = 2;

inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr UINT LVIF_INDENT = 0x0010;

inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIS_CUT = 0x0004;
inline constexpr UINT LVIS_DROPHILITED = 0x0008;

inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVNI_ABOVE = 0x0100;
inline constexpr UINT LVNI_BELOW = 0x0200;

inline constexpr UINT LVFI_PARAM = 0x0001;
inline constexpr UINT LVFI_STRING = 0x0002;   // the whole text, without regard to case
inline constexpr UINT LVFI_PARTIAL = 0x0008;  // with LVFI_STRING: a prefix
inline constexpr UINT LVFI_WRAP = 0x0020;

inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
inline constexpr UINT LVHT_ABOVE = 0x0008;
inline constexpr UINT LVHT_BELOW = 0x0010;
inline constexpr UINT LVHT_TORIGHT = 0x0020;
inline constexpr UINT LVHT_TOLEFT = 0x0040;

inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVIR_SELECTBOUNDS = 3;

inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;
inline constexpr UINT LVCF_IMAGE = 0x0010;
inline constexpr UINT LVCF_ORDER = 0x0020;

inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

// ---- list view notifications ----
inline constexpr UINT LVN_FIRST = NotificationCode(-100);
inline constexpr UINT LVN_ITEMCHANGING = NotificationCode(-100);
inline constexpr UINT LVN_ITEMCHANGED = NotificationCode(-101);
inline constexpr UINT LVN_INSERTITEM = NotificationCode(-102);
inline constexpr UINT LVN_DELETEITEM = NotificationCode(-103);
inline constexpr UINT LVN_DELETEALLITEMS = NotificationCode(-104);
inline constexpr UINT LVN_COLUMNCLICK = NotificationCode(-108);
inline constexpr UINT LVN_KEYDOWN = NotificationCode(-155);

struct LVITEMW {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
  int iIndent = 0;
};

struct LVCOLUMNW {
  UINT mask = 0;
  int fmt = LVCFMT_LEFT;
  int cx = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct LVFINDINFOW {
  UINT flags = 0;
  const char16_t* psz = nullptr;
  LPARAM lParam = 0;
  POINT pt;
  UINT vkDirection = 0;
};

struct LVHITTESTINFO {
  POINT pt;  // client coordinates
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;  // LVN_COLUMNCLICK: the column
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// ---- header control ----
inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;  // items are buttons that notify HDN_ITEMCLICKW

inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam: index; lParam: RECT*
inline constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;  // wParam: index; lParam: HDITEMW*
inline constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
inline constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;

inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;

inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;

inline constexpr UINT HDN_FIRST = NotificationCode(-300);
inline constexpr UINT HDN_ITEMCLICKW = NotificationCode(-322);

struct HDITEMW {
  UINT mask = 0;
  int cxy = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int fmt = HDF_LEFT;
  LPARAM lParam = 0;
};

struct NMHEADERW {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  HDITEMW* pitem = nullptr;
};

// The header's height at scale 1.
inline constexpr int kHeaderHeight = 18;

// ---- helpers in the device's manner ----

inline int ListView_GetItemCount(HWND list);
inline int ListView_InsertItem(HWND list, const LVITEMW& item);
inline bool ListView_DeleteItem(HWND list, int row);
inline bool ListView_DeleteAllItems(HWND list);
inline int ListView_GetNextItem(HWND list, int start, UINT flags);
inline bool ListView_SetItemState(HWND list, int row, UINT state, UINT mask);
inline UINT ListView_GetItemState(HWND list, int row, UINT mask);
inline bool ListView_SetItemText(HWND list, int row, int column, const char16_t* text);
inline int ListView_GetItemText(HWND list, int row, int column, char16_t* buffer, int capacity);
inline int ListView_InsertColumn(HWND list, int column, const LVCOLUMNW& description);
inline bool ListView_SetColumnWidth(HWND list, int column, int width);
inline int ListView_GetColumnWidth(HWND list, int column);
inline int ListView_FindItem(HWND list, int start, const LVFINDINFOW& find);
inline int ListView_SubItemHitTest(HWND list, LVHITTESTINFO* info);
inline int ListView_GetCountPerPage(HWND list);
inline HIMAGELIST ListView_SetImageList(HWND list, HIMAGELIST images, UINT which);
inline DWORD ListView_SetExtendedListViewStyle(HWND list, DWORD bits);
inline DWORD ListView_GetExtendedListViewStyle(HWND list);
inline HWND ListView_GetHeader(HWND list);
inline bool ListView_GetItemRect(HWND list, int row, RECT* rect, int code);

}  // namespace platform

#include "platform/ui/controls/ListViewHelpers.inl"
