/*
 * Keeps the items of a tree apart from any window. Each item lives in a hash map keyed by its
 * handle, while order is held separately in roots_ and in each item's children list, with a parent
 * link back. Erase unlinks one item only, so whole branches are removed by walking Subtree, whose
 * children-first order empties each item before it is erased. VisibleItems and Sibling read the
 * same lists to answer questions about the display.
 */
#include "platform/ui/controls/TreeModel.h"

#include <algorithm>

#include "platform/ui/controls/ListViewModel.h"

namespace platform::controls {

TreeModel::Item* TreeModel::Find(HTREEITEM item) {
  const auto found = items_.find(item);
  return found != items_.end() ? &found->second : nullptr;
}

const TreeModel::Item* TreeModel::Find(HTREEITEM item) const {
  const auto found = items_.find(item);
  return found != items_.end() ? &found->second : nullptr;
}

// A null parent means the top level. A parent handle missing from the map yields null, which
// Insert turns into failure.
std::vector<HTREEITEM>* TreeModel::SiblingsOf(HTREEITEM parent) {
  if (parent == nullptr) return &roots_;
  Item* found = Find(parent);
  return found ? &found->children : nullptr;
}

const std::vector<HTREEITEM>* TreeModel::SiblingsOf(HTREEITEM parent) const {
  if (parent == nullptr) return &roots_;
  const Item* found = Find(parent);
  return found ? &found->children : nullptr;
}

HTREEITEM TreeModel::Insert(const TVINSERTSTRUCTW& insert) {
  // TVI_ROOT and null both mean the top level, so both are stored as a null parent.
  const HTREEITEM parent = insert.hParent == TVI_ROOT ? nullptr : insert.hParent;
  std::vector<HTREEITEM>* siblings = SiblingsOf(parent);
  if (siblings == nullptr) return nullptr;
  Item made;
  const TVITEMW& source = insert.item;
  if ((source.mask & TVIF_TEXT) != 0 && source.pszText != nullptr) made.text = source.pszText;
  if ((source.mask & TVIF_IMAGE) != 0) made.image = source.iImage;
  if ((source.mask & TVIF_SELECTEDIMAGE) != 0) made.selectedImage = source.iSelectedImage;
  if ((source.mask & TVIF_CHILDREN) != 0) made.childrenMark = source.cChildren;
  // TVIS_SELECTED is always dropped here, and only the state bits named in stateMask are taken.
  if ((source.mask & TVIF_STATE) != 0) made.state = source.state & source.stateMask & ~TVIS_SELECTED;
  if ((source.mask & TVIF_PARAM) != 0) made.param = source.lParam;
  made.parent = parent;

  // The end is the default, used for TVI_LAST and also for a null hInsertAfter.
  auto position = siblings->end();
  if (insert.hInsertAfter == TVI_FIRST) {
    position = siblings->begin();
  } else if (insert.hInsertAfter == TVI_SORT) {
    // The new item goes before the first sibling that compares greater, so equal texts land after
    // existing ones. For example, siblings "apple" and "cherry" with a new "banana" give position
    // 1.
    position = std::find_if(siblings->begin(), siblings->end(), [&](HTREEITEM sibling) {
      return CompareTextsFolded(Find(sibling)->text, made.text) > 0;
    });
  } else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr) {
    const auto after = std::find(siblings->begin(), siblings->end(), insert.hInsertAfter);
    if (after == siblings->end()) return nullptr;
    position = after + 1;
  }
  // The counter is bumped before use, so the first handle is 1 and no handle is null.
  const HTREEITEM handle = reinterpret_cast<HTREEITEM>(++lastNumber_);
  siblings->insert(position, handle);
  items_.emplace(handle, std::move(made));
  return handle;
}

// Post-order: for A with children B (holding C) and D the result is C, B, D, A. An unknown handle
// gives an empty list.
std::vector<HTREEITEM> TreeModel::Subtree(HTREEITEM item) const {
  std::vector<HTREEITEM> order;
  const Item* found = Find(item);
  if (!found) return order;
  for (HTREEITEM child : found->children) {
    const std::vector<HTREEITEM> below = Subtree(child);
    order.insert(order.end(), below.begin(), below.end());
  }
  order.push_back(item);
  return order;
}

void TreeModel::Erase(HTREEITEM item) {
  const Item* found = Find(item);
  if (!found) return;
  if (std::vector<HTREEITEM>* siblings = SiblingsOf(found->parent)) std::erase(*siblings, item);
  items_.erase(item);
}

bool TreeModel::Expandable(HTREEITEM item) const {
  const Item* found = Find(item);
  return found && (!found->children.empty() || found->childrenMark != 0);
}

int TreeModel::Level(HTREEITEM item) const {
  int level = 0;
  // Counts parent links up to a top-level item, so a grandchild of a root gives 2.
  for (const Item* found = Find(item); found && found->parent; found = Find(found->parent)) ++level;
  return level;
}

std::vector<HTREEITEM> TreeModel::VisibleItems() const {
  std::vector<HTREEITEM> visible;
  // Depth first, children of expanded items right after them.
  std::vector<HTREEITEM> pending(roots_.rbegin(), roots_.rend());
  // pending is a stack, so roots and children are pushed reversed to pop in order: an expanded R1
  // with a and b, then R2, gives R1, a, b, R2. Items below a collapsed item are skipped even if
  // they are expanded themselves.
  while (!pending.empty()) {
    const HTREEITEM item = pending.back();
    pending.pop_back();
    visible.push_back(item);
    const Item* found = Find(item);
    if (found && (found->state & TVIS_EXPANDED) != 0) pending.insert(pending.end(), found->children.rbegin(), found->children.rend());
  }
  return visible;
}

HTREEITEM TreeModel::Sibling(HTREEITEM item, int direction) const {
  const Item* found = Find(item);
  if (!found) return nullptr;
  const std::vector<HTREEITEM>* siblings = SiblingsOf(found->parent);
  const auto at = std::find(siblings->begin(), siblings->end(), item);
  // direction is an offset in the parent's list, 1 for the next sibling and -1 for the previous.
  // Stepping past either end gives null.
  const auto index = (at - siblings->begin()) + direction;
  if (index < 0 || index >= static_cast<long>(siblings->size())) return nullptr;
  return (*siblings)[static_cast<std::size_t>(index)];
}

}  // namespace platform::controls
