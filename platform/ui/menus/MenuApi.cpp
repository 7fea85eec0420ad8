// The menu calls over the menu table.
#include <algorithm>

#include "platform/core/Win32Errors.h"
#include "platform/ui/menus/MenuModel.h"
#include "platform/ui/menus/Resources.h"

namespace platform {

namespace {

using menus::Item;
using menus::Menu;
using menus::MenuTable;

constexpr std::uint32_t ERROR_INVALID_MENU_HANDLE = 1401;
constexpr std::uint32_t ERROR_MENU_ITEM_NOT_FOUND = 1456;
// The item flags that are stored as state and reported back by GetMenuState and GetMenuItemInfoW.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

std::optional<Item> MakeItem(UINT flags, UINT_PTR item, const char16_t* text) {
  Item made;
  // Only the state bits and MF_SEPARATOR are stored in flags; a separator gets no id, submenu or
  // text.
  made.flags = flags & (kStateBits | MF_SEPARATOR);
  if ((flags & MF_SEPARATOR) != 0) return made;
  if ((flags & MF_POPUP) != 0) {
    made.submenu = reinterpret_cast<HMENU>(item);
    // A popup must name a menu that is already in the table; otherwise no item is made and the
    // caller reports an invalid handle.
    if (MenuTable::Get().Find(made.submenu) == nullptr) return std::nullopt;
  } else {
    made.id = static_cast<UINT>(item);
  }
  made.text = text != nullptr ? text : u"";
  return made;
}

// Submenus are gathered before the menu leaves the table and are destroyed afterwards. A menu at
// depth 17 is still removed but its submenus are not, which bounds the recursion even when menus
// refer to each other.
void DestroyTree(MenuTable& table, HMENU handle, int depth) {
  Menu* menu = table.Find(handle);
  if (menu == nullptr) return;
  std::vector<HMENU> submenus;
  for (const Item& item : menu->items) {
    if (item.popup()) submenus.push_back(item.submenu);
  }
  table.Remove(handle);
  if (depth > 16) return;
  for (HMENU submenu : submenus) DestroyTree(table, submenu, depth + 1);
}

BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySubmenu) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  const auto place = table.Locate(menu, position, flags);
  if (!place) {
    // The last error tells a missing menu apart from a missing item.
    SetLastError(table.Find(menu) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Read before erase, which destroys the item.
  const HMENU submenu = place->item().submenu;
  place->menu->items.erase(place->menu->items.begin() + static_cast<std::ptrdiff_t>(place->index));
  // DeleteMenu destroys the detached submenu tree; RemoveMenu leaves it in the table.
  if (destroySubmenu && submenu != nullptr) DestroyTree(table, submenu, 0);
  return TRUE;
}

// Runs `change` on the located item and answers what it answers, or kNoMenuItem.
template <class Change>
DWORD ChangeItem(HMENU menu, UINT item, UINT flags, Change change) {
  auto& table = MenuTable::Get();
  // The table stays locked while change runs, so change may read and edit the located item
  // directly.
  std::lock_guard lock(table.mutex());
  const auto place = table.Locate(menu, item, flags);
  if (!place) return kNoMenuItem;
  return change(place->item());
}

}  // namespace

HMENU CreateMenu() {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Add();
}

// Menus and popup menus are the same kind of table entry.
HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  if (table.Find(menu) == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  DestroyTree(table, menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  return table.Find(menu) != nullptr ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR item, const char16_t* text) {
  // -1 as a UINT exceeds any item count and is clamped at insertion, so the item goes last.
  return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, item, text);
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR item, const char16_t* text) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  Menu* menu = table.Find(handle);
  auto made = MakeItem(flags, item, text);
  if (menu == nullptr || !made) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // A popup may not be the menu it is being inserted into.
  if (made->submenu == handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((flags & MF_BYPOSITION) != 0) {
    // Positions past the end append.
    const std::size_t index = std::min<std::size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(*made));
    return TRUE;
  }
  // By command, the new item goes into place->menu, the menu Locate reports, just before the found
  // item.
  const auto place = table.Locate(handle, position, MF_BYCOMMAND);
  if (!place) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  place->menu->items.insert(place->menu->items.begin() + static_cast<std::ptrdiff_t>(place->index), std::move(*made));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  return ChangeItem(menu, item, flags, [&](Item& found) -> DWORD {
    // Answers the previous grayed and disabled bits, and replaces them with the ones in flags, so
    // passing neither enables the item.
    const DWORD previous = found.flags & (MF_GRAYED | MF_DISABLED);
    found.flags = (found.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
  });
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  return ChangeItem(menu, item, flags, [&](Item& found) -> DWORD {
    // Answers the previous check bit and sets it from flags; without MF_CHECKED the item ends up
    // unchecked.
    const DWORD previous = found.flags & MF_CHECKED;
    found.flags = (found.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
  });
}

int GetMenuItemCount(HMENU handle) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  const Menu* menu = table.Find(handle);
  if (menu == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  // A negative position or a popup item answers -1 as a UINT; a missing item answers kNoMenuItem.
  if (position < 0) return static_cast<UINT>(-1);
  return ChangeItem(menu, static_cast<UINT>(position), MF_BYPOSITION,
                    [](Item& found) -> DWORD { return found.popup() ? static_cast<DWORD>(-1) : found.id; });
}

HMENU GetSubMenu(HMENU handle, int position) {
  if (position < 0) return nullptr;
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  const auto place = table.Locate(handle, static_cast<UINT>(position), MF_BYPOSITION);
  // Null when the item is missing; otherwise the item's submenu field.
  return place ? place->item().submenu : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  // Combines the stored state bits with MF_POPUP and MF_SEPARATOR, which are derived from the
  // item.
  return ChangeItem(menu, item, flags,
                    [](Item& found) -> DWORD { return (found.flags & kStateBits) | (found.popup() ? MF_POPUP : 0) |
                                                      (found.separator() ? MF_SEPARATOR : 0); });
}

int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int capacity, UINT flags) {
  std::u16string text;
  // The text is copied out under the lock and written to the buffer after the lock is released.
  if (ChangeItem(menu, item, flags, [&](Item& found) -> DWORD {
        text = found.text;
        return 0;
      }) == kNoMenuItem) {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
    return 0;
  }
  // Without a buffer the full length is answered; otherwise at most capacity - 1 units are copied
  // and terminated. For "Open File" and capacity 4 the buffer holds "Ope" and 3 is answered.
  if (buffer == nullptr) return static_cast<int>(text.size());
  if (capacity <= 0) return 0;
  const std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<Item> found;
  // A copy of the item is taken under the lock, and the fields are filled from that copy
  // afterwards.
  ChangeItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, [&](Item& located) -> DWORD {
    found = located;
    return 0;
  });
  if (!found) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if ((info->fMask & MIIM_STATE) != 0) info->fState = found->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if ((info->fMask & MIIM_ID) != 0) info->wID = found->id;
  if ((info->fMask & MIIM_SUBMENU) != 0) info->hSubMenu = found->submenu;
  if ((info->fMask & MIIM_DATA) != 0) info->dwItemData = found->data;
  // cch is both input and output: with a buffer it becomes the number of units copied, at most cch
  // - 1 plus the terminator; without one it becomes the full text length.
  if ((info->fMask & MIIM_TYPE) != 0) {
    info->fType = found->separator() ? MFT_SEPARATOR : MFT_STRING;
    if (info->dwTypeData != nullptr && info->cch > 0) {
      const std::size_t count = std::min<std::size_t>(found->text.size(), info->cch - 1);
      std::copy_n(found->text.begin(), count, info->dwTypeData);
      info->dwTypeData[count] = 0;
      info->cch = static_cast<UINT>(count);
    } else {
      info->cch = static_cast<UINT>(found->text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD result = ChangeItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, [&](Item& found) -> DWORD {
    if ((info->fMask & MIIM_STATE) != 0) found.flags = (found.flags & ~kStateBits) | (info->fState & kStateBits);
    if ((info->fMask & MIIM_ID) != 0) found.id = info->wID;
    if ((info->fMask & MIIM_DATA) != 0) found.data = info->dwItemData;
    // Only state, id, data and text are changed here, and a separator's text is left as it is.
    if ((info->fMask & MIIM_TYPE) != 0 && !found.separator()) {
      found.text = info->dwTypeData != nullptr ? info->dwTypeData : u"";
    }
    return 0;
  });
  if (result == kNoMenuItem) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

HMENU CreateMenuFromTemplate(const MenuTemplate& menuTemplate) {
  // An empty template makes no menu.
  if (menuTemplate.items.empty()) return nullptr;
  // Built depth first; a popup's items are made before the popup is appended.
  struct Builder {
    static HMENU Build(std::span<const MenuItemTemplate> items) {
      // Each CreateMenu and AppendMenuW call takes the table lock on its own, so the tree is not
      // built under a single lock.
      const HMENU menu = CreateMenu();
      for (const MenuItemTemplate& item : items) {
        if ((item.flags & MF_POPUP) != 0) {
          // The popup is built first, so its handle is already in the table when AppendMenuW
          // checks it.
          const HMENU popup = Build(item.popup);
          // The text is copied into a std::u16string so that AppendMenuW gets a NUL-terminated
          // pointer.
          const std::u16string text(item.text);
          AppendMenuW(menu, item.flags, reinterpret_cast<UINT_PTR>(popup), text.c_str());
        } else {
          const std::u16string text(item.text);
          AppendMenuW(menu, item.flags, item.id, text.c_str());
        }
      }
      return menu;
    }
  };
  return Builder::Build(menuTemplate.items);
}

HMENU LoadMenuW(HINSTANCE instance, int id) {
  const ResourceModule* module = ModuleOf(instance);
  const MenuTemplate* found = module != nullptr ? FindResource(module->menus, id) : nullptr;
  // An unknown instance and an unknown id both report ERROR_RESOURCE_NAME_NOT_FOUND.
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateMenuFromTemplate(*found);
}

}  // namespace platform
