// What the user changes on a card besides mounting it: its password, name, time-out and size,
// deleting it, and adding a card file that is not listed. The checks and their order, the
// messages and the writes live here once; the card manager's dialogs and velnorctl only ask for
// the input and show what these answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/CardHeader.h"
#include "engine/CardListStore.h"
#include "engine/CardRecord.h"
#include "platform/files/Device.h"

namespace engine {

inline constexpr std::uint32_t kMessageOk = 0x00;               // MB_OK
inline constexpr std::uint32_t kMessageYesNo = 0x04;            // MB_YESNO
inline constexpr std::uint32_t kMessageOkCancel = 0x01;         // MB_OKCANCEL
inline constexpr std::uint32_t kMessageIconStop = 0x10;         // MB_ICONERROR
inline constexpr std::uint32_t kMessageIconExclamation = 0x30;  // MB_ICONEXCLAMATION
inline constexpr std::uint32_t kMessageIconInformation = 0x40;  // MB_ICONINFORMATION

// A text for the message box with its type word.
struct UserMessage {
  std::u16string text;
  std::uint32_t style = kMessageIconStop;

  bool operator==(const UserMessage&) const = default;
};

// ---- Password ----------------------------------------------------------------------------------

enum class PasswordChange { Changed, OldEmpty, NewEmpty, RetypeEmpty, OldInvalid, RetypeDiffers, NewUnusable, Failed };

// The change-password steps in their order: the three fields filled, the old password opening
// the card's key file, the retyped one equal to the new one, a new password the key file can
// hold; then the key file is rewritten beside the old one and renamed over it, so that an
// interruption leaves the old or the new file, never one that opens with neither password. The
// card key stays the same: a mounted card stays mounted and readable, the card file is untouched.
PasswordChange ChangeCardPassword(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::u16string_view oldPassword, std::u16string_view newPassword,
                                  std::u16string_view retypedPassword);
UserMessage MessageOf(PasswordChange result);
// True when the dialog ends after this result (after every attempt that reached the key file).
bool EndsPasswordDialog(PasswordChange result);

// ---- Name --------------------------------------------------------------------------------------

enum class NameCheck { Usable, Empty, TooLong, SpecialCharacters, Unusable, Taken };

// The name a user typed, trimmed of blanks at both ends, checked in the properties dialog's
// order, then against the one card name rule, then against the names in use: a listed card
// whose card file exists and whose name differs from `ownName` in letter case at most is the
// card itself; any other such card (in any letter case: the registry folds case, so the rename
// would overwrite it) or a folder in the device's root takes the name.
NameCheck CheckCardName(const platform::Device& device, const CardListStore& store, std::u16string_view typedName,
                        std::u16string_view ownName);
UserMessage MessageOf(NameCheck result);
std::u16string TrimmedName(std::u16string_view typedName);

// ---- Time-out ----------------------------------------------------------------------------------

// The time-out list of the properties dialog, in its order.
inline constexpr std::u16string_view kTimeoutChoices[] = {u"5 mins",  u"10 mins", u"15 mins", u"30 mins",
                                                           u"1 hour",  u"2 hours", u"3 hours"};
// The entry that shows a time-out: "N mins" below an hour, "1 hour", "N hours".
std::u16string TimeoutText(std::uint32_t timeoutMs);
// The milliseconds of a list entry's text.
std::uint32_t TimeoutOfText(std::u16string_view text);

// ---- Writing a card's changes ------------------------------------------------------------------

enum class CardEditResult { Done, NotFound, Refused };

// Writes the new time-out into the card file's header; NotFound when the file cannot be opened
// for writing ("Change timeout failed! Data file is not found").
CardEditResult WriteCardTimeout(const platform::Device& device, std::u16string_view cardFilePath,
                                std::uint32_t timeoutMs);
inline constexpr std::u16string_view kTimeoutFailedText = u"Change timeout failed! Data file is not found";

// Moves the card's list entry to the new name (already checked with CheckCardName). Refused when
// the old entry cannot be removed or the new one written; the old entry is then put back.
CardEditResult RenameListedCard(CardListStore& store, std::u16string_view oldName, std::u16string_view newName,
                                std::u16string_view cardFilePath);

inline constexpr std::u16string_view kRenameFailedText = u"Rename failed! The card list could not be changed.";

// The resize command's header write; NotFound when the file cannot be opened for writing
// ("Resize card is failed! Error when open card file.").
CardEditResult WriteResizedHeader(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::uint32_t newSize);
inline constexpr std::u16string_view kResizeFailedText = u"Resize card is failed! Error when open card file.";

// ---- Resize checks -----------------------------------------------------------------------------

inline constexpr std::uint32_t kMinResizeMegabytes = 1;
inline constexpr std::uint32_t kMaxResizeMegabytes = 4095;

enum class ResizeCheck { Fits, TooLarge, TooSmall, NotEnoughSpace, CutsData };

struct ResizePlan {
  ResizeCheck check = ResizeCheck::Fits;
  std::uint32_t newSize = 0;         // bytes, when the size is within bounds
  std::uint64_t freeMegabytes = 0;   // for NotEnoughSpace
};

// What a resize is checked against.
struct ResizeFacts {
  std::uint64_t cardFileLength = 0;            // the card file as it is now
  std::uint32_t cardSize = 0;                  // the header's size; 0 when it cannot be read
  std::uint32_t usedBytes = 0;                 // in use on the card
  std::optional<std::uint64_t> freeBytes;      // on the card file's volume; nothing when unknown
};

// Checks a new size in megabytes: within 1 to 4095 MB, room on the card file's volume for what
// the card file grows by, and whether it would cut off data (smaller than the card's present
// size, which its volume spans, or not above 102 % of the used bytes), which the user may still
// accept.
ResizePlan PlanResize(const ResizeFacts& facts, std::int64_t megabytes);
// The same for a card file on the device.
ResizePlan PlanResize(const platform::Device& device, std::u16string_view cardFilePath, std::uint32_t usedBytes,
                      std::int64_t megabytes);
UserMessage MessageOf(const ResizePlan& plan);
inline constexpr std::u16string_view kResizeConfirmText = u"Are you sure you want to resize this card?";

// ---- Delete ------------------------------------------------------------------------------------

inline constexpr std::u16string_view kDeleteConfirmText = u"Are you sure you want to delete this card?";
inline constexpr std::u16string_view kDeleteFailedText = u"Delete failed!";

// Removes the card's list entry, then its card file and key file. False, with the card file and
// key file left, when the card file is still there afterwards. A card file missing already is
// fine. The caller dismounts a mounted card first.
bool DeleteCardFiles(const platform::Device& device, CardListStore& store, std::u16string_view name,
                     std::u16string_view cardFilePath);

// ---- Add an existing card ----------------------------------------------------------------------

enum class AddCheck { Added, AlreadyListed, Unreadable, NotACardFile, KeyFileMissing, NameUnusable, NameTaken };

struct AddedCard {
  AddCheck check = AddCheck::Added;
  CardRecord record;  // valid when Added
};

// The card's name from its file path: the file name without its folder and extension.
std::u16string CardNameOfFile(std::u16string_view cardFilePath);

// Adds a card file to the list: refused when that path is listed already, when the file cannot
// be read or is not a card file (shorter than a header, or a header no card could have), when it needs a key file
// that is not beside it, or when its name cannot be used or is taken. Nothing is written then.
AddedCard AddExistingCard(const platform::Device& device, CardListStore& store, std::u16string_view cardFilePath);
UserMessage MessageOf(AddCheck check, std::u16string_view cardFilePath);

}  // namespace engine
