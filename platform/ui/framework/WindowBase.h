// CWindowBase: a C++ object bound to one window. Its messages arrive at WindowProc, which routes
// them through the class's message map and leaves the rest to the window's own procedure (the
// control's, for a subclassed control) or the default one.
//
// A window is bound at creation (CreateEx, so even WM_NCCREATE and WM_CREATE reach the object)
// or later by SubclassWindow. The binding ends with WM_NCDESTROY, or when the object goes
// first: it then destroys its window.
#pragma once

#include <string>

#include "platform/ui/framework/MessageMap.h"
#include "platform/ui/window/User.h"

namespace platform {

class CWindowBase {
 public:
  CWindowBase() = default;
  virtual ~CWindowBase();
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  HWND GetSafeHwnd() const { return window_; }
  operator HWND() const { return window_; }

  // Creates the window of `className` bound to this object. PreCreateWindow may change the
  // request or refuse it.
  bool CreateEx(DWORD exStyle, const char16_t* className, const char16_t* text, DWORD style, const RECT& place,
                HWND parent, UINT id);
  // Binds an existing window of this program; PreSubclassWindow runs first.
  bool SubclassWindow(HWND window);
  bool SubclassDlgItem(UINT id, HWND parent);
  // Gives the window its own procedure back and unbinds it.
  HWND UnsubclassWindow();
  bool DestroyWindow();
  // Moves the window, keeping its size, to the middle of its parent (the screen for a
  // top-level window).
  void CenterWindow();

  // The object bound to a window of this program, or null.
  static CWindowBase* FromHandle(HWND window);

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual const MessageMap* GetMessageMap() const { return ThisMessageMap(); }
  static const MessageMap* ThisMessageMap();

 protected:
  virtual bool PreCreateWindow(CREATESTRUCTW& create);
  virtual void PreSubclassWindow() {}
  // After WM_NCDESTROY; the binding is already gone.
  virtual void PostNcDestroy() {}
  // The map's routes, then reflection of a child's notification back to it; true when taken.
  virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend LRESULT FrameworkProcedure(HWND, UINT, WPARAM, LPARAM);
  friend class CDialogBase;
  void Attach(HWND window, WNDPROC ownProcedure);
  void Detach();

  HWND window_;
  WNDPROC ownProcedure_ = nullptr;  // the procedure messages go to when the map takes none
  bool subclassed_ = false;         // the window's procedure was replaced and must be given back
};

// The procedure of every window bound at creation.
LRESULT FrameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
