#include "platform/ui/menus/MenuModel.h"

namespace platform::menus {

MenuTable& MenuTable::Get() {
  // Never destroyed: menus may be touched by threads still running while the process ends.
  static MenuTable& table = *new MenuTable;
  return table;
}

HMENU MenuTable::Add() {
  // Numbers start high and step by 4 so a handle never looks like a small command id.
  nextNumber_ += 4;
  const std::uintptr_t number = 0x10000 + nextNumber_;
  menus_.emplace(number, std::make_unique<Menu>());
  return reinterpret_cast<HMENU>(number);
}

Menu* MenuTable::Find(HMENU menu) {
  const auto found = menus_.find(reinterpret_cast<std::uintptr_t>(menu));
  return found != menus_.end() ? found->second.get() : nullptr;
}

void MenuTable::Remove(HMENU menu) { menus_.erase(reinterpret_cast<std::uintptr_t>(menu)); }

std::optional<MenuTable::Place> MenuTable::Locate(HMENU handle, UINT item, UINT flags, int depth) {
  Menu* menu = Find(handle);
  if (menu == nullptr || depth > kMaxDepth) return std::nullopt;
  if ((flags & MF_BYPOSITION) != 0) {
    if (item >= menu->items.size()) return std::nullopt;
    return Place{menu, item};
  }
  for (std::size_t index = 0; index < menu->items.size(); ++index) {
    const Item& candidate = menu->items[index];
    if (!candidate.popup() && !candidate.separator() && candidate.id == item) return Place{menu, index};
  }
  for (const Item& candidate : menu->items) {
    if (!candidate.popup()) continue;
    if (auto inner = Locate(candidate.submenu, item, flags, depth + 1)) return inner;
  }
  return std::nullopt;
}

std::vector<Item> SnapshotItems(HMENU handle) {
  auto& table = MenuTable::Get();
  std::lock_guard lock(table.mutex());
  const Menu* menu = table.Find(handle);
  return menu != nullptr ? menu->items : std::vector<Item>();
}

}  // namespace platform::menus
