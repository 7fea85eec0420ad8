// The tree view: items with texts, images and children, expand buttons, lines and a selection.
// Items are named by HTREEITEM handles that stay valid until the item is deleted.
//
// Notifications (WM_NOTIFY to the parent): TVN_ITEMEXPANDINGW before an item opens or closes
// (a non-zero answer prevents it; the parent may insert the item's children meanwhile),
// TVN_ITEMEXPANDEDW after, TVN_SELCHANGINGW / TVN_SELCHANGEDW around a selection change,
// TVN_DELETEITEMW for every deleted item, NM_CLICK.
#pragma once

#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/window/User.h"

namespace platform {

struct TREEITEM__;
using HTREEITEM = TREEITEM__*;

inline HTREEITEM TreeItemMarker(std::intptr_t value) { return reinterpret_cast<HTREEITEM>(value); }
// Insertion points and the invisible root.
inline const HTREEITEM TVI_ROOT = TreeItemMarker(-0x10000);
inline const HTREEITEM TVI_FIRST = TreeItemMarker(-0x0FFFF);
inline const HTREEITEM TVI_LAST = TreeItemMarker(-0x0FFFE);
inline const HTREEITEM TVI_SORT = TreeItemMarker(-0x0FFFD);

inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_EDITLABELS = 0x0008;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;  // lParam: item, or TVI_ROOT for all
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;      // wParam: TVE_*; lParam: item
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;  // wParam: text only; lParam: RECT* holding the item
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
inline constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;  // wParam: TVSIL_*
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;  // wParam: TVSIL_*; lParam: HIMAGELIST; answers the old
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;  // wParam: TVGN_*; lParam: item
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;   // wParam: TVGN_CARET; lParam: item or null
inline constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;  // lParam: TVHITTESTINFO*
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
inline constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;  // lParam: TVINSERTSTRUCTW*; answers the item
inline constexpr UINT TVM_GETITEMW = TV_FIRST + 62;     // lParam: TVITEMW* with hItem
inline constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

inline constexpr UINT TVSIL_NORMAL = 0;
inline constexpr UINT TVSIL_STATE = 2;

inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
inline constexpr UINT TVE_TOGGLE = 0x0003;

inline constexpr UINT TVGN_ROOT = 0x0000;
inline constexpr UINT TVGN_NEXT = 0x0001;
inline constexpr UINT TVGN_PREVIOUS = 0x0002;
inline constexpr UINT TVGN_PARENT = 0x0003;
inline constexpr UINT TVGN_CHILD = 0x0004;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr UINT TVGN_CARET = 0x0009;

inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;

inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

inline constexpr UINT TVN_FIRST = NotificationCode(-400);
inline constexpr UINT TVN_SELCHANGINGW = NotificationCode(-450);
inline constexpr UINT TVN_SELCHANGEDW = NotificationCode(-451);
inline constexpr UINT TVN_ITEMEXPANDINGW = NotificationCode(-454);
inline constexpr UINT TVN_ITEMEXPANDEDW = NotificationCode(-455);
inline constexpr UINT TVN_DELETEITEMW = NotificationCode(-458);

struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;  // 1: show an expand button before any child is inserted
  LPARAM lParam = 0;
};

struct TVINSERTSTRUCTW {
  HTREEITEM hParent = nullptr;  // null or TVI_ROOT: a top-level item
  HTREEITEM hInsertAfter = nullptr;  // an item, TVI_FIRST, TVI_LAST or TVI_SORT
  TVITEMW item;
};

struct TVHITTESTINFO {
  POINT pt;  // client coordinates
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;  // TVE_* for expansion; TVC_* for selection
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

// ---- helpers in the device's manner ----

inline HTREEITEM TreeView_InsertItem(HWND tree, const TVINSERTSTRUCTW& insert) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}
inline bool TreeView_DeleteItem(HWND tree, HTREEITEM item) {
  return SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}
inline bool TreeView_DeleteAllItems(HWND tree) { return TreeView_DeleteItem(tree, TVI_ROOT); }
inline bool TreeView_Expand(HWND tree, HTREEITEM item, UINT code) {
  return SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0;
}
inline HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, UINT code) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_GetRoot(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); }
inline HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_CHILD); }
inline HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_NEXT);
}
inline HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_PARENT); }
inline HTREEITEM TreeView_GetSelection(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_CARET); }
inline bool TreeView_SelectItem(HWND tree, HTREEITEM item) {
  return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}
inline bool TreeView_GetItem(HWND tree, TVITEMW* item) {
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)) != 0;
}
inline bool TreeView_SetItem(HWND tree, const TVITEMW& item) {
  return SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}
inline HIMAGELIST TreeView_SetImageList(HWND tree, HIMAGELIST images, UINT which) {
  return reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(images)));
}
inline UINT TreeView_GetCount(HWND tree) { return static_cast<UINT>(SendMessageW(tree, TVM_GETCOUNT, 0, 0)); }
inline HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

}  // namespace platform
