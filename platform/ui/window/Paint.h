// Invalidation and painting. A window's invalid part collects until its thread's message loop
// finds nothing else to do; then the window gets WM_PAINT (parents before children).
#pragma once

#include <functional>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Geometry.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;  // set when WM_ERASEBKGND left the background to the painter
  RECT rcPaint;
};

// A context for the window's client area, clipped to what of it can be seen. Give it back with
// ReleaseDC (or hold it in a WindowDC); drawing reaches the screen when the program next waits
// for messages.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Validates the window, sends WM_ERASEBKGND when the invalidation asked for it, and answers a
// context clipped to the invalid part. A WM_PAINT handler holds the pair in a PaintDC.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// GetDC for one scope: the context goes back when the owner goes. get() is null when the window
// is gone; a context is drawn with on the thread that took it.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  HDC get() const { return dc_; }

 private:
  const HWND window_;
  const HDC dc_;
};

// BeginPaint for one WM_PAINT: the window is validated when the owner is made and EndPaint runs
// when it goes, on every way out of the handler. dc() is null when the window is gone.
class PaintDC {
 public:
  explicit PaintDC(HWND window) : window_(window) { BeginPaint(window, &paint_); }
  ~PaintDC() { EndPaint(window_, &paint_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;

  HDC dc() const { return paint_.hdc; }
  const PAINTSTRUCT& paint() const { return paint_; }

 private:
  const HWND window_;
  PAINTSTRUCT paint_;
};

// Paints the window through an off-screen bitmap of its client size: `draw` gets a memory
// context whose picture is copied to the window at the end, so a window never flickers.
void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& draw);

// Null rect: the whole client area. `erase` asks for WM_ERASEBKGND when painting begins. For a
// parent without WS_CLIPCHILDREN the children it covers are invalidated too.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Sends WM_PAINT at once when the window has an invalid part, then to its children.
BOOL UpdateWindow(HWND window);
// False when nothing is invalid; the rect receives the invalid part's bounds.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

}  // namespace platform
