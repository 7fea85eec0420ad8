/*
 * Stores card records in a vector whose order matches the list rows; name lookups scan from the
 * front and take the first exact match, and every by-name method goes through FindByName.
 */
#include "engine/CardTable.h"

#include <algorithm>

namespace engine {

std::size_t CardTable::AppendRecord(const CardRecord& record) {
  records_.push_back(record);
  return records_.size() - 1;
}

void CardTable::RemoveRecordAt(std::size_t index, std::size_t count) {
  if (index >= records_.size()) return;
  // Example: with 5 records, index 3 and count 10 remove records 3 and 4 only.
  const std::size_t removable = std::min(count, records_.size() - index);
  const auto first = records_.begin() + static_cast<std::ptrdiff_t>(index);
  records_.erase(first, first + static_cast<std::ptrdiff_t>(removable));
}

void CardTable::SetRecordAt(std::size_t index, const CardRecord& record) {
  // Example: with 2 records, index 4 grows the table to 5, leaving records 2 and 3
  // default-constructed.
  if (index >= records_.size()) records_.resize(index + 1);
  records_[index] = record;
}

std::vector<CardRecord>::iterator CardTable::FindByName(std::u16string_view name) {
  return std::find_if(records_.begin(), records_.end(), [name](const CardRecord& r) { return r.name == name; });
}

std::vector<CardRecord>::const_iterator CardTable::FindByName(std::u16string_view name) const {
  return std::find_if(records_.begin(), records_.end(), [name](const CardRecord& r) { return r.name == name; });
}

std::optional<CardRecord> CardTable::FindRecordByName(std::u16string_view name) const {
  const auto found = FindByName(name);
  if (found == records_.end()) return std::nullopt;
  return *found;
}

bool CardTable::UpdateRecordByName(std::u16string_view name, const CardRecord& record) {
  const auto found = FindByName(name);
  if (found == records_.end()) return false;
  *found = record;
  return true;
}

std::u16string CardTable::FilePathByName(std::u16string_view name) const {
  const auto found = FindByName(name);
  // No match yields an empty path rather than an error.
  return found == records_.end() ? std::u16string() : found->file;
}

}  // namespace engine
