/*
 * Looks up icons and accelerator tables in the program's resource module and applies accelerators.
 * A key-down whose key and Shift and Control states match an entry is sent to the window as a
 * command.
 */
#include "platform/ui/framework/ResourceTables.h"

#include <algorithm>

#include "platform/ui/window/Screen.h"
#include "platform/ui/window/User.h"

namespace platform {

HICON LoadImageW(HINSTANCE instance, int id, int type, int width, int height, UINT /*flags*/) {
  const ResourceModule* module = ModuleOf(instance);
  const IconResource* icon = module != nullptr && type == IMAGE_ICON ? FindResource(module->icons, id) : nullptr;
  if (icon == nullptr || icon->draw == nullptr) return nullptr;
  const int scale = CurrentScreenScale();
  // Uses the larger of width and height; when neither is positive the size is 32 per scale unit,
  // for example 64 at scale 2.
  const int size = std::max(width, height) > 0 ? std::max(width, height) : 32 * scale;
  return icon->draw(size);
}

HICON LoadIconW(HINSTANCE instance, int id) { return LoadImageW(instance, id, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR); }

HACCEL LoadAcceleratorsW(HINSTANCE instance, int id) {
  const ResourceModule* module = ModuleOf(instance);
  return module != nullptr ? FindResource(module->accelerators, id) : nullptr;
}

BOOL TranslateAcceleratorW(HWND window, HACCEL table, const MSG* message) {
  if (table == nullptr || message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  const bool shift = (GetAsyncKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
  const bool control = (GetAsyncKeyState(0x11) & 0x8000) != 0;
  for (const Accelerator& entry : table->entries) {
    // An entry matches only when its Shift and Control flags equal the keys' current states
    // exactly, so Shift plus a key never matches an entry for the plain key.
    if (entry.key != message->wParam || ((entry.fVirt & FSHIFT) != 0) != shift ||
        ((entry.fVirt & FCONTROL) != 0) != control) {
      continue;
    }
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace platform
