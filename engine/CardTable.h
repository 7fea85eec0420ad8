// The card table: the card records in the order of the card list's rows (row i shows record i).
// Lookups by name take the first record whose name matches exactly, case included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CardRecord.h"

namespace engine {

class CardTable {
 public:
  // The record becomes the last entry; answers its index.
  std::size_t AppendRecord(const CardRecord& record);
  // Removes up to count records from the index on; later records move up. Records past the
  // end are not there to remove.
  void RemoveRecordAt(std::size_t index, std::size_t count = 1);
  // Stores the record at the index; an index past the end grows the table with empty records.
  void SetRecordAt(std::size_t index, const CardRecord& record);

  std::optional<CardRecord> FindRecordByName(std::u16string_view name) const;
  // Replaces the first record with this name by the given one, which may carry a new name.
  bool UpdateRecordByName(std::u16string_view name, const CardRecord& record);
  // The card file of the first record with this name; empty when there is none.
  std::u16string FilePathByName(std::u16string_view name) const;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const CardRecord& operator[](std::size_t index) const { return records_.at(index); }
  const std::vector<CardRecord>& records() const { return records_; }

 private:
  std::vector<CardRecord>::iterator FindByName(std::u16string_view name);
  std::vector<CardRecord>::const_iterator FindByName(std::u16string_view name) const;

  std::vector<CardRecord> records_;
};

}  // namespace engine
