// 8.3 names: whether a name is one already, the basis name and ~N numeric tail for a long
// name, and how a stored short name reads. Short names are bytes of the Windows-1252 code page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/StorageResult.h"
#include "platform/storage/fat/DirectoryEntry.h"

namespace platform::storage::fat {

struct ShortNameChoice {
  ShortNameBytes name{};
  std::uint8_t caseFlags = 0;
  bool needsLongName = true;
};

// The entry for `name` when it is itself a valid 8.3 name whose base and extension are each
// wholly upper or wholly lower case: then it needs no long name (lower case is kept with the
// case flags).
std::optional<ShortNameChoice> ExactShortName(std::u16string_view name);

struct BasisName {
  ShortNameBytes name{};
  bool lossy = false;  // something was dropped or replaced: a numeric tail is required
};
// Upper-cased, blanks and leading dots dropped, characters an 8.3 name cannot hold replaced
// by "_", base cut to 8 and extension (after the last dot) to 3 characters.
BasisName MakeBasisName(std::u16string_view longName);
// The basis with "~n" at the end of its base, the base cut to make room.
ShortNameBytes WithNumericTail(const ShortNameBytes& basis, std::uint32_t n);

// The short name for a new entry called `longName` in a folder where `taken` says which short
// names are in use. NoSpace when every tail up to ~999999 is taken.
Result<ShortNameChoice> ChooseShortName(std::u16string_view longName,
                                        const std::function<bool(const ShortNameBytes&)>& taken);

// "NAME.EXT" as the entry reads, lower-cased where its case flags say.
std::u16string ShortNameText(const ShortNameBytes& name, std::uint8_t caseFlags);

// The short name compared without regard to ASCII case, as folders compare them.
ShortNameBytes FoldShortName(const ShortNameBytes& name);

}  // namespace platform::storage::fat
