/*
 * A list view control as a framework window; reflected owner-draw requests go to DrawItem, and all
 * other messages go to the base handling.
 */
#include "platform/ui/framework/ListCtrlBase.h"

namespace platform {

bool CListCtrlBase::Create(DWORD style, const RECT& place, HWND parent, UINT id) {
  InitCommonControls();
  return CreateEx(0, WC_LISTVIEWW, u"", style | WS_CHILD, place, parent, id);
}

const MessageMap* CListCtrlBase::ThisMessageMap() {
  static const MessageMap map{CWindowBase::ThisMessageMap(), {}};
  return &map;
}

bool CListCtrlBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == OCM_DRAWITEM) {
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    // The answer is also handed back as the reflected result, as OnWndMsg does for reflected
    // routes.
    SetReflectedResult(TRUE);
    return true;
  }
  return CWindowBase::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace platform
