// Menus in the device's manner: popup menus and their submenus, built at run time or loaded
// from a program's menu tables, addressed by command id or by position, and shown with
// TrackPopupMenuEx as a popup window that the stylus or the keys choose from.
//
// A menu handle names a menu of this program; handles are never reused, so a destroyed menu's
// handle matches nothing. Menus may be built on any thread; a menu is shown on the thread of
// its owner window.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

// AppendMenuW / InsertMenuW / DeleteMenu / EnableMenuItem / CheckMenuItem flags.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;

// What EnableMenuItem and CheckMenuItem answer for an item that is not there.
inline constexpr DWORD kNoMenuItem = 0xFFFFFFFF;

// MENUITEMINFOW.
inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
inline constexpr UINT MFS_ENABLED = 0x0000;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = 0x0008;

struct MENUITEMINFOW {
  UINT cbSize = sizeof(MENUITEMINFOW);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  UINT_PTR dwItemData = 0;
  // Text buffer for MIIM_TYPE: on entry its capacity in characters (cch); on return the text's
  // length. A null buffer only answers the length.
  char16_t* dwTypeData = nullptr;
  UINT cch = 0;
};

// TrackPopupMenuEx flags.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

struct TPMPARAMS {
  UINT cbSize = sizeof(TPMPARAMS);
  RECT rcExclude;  // screen area the menu must not cover
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// `item` is a command id, or a submenu handle with MF_POPUP. A string item's text is copied.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, const char16_t* text);
// Inserts before the item at `position` (MF_BYPOSITION; a position past the end appends) or
// before the item with that command id.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, const char16_t* text);
// DeleteMenu destroys an item's submenu with it; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// Answer the item's previous state (MF_GRAYED | MF_DISABLED, or MF_CHECKED), kNoMenuItem when
// there is no such item. By command, submenus are searched too.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

// -1 for an invalid menu.
int GetMenuItemCount(HMENU menu);
// The command id at a position; -1 (as UINT) for a submenu, a separator's 0, -1 past the end.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP and MF_SEPARATOR bits, or kNoMenuItem.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the item's text (cut to fit, zero-terminated) and answers its length; with a null
// buffer answers the whole length. 0 for a separator or no such item.
int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int capacity, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// MIIM_STATE, MIIM_ID, MIIM_DATA and MIIM_TYPE (text) are applied.
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);

// Menu tables: a menu resource is a list of items; a popup item lists its own items.
struct MenuItemTemplate {
  UINT flags = MF_STRING;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED
  UINT id = 0;
  std::u16string_view text;
  std::span<const MenuItemTemplate> popup;
};

struct MenuTemplate {
  std::span<const MenuItemTemplate> items;
};

// Builds the menu of that id from the module's tables (a menu bar holding its popups); null
// when there is none.
HMENU LoadMenuW(HINSTANCE instance, int id);
// Builds a menu from a table; null for an empty table.
HMENU CreateMenuFromTemplate(const MenuTemplate& menuTemplate);

// The window class of the shell's menu bar. Popup menus and their submenus are kept on the
// screen above any menu bar that shows, so they never cover its soft keys.
inline constexpr const char16_t* kMenuBarClass = u"menu_worker";

// Shows the popup menu at (x, y) (screen coordinates, placed by the alignment flags and kept
// on the screen, above the menu bar) and tracks it until the user chooses or dismisses it. The
// owner receives WM_INITMENUPOPUP (menu, MAKELPARAM(position in the parent menu, FALSE)) before
// each menu or submenu opens (not with TPM_NONOTIFY). A tap on an enabled command item chooses
// it, a tap on a submenu item opens it, a tap outside every open menu dismisses the menu; the
// arrow keys move and open, Return chooses and Escape closes. With TPM_RETURNCMD the chosen command
// (0 for none) is the answer; otherwise a choice is posted to the owner as WM_COMMAND
// (MAKEWPARAM(id, 0), 0) and the answer is TRUE. FALSE when the menu or owner is invalid or
// another menu is being tracked on this thread.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);

}  // namespace platform
