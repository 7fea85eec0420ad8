// CListCtrlBase: the report list view as a framework window, for owner-drawn lists to derive
// from. Created through Create (PreCreateWindow sees the request, WM_CREATE reaches the object)
// or bound to a template's list with SubclassDlgItem (PreSubclassWindow runs first). The
// list's own notifications come back to it reflected: owner drawing arrives at DrawItem, and
// ReflectedNotify routes in a derived map take the others (column taps, context menus). Rows
// and columns are reached with the ListView_* calls on GetSafeHwnd().
#pragma once

#include "platform/ui/controls/ListView.h"
#include "platform/ui/framework/WindowBase.h"

namespace platform {

class CListCtrlBase : public CWindowBase {
 public:
  bool Create(DWORD style, const RECT& place, HWND parent, UINT id);

  const MessageMap* GetMessageMap() const override { return ThisMessageMap(); }
  static const MessageMap* ThisMessageMap();

 protected:
  // Every row the list asks to be drawn (LVS_OWNERDRAWFIXED).
  virtual void DrawItem(DRAWITEMSTRUCT* /*item*/) {}

  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace platform
