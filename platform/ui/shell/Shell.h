// The Pocket PC shell's other services: full-screen dialogs, tap-and-hold recognition, the
// input panel, file icons and type names, and the shell's own windows (the task bar, the input
// panel) with the hardware buttons. The menu bar is in MenuBar.h.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/shell/MenuBar.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

// Creates the shell's windows of this program (the task bar at the top showing the foreground
// window's caption and the time; the hidden input panel), makes sure the hardware-button
// registry exists, and has a button press that no window captured run that button's command.
// Call on the program's user-interface thread after StartDisplay; later calls do nothing.
void StartShell();

// ---- full-screen dialogs ----

inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
inline constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
inline constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;

struct SHINITDLGINFO {
  DWORD dwMask = SHIDIM_FLAGS;
  HWND hDlg;
  DWORD dwFlags = 0;
};

// Places the dialog over the screen between the task bar and the menu bar
// (SHIDIF_SIZEDLG, SHIDIF_SIZEDLGFULLSCREEN), or down to the bottom of the screen
// (SHIDIF_FULLSCREENNOMENUBAR); SHIDIF_DONEBUTTON gives it the caption's OK button;
// SHIDIF_SIPDOWN hides the input panel; SHIDIF_EMPTYMENU gives it an empty menu bar.
BOOL SHInitDialog(const SHINITDLGINFO* info);

// ---- tap-and-hold ----

inline constexpr DWORD SHRG_RETURNCMD = 0x0001;
inline constexpr DWORD SHRG_NOTIFYPARENT = 0x0002;
inline constexpr DWORD SHRG_LONGDELAY = 0x0008;
inline constexpr DWORD GN_CONTEXTMENU = 1000;

struct SHRGINFO {
  DWORD cbSize = sizeof(SHRGINFO);
  HWND hwndClient;
  POINT ptDown;  // client coordinates of hwndClient
  DWORD dwFlags = 0;
};

// The WM_NOTIFY a recognised hold sends (code GN_CONTEXTMENU).
struct NMRGINFO {
  NMHDR hdr;
  POINT ptAction;  // screen coordinates
  DWORD dwItemSpec = 0;
};

// How long the stylus must stay down, and how far it may wander, for a hold.
inline constexpr UINT kHoldTime = 500;
inline constexpr UINT kLongHoldTime = 1000;
inline constexpr int kHoldSlop = 5;

// Call while handling WM_LBUTTONDOWN: watches the stylus until it lifts, moves away or has
// been held still long enough. On a hold it answers GN_CONTEXTMENU; the notification then goes
// out as WM_NOTIFY (an NMRGINFO with the control's id) to hwndClient, or to its parent with
// SHRG_NOTIFYPARENT, at once. With SHRG_RETURNCMD the caller acts on the answer first and the
// notification follows to the parent once the caller's message is handled, so a control that
// selects its row on the answer sees its context menu asked for afterwards (through the
// parent's reflection). 0 when the stylus lifted or moved: its message stays queued for the
// caller.
DWORD SHRecognizeGesture(const SHRGINFO* info);

// ---- input panel ----

inline constexpr const char16_t* kInputPanelClass = u"SipWndClass";

enum SIPSTATE { SIP_UP = 0, SIP_DOWN = 1, SIP_FORCEDOWN = 2, SIP_UNCHANGED = 3, SIP_INPUTDIALOG = 4 };
inline constexpr DWORD SIPF_OFF = 0x0;
inline constexpr DWORD SIPF_ON = 0x1;

// Both show (SIP_UP, SIPF_ON) or hide the window of class "SipWndClass"; without one they do
// nothing and answer FALSE.
BOOL SHSipPreference(HWND window, SIPSTATE state);
BOOL SipShowIM(DWORD flags);

// ---- file icons and type names ----

inline constexpr UINT SHGFI_LARGEICON = 0x0000;
inline constexpr UINT SHGFI_SMALLICON = 0x0001;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x0010;
inline constexpr UINT SHGFI_ICON = 0x0100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x0200;
inline constexpr UINT SHGFI_TYPENAME = 0x0400;
inline constexpr UINT SHGFI_ATTRIBUTES = 0x0800;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;

struct SHFILEINFO {
  HICON hIcon;
  int iIcon = 0;
  DWORD dwAttributes = 0;
  std::u16string szDisplayName;
  std::u16string szTypeName;
};

// The icons the shell knows, in the order of the system image list.
enum class ShellIcon { Folder = 0, StorageCard = 1, Document = 2, Program = 3 };

// Answers non-zero on success; with SHGFI_SYSICONINDEX the answer is the system image list
// (see SystemSmallIcons), else 1. 0 when the path does not exist (without
// SHGFI_USEFILEATTRIBUTES) or is refused. Type names: "Folder" for a folder, "Removable
// Storage" for a storage card's folder in the root, "Application" for a program, else the
// extension in capitals followed by " File" (or "File").
std::uintptr_t SHGetFileInfo(const char16_t* path, DWORD fileAttributes, SHFILEINFO* info, UINT infoSize,
                             UINT flags);

// The system image list's icons: small (16 pixels per scale unit) or large (32 per scale unit).
HICON ShellIconImage(ShellIcon icon, bool small);

}  // namespace platform
