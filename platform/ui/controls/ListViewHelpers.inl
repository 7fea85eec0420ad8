// The ListView_ helpers: each is one message to the list.
#pragma once

#include "platform/ui/window/User.h"

namespace platform {

namespace list_view_detail {
inline LRESULT Send(HWND list, UINT message, WPARAM wParam, const void* lParam) {
  return SendMessageW(list, message, wParam, reinterpret_cast<LPARAM>(lParam));
}
inline WPARAM Row(int row) { return static_cast<WPARAM>(static_cast<LPARAM>(row)); }
}  // namespace list_view_detail

inline int ListView_GetItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }
inline int ListView_InsertItem(HWND list, const LVITEMW& item) {
  return static_cast<int>(list_view_detail::Send(list, LVM_INSERTITEMW, 0, &item));
}
inline bool ListView_DeleteItem(HWND list, int row) {
  return SendMessageW(list, LVM_DELETEITEM, list_view_detail::Row(row), 0) != 0;
}
inline bool ListView_DeleteAllItems(HWND list) { return SendMessageW(list, LVM_DELETEALLITEMS, 0, 0) != 0; }
inline int ListView_GetNextItem(HWND list, int start, UINT flags) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, list_view_detail::Row(start), static_cast<LPARAM>(flags)));
}
inline bool ListView_SetItemState(HWND list, int row, UINT state, UINT mask) {
  LVITEMW item;
  item.state = state;
  item.stateMask = mask;
  return list_view_detail::Send(list, LVM_SETITEMSTATE, list_view_detail::Row(row), &item) != 0;
}
inline UINT ListView_GetItemState(HWND list, int row, UINT mask) {
  return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, list_view_detail::Row(row), static_cast<LPARAM>(mask)));
}
inline bool ListView_SetItemText(HWND list, int row, int column, const char16_t* text) {
  LVITEMW item;
  item.iSubItem = column;
  item.pszText = const_cast<char16_t*>(text);
  return list_view_detail::Send(list, LVM_SETITEMTEXTW, list_view_detail::Row(row), &item) != 0;
}
inline int ListView_GetItemText(HWND list, int row, int column, char16_t* buffer, int capacity) {
  LVITEMW item;
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = capacity;
  return static_cast<int>(list_view_detail::Send(list, LVM_GETITEMTEXTW, list_view_detail::Row(row), &item));
}
inline int ListView_InsertColumn(HWND list, int column, const LVCOLUMNW& description) {
  return static_cast<int>(list_view_detail::Send(list, LVM_INSERTCOLUMNW, list_view_detail::Row(column), &description));
}
inline bool ListView_SetColumnWidth(HWND list, int column, int width) {
  return SendMessageW(list, LVM_SETCOLUMNWIDTH, list_view_detail::Row(column), width) != 0;
}
inline int ListView_GetColumnWidth(HWND list, int column) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, list_view_detail::Row(column), 0));
}
inline int ListView_FindItem(HWND list, int start, const LVFINDINFOW& find) {
  return static_cast<int>(list_view_detail::Send(list, LVM_FINDITEMW, list_view_detail::Row(start), &find));
}
inline int ListView_SubItemHitTest(HWND list, LVHITTESTINFO* info) {
  return static_cast<int>(list_view_detail::Send(list, LVM_SUBITEMHITTEST, 0, info));
}
inline int ListView_GetCountPerPage(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
}
inline HIMAGELIST ListView_SetImageList(HWND list, HIMAGELIST images, UINT which) {
  return reinterpret_cast<HIMAGELIST>(
      SendMessageW(list, LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(images)));
}
inline DWORD ListView_SetExtendedListViewStyle(HWND list, DWORD bits) {
  return static_cast<DWORD>(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(bits)));
}
inline DWORD ListView_GetExtendedListViewStyle(HWND list) {
  return static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
inline HWND ListView_GetHeader(HWND list) { return HWND::FromParam(SendMessageW(list, LVM_GETHEADER, 0, 0)); }
inline bool ListView_GetItemRect(HWND list, int row, RECT* rect, int code) {
  if (rect == nullptr) return false;
  rect->left = code;
  return list_view_detail::Send(list, LVM_GETITEMRECT, list_view_detail::Row(row), rect) != 0;
}

}  // namespace platform
