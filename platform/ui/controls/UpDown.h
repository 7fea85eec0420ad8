// The up-down control: two arrows beside a buddy window (usually an edit). Each step first
// sends UDN_DELTAPOS to the parent; a non-zero answer cancels it. Then the position moves
// (clamped to the range, or wrapped with UDS_WRAP), the buddy's text is rewritten only with
// UDS_SETBUDDYINT, and the parent gets WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with
// SB_THUMBPOSITION.
//
// The range runs from its minimum to its maximum; the up arrow steps towards the maximum. The
// default range is minimum 100, maximum 0, so there the up arrow's step is -1.
#pragma once

#include "platform/ui/controls/Controls.h"

namespace platform {

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

inline constexpr UINT UDM_SETRANGE = WM_USER + 101;  // lParam: MAKELONG(maximum, minimum)
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;  // answers MAKELONG(maximum, minimum)
inline constexpr UINT UDM_SETPOS = WM_USER + 103;    // lParam: MAKELONG(position, 0); answers the old one
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;  // wParam: the buddy (HWND::ToParam); answers the old one
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;  // wParam minimum, lParam maximum
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;  // wParam, lParam: int* minimum, maximum
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

inline constexpr int UD_MAXVAL = 0x7FFF;
inline constexpr int UD_MINVAL = -UD_MAXVAL;

inline constexpr UINT UDN_FIRST = NotificationCode(-721);
inline constexpr UINT UDN_DELTAPOS = NotificationCode(-722);

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;    // the position before the step
  int iDelta = 0;  // the proposed change of the position: +1 or -1
};

// The arrows' width at scale 1.
inline constexpr int kUpDownWidth = 16;

}  // namespace platform
