// Long file names: which names an entry may carry, their pieces, and putting the pieces back
// together while a folder is read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/StorageResult.h"
#include "platform/storage/fat/DirectoryEntry.h"
#include "platform/storage/fat/FatConstants.h"

namespace platform::storage::fat {

// A name for a new entry: 1 to 255 UTF-16 characters, none below U+0020 nor any of
// " * / : < > ? \ |, not "." or "..", and not ending in a dot or a blank (such a name could
// not be opened by the name it was given).
Status ValidateName(std::u16string_view name);

// The pieces of `name`, in the order they are stored (the last piece first). The name ends
// with a zero character and 0xFFFF padding unless it fills its last piece exactly.
std::vector<LongEntry> MakeLongEntries(std::u16string_view name, std::uint8_t checksum);

// Gathers the long-name pieces that precede a short entry while a folder is scanned.
class LongNameCollector {
 public:
  void Reset() {
    nextOrdinal_ = 0;
    complete_ = false;
  }
  void Add(const LongEntry& piece);
  // The name the gathered pieces spell for a short entry with this checksum: nothing when the
  // pieces are incomplete, out of order or carry another checksum (orphans). Resets.
  std::optional<std::u16string> Take(std::uint8_t checksum);

 private:
  std::array<char16_t, kMaxLongNameEntries * kLongNameCharsPerEntry> chars_{};
  std::uint32_t pieces_ = 0;
  std::uint8_t nextOrdinal_ = 0;  // the ordinal the next piece must carry; 0: none may follow
  bool complete_ = false;         // the piece with ordinal 1 came last
  std::uint8_t checksum_ = 0;
};

}  // namespace platform::storage::fat
