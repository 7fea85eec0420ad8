// The framework's resource tables: dialog templates (in dialog units), icons and accelerator
// tables. Programs list them in their ResourceModule beside their menus, menu bars and strings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/ui/gdi/Icon.h"
#include "platform/ui/menus/Resources.h"
#include "platform/ui/window/MessageQueue.h"
#include "platform/ui/window/WindowTypes.h"

namespace platform {

inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CENTER = 0x0800;

// One control of a dialog template; place and size in dialog units.
struct DialogItemTemplate {
  std::u16string_view className;
  std::u16string_view text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::u16string_view caption;
  std::u16string_view fontFace = u"System";  // with DS_SETFONT
  int fontPoints = 8;
  std::span<const DialogItemTemplate> items = {};
};

// An icon drawn by the program at the size asked for (pixels, square).
struct IconResource {
  HICON (*draw)(int size) = nullptr;
};

inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;

struct Accelerator {
  std::uint8_t fVirt = FVIRTKEY;
  WORD key = 0;
  WORD cmd = 0;
};

struct AcceleratorTable {
  std::span<const Accelerator> entries;
};

using HACCEL = const AcceleratorTable*;

inline constexpr int IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0;

// LoadIconW: the icon at its standard size (32 per scale unit); LoadImageW: at the size
// asked for (0: standard). Null when the module has no such icon.
HICON LoadIconW(HINSTANCE instance, int id);
HICON LoadImageW(HINSTANCE instance, int id, int type, int width, int height, UINT flags);

HACCEL LoadAcceleratorsW(HINSTANCE instance, int id);
// A key-down that matches an entry is sent to the window as WM_COMMAND (MAKEWPARAM(cmd, 1), 0)
// and answers TRUE; anything else answers FALSE and is left to the caller.
BOOL TranslateAcceleratorW(HWND window, HACCEL table, const MSG* message);

}  // namespace platform
