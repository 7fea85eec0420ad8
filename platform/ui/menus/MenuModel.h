// The process-wide table of this program's menus: the one place menus keep state. Every
// menu's items are guarded by the table's mutex; no window call is made while it is held.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/menus/Menus.h"

namespace platform::menus {

struct Item {
  UINT flags = 0;  // MF_SEPARATOR, MF_POPUP, MF_GRAYED, MF_DISABLED, MF_CHECKED
  UINT id = 0;
  HMENU submenu = nullptr;
  std::u16string text;
  UINT_PTR data = 0;

  bool separator() const { return (flags & MF_SEPARATOR) != 0; }
  bool popup() const { return submenu != nullptr; }
  bool enabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
  bool checked() const { return (flags & MF_CHECKED) != 0; }
};

struct Menu {
  std::vector<Item> items;
};

class MenuTable {
 public:
  static MenuTable& Get();

  std::mutex& mutex() { return mutex_; }

  // Callers hold mutex() for all of these.
  HMENU Add();
  Menu* Find(HMENU menu);
  void Remove(HMENU menu);
  // The menu and index of an item: by position in `menu`, or by command id in `menu` and its
  // submenus (depth first).
  struct Place {
    Menu* menu = nullptr;
    std::size_t index = 0;
    Item& item() const { return menu->items[index]; }
  };
  std::optional<Place> Locate(HMENU menu, UINT item, UINT flags) { return Locate(menu, item, flags, 0); }

 private:
  // Menus nested deeper than this are not searched, so a menu made its own submenu cannot loop.
  static constexpr int kMaxDepth = 16;
  std::optional<Place> Locate(HMENU menu, UINT item, UINT flags, int depth);

  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Menu>> menus_;
  std::uintptr_t nextNumber_ = 0;
};

// A copy of a menu's items, taken under the lock, for drawing and hit-testing.
std::vector<Item> SnapshotItems(HMENU menu);

}  // namespace platform::menus
