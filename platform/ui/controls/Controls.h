// The controls of the window system: their class names, the one call that registers them, the
// window messages they add, the notification header every WM_NOTIFY carries, owner drawing and
// the reflection of a child's notifications back to the child.
//
// Each control is an ordinary window of the window core. A control tells its parent what
// happened with WM_COMMAND (standard controls: wParam = MAKEWPARAM(id, code), lParam = the
// control) or WM_NOTIFY (common controls: wParam = id, lParam = NMHDR* on the sender's stack).
#pragma once

#include <cstdint>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Font.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Class names, with the device's spelling (class names compare without regard to case).
inline constexpr const char16_t* WC_STATICW = u"STATIC";
inline constexpr const char16_t* WC_BUTTONW = u"BUTTON";
inline constexpr const char16_t* WC_EDITW = u"EDIT";
inline constexpr const char16_t* WC_COMBOBOXW = u"COMBOBOX";
inline constexpr const char16_t* WC_COMBOLBOXW = u"ComboLBox";  // the drop-down list's popup
inline constexpr const char16_t* UPDOWN_CLASSW = u"msctls_updown32";
inline constexpr const char16_t* WC_LISTVIEWW = u"SysListView32";
inline constexpr const char16_t* WC_HEADERW = u"SysHeader32";
inline constexpr const char16_t* WC_TREEVIEWW = u"SysTreeView32";

// Registers every control class once per program; later calls do nothing. Safe from any thread.
void InitCommonControls();

// ---- window messages the controls add to the window core's ----

inline constexpr UINT WM_SETREDRAW = 0x000B;  // wParam: FALSE suspends drawing, TRUE resumes it
// wParam: address of an HFONT (the control keeps its own reference); lParam: redraw now.
inline constexpr UINT WM_SETFONT = 0x0030;
// Answers the address of the control's HFONT, valid until its font changes or it is destroyed.
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_DRAWITEM = 0x002B;     // wParam: control id; lParam: DRAWITEMSTRUCT*
inline constexpr UINT WM_MEASUREITEM = 0x002C;  // wParam: control id; lParam: MEASUREITEMSTRUCT*
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// Scroll bar codes of WM_HSCROLL and WM_VSCROLL (low word of wParam).
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

// Dialog default button (sent to the parent by a default push button's owner).
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// ---- notifications ----

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// Notification codes are negative numbers carried in an unsigned field, as on the device.
constexpr UINT NotificationCode(int code) { return static_cast<UINT>(code); }

inline constexpr UINT NM_CLICK = NotificationCode(-2);
inline constexpr UINT NM_DBLCLK = NotificationCode(-3);
inline constexpr UINT NM_RETURN = NotificationCode(-4);
inline constexpr UINT NM_SETFOCUS = NotificationCode(-7);
inline constexpr UINT NM_KILLFOCUS = NotificationCode(-8);

// ---- owner drawing ----

inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_LISTVIEW = 102;

inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;

inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem;
  HDC hDC = nullptr;  // valid only during the message
  RECT rcItem;
  UINT_PTR itemData = 0;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  UINT_PTR itemData = 0;
};

// ---- reflection ----
//
// A parent that wants its controls to handle their own notifications passes WM_NOTIFY,
// WM_COMMAND (from a control) and WM_DRAWITEM to ReflectToControl from its window procedure.
// The message goes back to the control that sent it as OCM_NOTIFY, OCM_COMMAND or OCM_DRAWITEM
// with the same wParam and lParam. A control procedure (or a subclass of it) that acts on the
// reflected message calls SetReflectedResult; one that does not leaves the message to the
// parent. The controls' own procedures act on none, so only a subclass takes a notification
// away from the parent.
inline constexpr UINT OCM__BASE = WM_USER + 0x1C00;
inline constexpr UINT OCM_COMMAND = OCM__BASE + WM_COMMAND;
inline constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;
inline constexpr UINT OCM_DRAWITEM = OCM__BASE + WM_DRAWITEM;
inline constexpr UINT OCM_MEASUREITEM = OCM__BASE + WM_MEASUREITEM;

// The control a notification came from: NMHDR::hwndFrom, WM_COMMAND's lParam, hwndItem; null
// for a message that names none or a window that is not a child of `parent`.
HWND NotifyingControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);

// Sends the reflected form of `message` to the control that sent it. True when there was such a
// control and it handled the message (a subclass marks that by calling SetReflectedResult); the
// control's answer is then in *result and the parent should not act on the message itself.
bool ReflectToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Called by a control's (or its subclass's) procedure while it handles a reflected message.
void SetReflectedResult(LRESULT result);

// ---- drawing ----

// System colours, fixed here as the device's default scheme.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
// Black for an unknown index.
COLORREF GetSysColor(int index);

// 1 on 240-pixel screens, 2 on 480-pixel ones, from the virtual screen's shorter side.
int ControlScale();

// The font a control uses until WM_SETFONT: Tahoma, 11 pixels per scale unit.
HFONT DefaultControlFont();

}  // namespace platform
