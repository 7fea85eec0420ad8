// The entries of a drop-down list and its selection, apart from any window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window/WindowTypes.h"

namespace platform::controls {

class ComboBoxItems {
 public:
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };

  int count() const { return static_cast<int>(items_.size()); }
  int selection() const { return selection_; }
  const Item* At(int index) const;
  Item* At(int index);

  // Answers the new entry's index. With `sorted` the entry goes before the first one that
  // sorts after it (without regard to case); else at `index`, -1 meaning the end.
  int Insert(std::u16string_view text, int index, bool sorted);
  // Answers the number of entries left, or -1 for a bad index. The selection follows.
  int Remove(int index);
  void Clear();
  // -1 or a bad index: no selection. Answers whether an entry is selected now.
  bool Select(int index);

  // The first entry after `after` (wrapping round; -1: from the top) that begins with `prefix`
  // (exact: equals it), without regard to case; -1 when none.
  int Find(std::u16string_view prefix, int after, bool exact) const;

 private:
  std::vector<Item> items_;
  int selection_ = -1;
};

}  // namespace platform::controls
