// The Pocket PC menu bar: a bar at the bottom of the screen with up to two soft keys, made
// from a program's menu-bar table. A drop-down key opens a popup of the bar's menu above
// itself (the parent gets WM_INITMENUPOPUP first and WM_COMMAND on a choice); a plain key
// posts its command to the parent as WM_COMMAND (MAKEWPARAM(id, 0), 0). The bar belongs to its
// parent and goes with it.
#pragma once

#include <span>

#include "platform/ui/gdi/Color.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Menu-bar tables.
struct MenuBarButton {
  UINT command = 0;
  UINT textStringId = 0;  // the label, from the module's strings
  bool dropDown = false;
  int popupIndex = 0;     // for a drop-down key: the popup of the bar's menu it opens
};

struct MenuBarTemplate {
  int menuId = 0;  // the menu whose popups the drop-down keys open; 0 for none
  std::span<const MenuBarButton> buttons;
};

inline constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
inline constexpr DWORD SHCMBF_HIDDEN = 0x0002;

struct SHMENUBARINFO {
  DWORD cbSize = sizeof(SHMENUBARINFO);
  HWND hwndParent;
  DWORD dwFlags = 0;
  UINT nToolBarId = 0;
  HINSTANCE hInstRes = nullptr;
  int nBmpId = 0;
  int cBmpImages = 0;
  HWND hwndMB;  // receives the bar
  COLORREF clrBk = 0;
};

// Creates the bar for the parent from menu-bar table nToolBarId of hInstRes; an earlier bar
// of the same parent is replaced. FALSE when the parent or the table is missing.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The parent's bar, or null.
HWND SHFindMenuBar(HWND parent);

// Messages of the bar.
inline constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
inline constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
// lParam: a drop-down key's command; answers the popup it opens.
inline constexpr UINT SHCMBM_GETSUBMENU = WM_USER + 401;
// Answers the bar's menu.
inline constexpr UINT SHCMBM_GETMENU = WM_USER + 402;

inline constexpr DWORD TBIF_TEXT = 0x00000002;
inline constexpr DWORD TBIF_STATE = 0x00000004;
inline constexpr DWORD TBIF_COMMAND = 0x00000020;
inline constexpr DWORD TBIF_BYINDEX = 0x80000000;
inline constexpr std::uint8_t TBSTATE_ENABLED = 0x04;
inline constexpr std::uint8_t TBSTATE_HIDDEN = 0x08;

// wParam: the key's command (or its index with TBIF_BYINDEX); lParam: the info. Both answer
// the key's index, or -1 when there is no such key.
struct TBBUTTONINFOW {
  UINT cbSize = sizeof(TBBUTTONINFOW);
  DWORD dwMask = 0;
  int idCommand = 0;
  int iImage = 0;
  std::uint8_t fsState = TBSTATE_ENABLED;
  std::uint8_t fsStyle = 0;
  WORD cx = 0;
  UINT_PTR lParam = 0;
  char16_t* pszText = nullptr;
  int cchText = 0;
};

}  // namespace platform
