// The new card wizard's rules, apart from its window: what each page must hold, checked in the
// order the user is told about it, the texts of the refusals, and how the entries of its lists
// become the values of the new card request. The wizard (shell/NewCardWizard.h) reads its
// fields, asks these and shows the answers. Pure functions; the card list is asked through the
// query the caller passes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardCreation.h"
#include "engine/CardEditing.h"

namespace new_card {

// The position entry the caller appends after the storage cards.
inline constexpr std::u16string_view kMainMemory = u"Main Memory";
inline constexpr std::u16string_view kMegabytes = u"MB";
inline constexpr std::u16string_view kNoEncryption = u"None";
inline constexpr std::u16string_view kCast128 = u"CAST-128";

inline constexpr std::size_t kMaxNameLength = 50;
inline constexpr std::int64_t kMaxMegabytes = 256;
inline constexpr std::uint32_t kMegabyte = 1048576;
// The size spin stops at these; only the checks hold the size to its limits.
inline constexpr double kSpinLowerBound = 1.0;
inline constexpr double kSpinUpperBound = 256.0;

enum class Check {
  Passed,
  NameEmpty,
  NameTooLong,
  NameSpecialCharacters,
  NameListed,
  CardFileListed,
  NameUnusable,  // a name card creation cannot take (engine::IsUsableCardName)
  SizeEmpty,
  NotEnoughMemory,
  SizeTooLarge,
  PasswordEmpty,
  RetypeEmpty,
  RetypeDiffers,
};

// What the user is told of a refusal; `freeBytes` is the free space the not-enough-memory text
// names, in whole megabytes. An empty text for Passed.
engine::UserMessage MessageOf(Check check, double freeBytes);

// True when a listed card whose card file exists has exactly this name (the path is then
// empty) or exactly this card file path (the name is then empty).
using ListedQuery = std::function<bool(std::u16string_view name, std::u16string_view cardFilePath)>;
// What card creation would refuse of this name at this position folder before writing anything
// (engine::CheckNewCardPlace); None when it would go ahead.
using CreationQuery = std::function<engine::CreateCardError(std::u16string_view name, std::u16string_view positionFolder)>;

// The first page as the user left it.
struct FirstPage {
  std::u16string_view typedName;
  std::u16string_view sizeText;
  bool megabytes = true;  // the unit list's first entry is chosen
  std::u16string_view positionFolder;
  double freeBytes = 0;   // on the position's volume
};

struct FirstPageAnswer {
  Check check = Check::Passed;
  std::u16string name;         // trimmed
  std::uint32_t sizeBytes = 0;  // when Passed
};

// Name (empty, over 50 characters, one of \ / : ? * ' " ( ) |, listed, its card file at this
// position listed, then what creation itself would refuse: a name it cannot take, one a root
// folder has, a card or key file there already), then size (empty, five characters or more,
// over 256 MB, over the free space). The first that fails is the answer.
FirstPageAnswer CheckFirstPage(const FirstPage& page, const ListedQuery& isListed,
                               const CreationQuery& creationRefuses = {});

// Password empty, retype empty, retype different; any non-empty password passes, however weak.
Check CheckPasswordPage(std::u16string_view password, std::u16string_view retyped);

// The typed name without white space at either end.
std::u16string TrimmedName(std::u16string_view typed);

// A storage card's name as the position list shows it: without backslashes at either end.
std::u16string ShownPosition(std::u16string_view storageCardName);
// "\" for Main Memory (and for no entry), "\" + name + "\" for a storage card.
std::u16string PositionFolderOf(std::u16string_view entry);
// The folder whose volume's free space counts for the entry.
std::u16string FreeSpaceFolderOf(std::u16string_view entry);

// Milliseconds of a time-out entry: "N mins" and "N hour(s)".
std::uint32_t TimeoutOf(std::u16string_view choice);

// The leading decimal digits of a text after any blanks, as a number; 0 when there are none.
// Numbers too large for any check stay too large rather than wrap.
std::int64_t NumberOf(std::u16string_view text);

// The size field's text after one step of its spin: up (`delta` above 0) adds 1 below 256,
// down takes 1 away above 1. Nothing for an empty field, which the spin leaves alone.
std::optional<std::u16string> SizeAfterStep(std::u16string_view sizeText, int delta);

}  // namespace new_card
