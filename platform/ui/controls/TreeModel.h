// The items of a tree view and their order, apart from any window. Items are named by numbers
// that are never reused, so a deleted item's handle names nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls/TreeView.h"

namespace platform::controls {

class TreeModel {
 public:
  struct Item {
    std::u16string text;
    int image = 0;
    int selectedImage = 0;
    int childrenMark = 0;  // 1: has children to show even before any is inserted
    UINT state = 0;        // TVIS_* bits
    LPARAM param = 0;
    HTREEITEM parent = nullptr;  // null for a top-level item
    std::vector<HTREEITEM> children;
  };

  Item* Find(HTREEITEM item);
  const Item* Find(HTREEITEM item) const;
  std::size_t count() const { return items_.size(); }
  const std::vector<HTREEITEM>& roots() const { return roots_; }

  // Null when the parent or the insertion point names no item.
  HTREEITEM Insert(const TVINSERTSTRUCTW& insert);
  // The item and all below it, deepest first, in the order they must be deleted.
  std::vector<HTREEITEM> Subtree(HTREEITEM item) const;
  void Erase(HTREEITEM item);  // the item alone; its children must be gone

  // Children or the mark: the item can be expanded.
  bool Expandable(HTREEITEM item) const;
  // Depth from the top level (0).
  int Level(HTREEITEM item) const;

  // The items a person sees, top to bottom: top-level items and the children of expanded ones.
  std::vector<HTREEITEM> VisibleItems() const;
  HTREEITEM Sibling(HTREEITEM item, int direction) const;

 private:
  std::vector<HTREEITEM>* SiblingsOf(HTREEITEM parent);
  const std::vector<HTREEITEM>* SiblingsOf(HTREEITEM parent) const;

  std::unordered_map<HTREEITEM, Item> items_;
  std::vector<HTREEITEM> roots_;
  std::uintptr_t lastNumber_ = 0;
};

}  // namespace platform::controls
