// The window system's calls in the device's manner: window classes and windows, messages,
// timers, focus and capture, modal loops and hot keys. Top-level windows of every program of
// the device can be found and reached with messages that carry only numbers.
//
// Threads: a window belongs to the thread that created it; its procedure runs only there.
// SendMessageW from another thread waits while the owner handles the message (and handles
// messages sent to the waiting thread meanwhile); from another program it waits at most
// kCrossProcessSendTimeout and answers 0 after it.
#pragma once

#include <cstdint>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/core/Win32Errors.h"
#include "platform/ui/window/Messages.h"
#include "platform/ui/window/MessageQueue.h"
#include "platform/ui/window/Styles.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  void* hIcon = nullptr;    // icons are drawn by the shell's task bar, which this host does not show
  void* hCursor = nullptr;  // a stylus device shows no cursor
  HBRUSH hbrBackground;     // DefWindowProcW fills WM_ERASEBKGND with it; none leaves the background as is
  const char16_t* lpszMenuName = nullptr;
  const char16_t* lpszClassName = nullptr;
};

struct CREATESTRUCTW {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const char16_t* lpszName = nullptr;
  const char16_t* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// ---- classes and windows ----

// Class names compare without regard to case; a second class of the same name fails.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance);
// What the class was registered with; the name given is passed back as the class name.
BOOL GetClassInfoW(HINSTANCE instance, const char16_t* className, WNDCLASSW* windowClass);

// For a child window `menu` carries the control id.
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Destroys owned windows, then the window: WM_DESTROY to it and then to its children, then
// WM_NCDESTROY to the children and last to it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsChild(HWND parent, HWND window);

BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Rectangles: windows have no frame of their own here (the shell draws captions and bars), so the
// client area is the whole window.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
HWND WindowFromPoint(POINT screenPoint);

BOOL SetWindowTextW(HWND window, const char16_t* text);
int GetWindowTextW(HWND window, char16_t* buffer, int capacity);
int GetWindowTextLengthW(HWND window);
int GetClassNameW(HWND window, char16_t* buffer, int capacity);

// GWL_WNDPROC, GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA, GWL_ID and the class's extra bytes. A
// window procedure is a pointer here, so the value is pointer-sized; GWL_WNDPROC works only on
// windows of this program.
LONG_PTR GetWindowLongW(HWND window, int index);
LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value);

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND window, UINT relation);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);

// Searches this program's top-level windows, then every other program's of the device. A null
// class or name matches any.
HWND FindWindowW(const char16_t* className, const char16_t* windowName);

// ---- activation, focus, capture ----

HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- messages ----

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Answers 0 (and sets ERROR_TIMEOUT) when the receiver took longer than `timeout` ms.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD* result);
// Sends without waiting for the receiver (a send on the caller's own thread runs at once).
BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// 0 on WM_QUIT, -1 on an invalid window filter, else non-zero.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
BOOL WaitMessage();

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- timers and hot keys ----

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND window, int id);

// ---- modal loops ----

// Runs a message loop until EndModalLoop(window) or the window's destruction, with the owner
// (or parent) disabled meanwhile; then enables and activates the owner again. Loops nest. A
// WM_QUIT taken by the loop ends it and is posted again for the loop outside.
INT_PTR RunModalLoop(HWND window);
BOOL EndModalLoop(HWND window, INT_PTR result);

// ---- keyboard and stylus state ----

inline constexpr int VK_LBUTTON = 0x01;
// Bit 15 set while the key (or the stylus, VK_LBUTTON) is down.
std::int16_t GetAsyncKeyState(int virtualKey);

}  // namespace platform
