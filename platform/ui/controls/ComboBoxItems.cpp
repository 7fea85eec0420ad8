/*
 * Keeps a drop-down list's entries in a vector together with the selected index, -1 for none, and
 * keeps that index on the same entry as entries are inserted or removed. Comparison folds case for
 * ASCII and Latin-1 capitals, and it orders a shorter string before a longer one that begins with
 * it.
 */
#include "platform/ui/controls/ComboBoxItems.h"

#include <algorithm>

namespace platform::controls {

namespace {

char16_t Folded(char16_t character) {
  if (character >= u'A' && character <= u'Z') return static_cast<char16_t>(character + 32);
  // Latin-1 capitals from 0xC0 to 0xDE lie 32 below their small letters; 0xD7 in that range is a
  // sign, not a letter.
  if (character >= 0xC0 && character <= 0xDE && character != 0xD7) return static_cast<char16_t>(character + 32);
  return character;
}

int CompareFolded(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t left = Folded(a[i]);
    const char16_t right = Folded(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

const ComboBoxItems::Item* ComboBoxItems::At(int index) const {
  return index >= 0 && index < count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

ComboBoxItems::Item* ComboBoxItems::At(int index) {
  return index >= 0 && index < count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

int ComboBoxItems::Insert(std::u16string_view text, int index, bool sorted) {
  int position = index < 0 || index > count() ? count() : index;
  if (sorted) {
    position = 0;
    while (position < count() && CompareFolded(items_[static_cast<std::size_t>(position)].text, text) <= 0) ++position;
  }
  items_.insert(items_.begin() + position, Item{std::u16string(text), 0});
  // A selection at or after the new slot moves up one. With c selected in [a, c], inserting b at 1
  // leaves the selection on c, now at 2.
  if (selection_ >= position) ++selection_;
  return position;
}

int ComboBoxItems::Remove(int index) {
  if (!At(index)) return -1;
  items_.erase(items_.begin() + index);
  if (selection_ == index) {
    selection_ = -1;
  } else if (selection_ > index) {
    --selection_;
  }
  return count();
}

void ComboBoxItems::Clear() {
  items_.clear();
  selection_ = -1;
}

bool ComboBoxItems::Select(int index) {
  selection_ = At(index) ? index : -1;
  return selection_ >= 0;
}

int ComboBoxItems::Find(std::u16string_view prefix, int after, bool exact) const {
  const int total = count();
  // With 3 entries and after = 1, the search visits 2, 0, 1. An empty list answers -1 at once.
  const int start = after < 0 || after >= total ? 0 : after + 1;
  for (int step = 0; step < total; ++step) {
    const int index = (start + step) % total;
    const std::u16string_view text = items_[static_cast<std::size_t>(index)].text;
    const bool matches = exact ? CompareFolded(text, prefix) == 0
                               : text.size() >= prefix.size() && CompareFolded(text.substr(0, prefix.size()), prefix) == 0;
    if (matches) return index;
  }
  return -1;
}

}  // namespace platform::controls
