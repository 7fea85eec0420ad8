// UniqueMenu: the one owner of a menu handle, as from CreateMenu, CreatePopupMenu or LoadMenuW.
// When the owner goes the menu and its submenus are destroyed, once. A menu that becomes
// another's submenu (AppendMenuW or InsertMenuW with MF_POPUP) belongs to that menu from then
// on: hand it over with release(), so only the outer menu destroys it.
//
// Like the handle it holds, an owner may be made and dropped on any thread.
#pragma once

#include <memory>

#include "platform/ui/menus/Menus.h"

namespace platform {

struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};

using UniqueMenu = std::unique_ptr<HMENU__, MenuDestroyer>;

}  // namespace platform
