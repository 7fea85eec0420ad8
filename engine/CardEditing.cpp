/*
 * Checks and carries out the edits offered on a card: changing its password, renaming it, changing
 * its time-out, resizing it, deleting it, and adding an existing card file to the list. Each check
 * returns an enum, and a MessageOf overload turns that enum into the text and icon shown to the
 * user, so checking and showing stay apart. Edits to the card file read its header, change one
 * field and write it back. List edits go through CardListStore. The device overload of PlanResize
 * gathers ResizeFacts from the card file, its header and its volume, then hands them to the
 * overload that only computes.
 */
#include "engine/CardEditing.h"

#include <algorithm>

#include "engine/CardKey.h"
#include "engine/CardName.h"
#include "engine/KeyFile.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/files/DiskSpace.h"
#include "platform/files/File.h"
#include "platform/files/FileOperations.h"

namespace engine {
namespace {

constexpr std::uint32_t kMinuteMs = 60000;
constexpr std::uint32_t kHourMs = 3600000;
constexpr std::uint32_t kMiB = 1u << 20;
// Never more than the longest choice of the time-out list: the driver counts it in 32 bits.
constexpr std::uint32_t kMaxTimeoutMs = 3 * kHourMs;
// The characters the properties dialog names as special in its own message.
constexpr std::u16string_view kSpecialNameCharacters = u"\\/:?*'\"()|";

// Only these four count as blanks when trimming a typed name; any other whitespace stays part of
// it.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The data area the driver serves follows the card file's first 1024 bytes.
constexpr std::uint64_t kCardFileOverhead = 1024;

// A header no card file could have: cards are made in whole sectors, with a password flag of 0
// or 1, and never more in use than they hold.
bool IsPlausibleHeader(const CardHeader& header) {
  // Example: size 1048576, used 0, flag 1 and time-out 600000 pass; a size of 1000 fails because
  // 1000 % 512 = 488.
  return header.size != 0 && header.size % 512 == 0 && header.passwordRequired <= 1 && header.used <= header.size &&
         header.timeout <= kMaxTimeoutMs;
}

// Zero when the file cannot be opened or its size cannot be had; AddExistingCard then sees a file
// too short for a header, and PlanResize counts nothing as already on the volume.
std::uint64_t HostFileLength(const platform::Device& device, std::u16string_view path) {
  std::optional<platform::File> file = platform::File::Open(device, path, "rb");
  if (!file) return 0;
  return file->Size().value_or(0);
}

// The folder of a device path, with its final backslash; empty for a bare name.
std::u16string_view FolderOf(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(0, slash + 1);
}

}  // namespace

// ---- Password ----------------------------------------------------------------------------------

PasswordChange ChangeCardPassword(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::u16string_view oldPassword, std::u16string_view newPassword,
                                  std::u16string_view retypedPassword) {
  // The empty checks come before any key file is read.
  if (oldPassword.empty()) return PasswordChange::OldEmpty;
  if (newPassword.empty()) return PasswordChange::NewEmpty;
  if (retypedPassword.empty()) return PasswordChange::RetypeEmpty;
  const std::u16string keyFile = KeyFilePathOf(cardFilePath);
  CardKey key;
  // The old password is checked before the retype is compared, so a wrong old password is reported
  // even when the retype also differs; any failure of ReadKeyFile comes out as OldInvalid.
  if (!ReadKeyFile(device, keyFile, oldPassword, key)) return PasswordChange::OldInvalid;
  if (retypedPassword != newPassword) return PasswordChange::RetypeDiffers;
  if (!IsUsablePassword(newPassword)) return PasswordChange::NewUnusable;
  // The key file is replaced whole through a file beside it (WriteFileWhole).
  return ChangeKeyFilePassword(device, keyFile, oldPassword, newPassword) ? PasswordChange::Changed
                                                                          : PasswordChange::Failed;
}

// Failed falls out of the switch to the closing return, which also covers any value outside the
// enumerators.
UserMessage MessageOf(PasswordChange result) {
  switch (result) {
    case PasswordChange::Changed:
      return {u"Password is changed!", kMessageIconInformation};
    case PasswordChange::OldEmpty:
      return {u"You must enter old password!", kMessageIconExclamation};
    case PasswordChange::NewEmpty:
      return {u"Please enter new password!", kMessageIconExclamation};
    case PasswordChange::RetypeEmpty:
      return {u"Please retype new password!", kMessageIconExclamation};
    case PasswordChange::OldInvalid:
      return {u"Old Password is not valid!", kMessageIconStop};
    case PasswordChange::RetypeDiffers:
      return {u"Retype password does not match!", kMessageIconStop};
    case PasswordChange::NewUnusable:
      return {u"A password may hold only characters up to U+00FF.", kMessageIconStop};
    case PasswordChange::Failed:
      break;
  }
  return {u"Changing password is failed!", kMessageIconStop};
}

// Only these two results close the dialog; every other result leaves it open with its fields.
bool EndsPasswordDialog(PasswordChange result) {
  return result == PasswordChange::Changed || result == PasswordChange::Failed;
}

// ---- Name --------------------------------------------------------------------------------------

std::u16string TrimmedName(std::u16string_view typedName) {
  while (!typedName.empty() && IsBlank(typedName.front())) typedName.remove_prefix(1);
  while (!typedName.empty() && IsBlank(typedName.back())) typedName.remove_suffix(1);
  return std::u16string(typedName);
}

NameCheck CheckCardName(const platform::Device& device, const CardListStore& store, std::u16string_view typedName,
                        std::u16string_view ownName) {
  // Every check works on the trimmed name, so leading or trailing blanks never count toward the
  // length limit.
  const std::u16string name = TrimmedName(typedName);
  if (name.empty()) return NameCheck::Empty;
  if (name.size() > kMaxCardNameLength) return NameCheck::TooLong;
  // Example: "A:B" stops here as SpecialCharacters before IsUsableCardName is asked.
  if (name.find_first_of(kSpecialNameCharacters) != std::u16string::npos) return NameCheck::SpecialCharacters;
  if (!IsUsableCardName(name)) return NameCheck::Unusable;
  // The card's own name, even in other letter case, is its own subkey and its own mount folder.
  if (platform::EqualsNoCase(name, ownName)) return NameCheck::Usable;
  // The comparison ignores letter case, so "Work" is Taken when "WORK" is listed.
  for (const ListedCard& card : store.ListExistingCards()) {
    if (platform::EqualsNoCase(card.name, name)) return NameCheck::Taken;
  }
  // A folder of that name in the device root would clash with the card's mount folder.
  if (device.Exists(u"\\" + name)) return NameCheck::Taken;
  return NameCheck::Usable;
}

UserMessage MessageOf(NameCheck result) {
  switch (result) {
    case NameCheck::Usable:
      return {};
    case NameCheck::Empty:
      return {u"Card name is empty! Enter card name please."};
    case NameCheck::TooLong:
      return {u"Card name is too long! Please re-enter card name please."};
    case NameCheck::SpecialCharacters:
      return {u"Card name must not contain special characters."};
    case NameCheck::Unusable:
      return {std::u16string(kUnusableCardNameText)};
    case NameCheck::Taken:
      break;
  }
  return {u"This name is existing, please choose another name."};
}

// ---- Time-out ----------------------------------------------------------------------------------

std::u16string TimeoutText(std::uint32_t timeoutMs) {
  // Example: 5400000 ms is 1 hour by integer division and shows "1 hour", dropping the half hour;
  // 1800000 ms has hours 0 and shows "30 mins".
  const std::uint32_t hours = timeoutMs / kHourMs;
  if (hours == 0) return platform::Format(u"%d mins", static_cast<int>(timeoutMs / kMinuteMs));
  if (hours == 1) return u"1 hour";
  return platform::Format(u"%d hours", static_cast<int>(hours));
}

std::uint32_t TimeoutOfText(std::u16string_view text) {
  // "N mins" or "N hour(s)": the unit is the last five characters, the number before them.
  if (text.size() < 5) return 0;
  // Example: "30 mins" gives unit "mins" and number 30, so 1800000; "1 hour" trims " hour" to
  // "hour", so 3600000. Any unit other than "mins" counts as hours, and digits stop at the first
  // non-digit, so text not starting with a digit gives 0.
  const std::u16string unit = platform::TrimLeft(text.substr(text.size() - 5));
  std::uint32_t number = 0;
  for (char16_t c : text.substr(0, text.size() - 5)) {
    if (c < u'0' || c > u'9') break;
    number = number * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  return number * (unit == u"mins" ? kMinuteMs : kHourMs);
}

// ---- Writing a card's changes ------------------------------------------------------------------

CardEditResult WriteCardTimeout(const platform::Device& device, std::u16string_view cardFilePath,
                                std::uint32_t timeoutMs) {
  // A failure to read or to write the header is reported as NotFound; the other header fields are
  // written back as read.
  std::optional<CardHeaderReading> reading = ReadCardHeader(device, cardFilePath);
  if (!reading) return CardEditResult::NotFound;
  reading->header.timeout = timeoutMs;
  return WriteCardHeader(device, cardFilePath, reading->header) ? CardEditResult::Done : CardEditResult::NotFound;
}

CardEditResult RenameListedCard(CardListStore& store, std::u16string_view oldName, std::u16string_view newName,
                                std::u16string_view cardFilePath) {
  // Removing first means a refused removal leaves the list as it was.
  if (!store.RemoveCardFromList(oldName)) return CardEditResult::Refused;
  if (store.AddCardToList(newName, cardFilePath)) return CardEditResult::Done;
  // A card must not drop out of the list because its new entry could not be written.
  store.AddCardToList(oldName, cardFilePath);
  return CardEditResult::Refused;
}

CardEditResult WriteResizedHeader(const platform::Device& device, std::u16string_view cardFilePath,
                                  std::uint32_t newSize) {
  // The same read-change-write as WriteCardTimeout, with the size field.
  std::optional<CardHeaderReading> reading = ReadCardHeader(device, cardFilePath);
  if (!reading) return CardEditResult::NotFound;
  reading->header.size = newSize;
  return WriteCardHeader(device, cardFilePath, reading->header) ? CardEditResult::Done : CardEditResult::NotFound;
}

// ---- Resize checks -----------------------------------------------------------------------------

ResizePlan PlanResize(const ResizeFacts& facts, std::int64_t megabytes) {
  ResizePlan plan;
  // Both bounds are compared as signed 64-bit values before the cast to unsigned, so out-of-range
  // entries never reach the multiply.
  if (megabytes > static_cast<std::int64_t>(kMaxResizeMegabytes)) {
    plan.check = ResizeCheck::TooLarge;
    return plan;
  }
  if (megabytes < static_cast<std::int64_t>(kMinResizeMegabytes)) {
    plan.check = ResizeCheck::TooSmall;
    return plan;
  }
  // Example: 100 MB gives 100 × 1048576 = 104857600 bytes, computed in 32 bits.
  plan.newSize = static_cast<std::uint32_t>(megabytes) * kMiB;
  // The card file holds its data area already up to its present length; only the growth needs
  // room on its volume.
  const std::uint64_t needed = plan.newSize + kCardFileOverhead;
  // Without a free-space figure the check is skipped, and a card file already as long as needed
  // asks for no room. Example: needed 104858624 with a file of 52429824 bytes asks for 52428800
  // free bytes.
  if (facts.freeBytes && needed > facts.cardFileLength && *facts.freeBytes < needed - facts.cardFileLength) {
    plan.check = ResizeCheck::NotEnoughSpace;
    // Whole megabytes, rounded down, for the message.
    plan.freeMegabytes = *facts.freeBytes / kMiB;
    return plan;
  }
  // Growing must leave more than 2% over the bytes in use: used 100 MB gives a threshold of 102
  // MB, so a new size of exactly 102 MB is CutsData.
  const std::uint64_t threshold = static_cast<std::uint64_t>(facts.usedBytes) * 51 / 50;
  // The card's volume spans its whole present size: any shrink cuts it off, whatever is in use,
  // and the card does not mount again until it is grown back.
  const bool shrinks = plan.newSize < facts.cardSize;
  plan.check = plan.newSize > threshold && !shrinks ? ResizeCheck::Fits : ResizeCheck::CutsData;
  return plan;
}

ResizePlan PlanResize(const platform::Device& device, std::u16string_view cardFilePath, std::uint32_t usedBytes,
                      std::int64_t megabytes) {
  ResizeFacts facts;
  // A card file that cannot be opened gives length 0, so the full needed size is compared with the
  // free space.
  facts.cardFileLength = HostFileLength(device, cardFilePath);
  if (const std::optional<CardHeaderReading> reading = ReadCardHeader(device, cardFilePath)) {
    facts.cardSize = reading->header.size;
  }
  facts.usedBytes = usedBytes;
  const std::u16string folder(FolderOf(cardFilePath));
  if (const std::optional<platform::DiskSpace> space =
          platform::GetDiskFreeSpaceEx(device, folder.empty() ? u"\\" : folder)) {
    facts.freeBytes = space->totalFreeBytes;
  }
  return PlanResize(facts, megabytes);
}

UserMessage MessageOf(const ResizePlan& plan) {
  switch (plan.check) {
    case ResizeCheck::Fits:
      return {};
    case ResizeCheck::TooLarge:
      return {u"Size of card must be less than 4GB!", kMessageIconInformation};
    case ResizeCheck::TooSmall:
      return {u"Size of card must be at least 1 MB!", kMessageIconInformation};
    case ResizeCheck::NotEnoughSpace:
      // The free megabytes are capped at INT32_MAX for the %d argument.
      return {platform::Format(u"Not enough memory to resize card. Available memory is %d MB",
                               static_cast<int>(std::min<std::uint64_t>(plan.freeMegabytes, INT32_MAX))),
              kMessageIconInformation};
    case ResizeCheck::CutsData:
      break;
  }
  return {u"New size is too small, some data of this card will be corrupted!\n\nDo you realy want to resize this card?",
          kMessageOkCancel | kMessageIconInformation};
}

// ---- Delete ------------------------------------------------------------------------------------

bool DeleteCardFiles(const platform::Device& device, CardListStore& store, std::u16string_view name,
                     std::u16string_view cardFilePath) {
  // Removing the entry needs the card file to exist, so it goes first.
  const bool unlisted = store.RemoveCardFromList(name);
  // With no card file path only the list entry is removed, and whether that worked is the result.
  if (cardFilePath.empty()) return unlisted;
  // A failed delete counts as done when the file can no longer be opened, so a card file that was
  // already gone does not stop the delete; it fails only while the file remains.
  if (!platform::DeleteFile(device, cardFilePath) && platform::File::Open(device, cardFilePath, "rb")) return false;
  // The key file's deletion is not checked: a card without a password has no key file.
  platform::DeleteFile(device, KeyFilePathOf(cardFilePath));
  return true;
}

// ---- Add an existing card ----------------------------------------------------------------------

std::u16string CardNameOfFile(std::u16string_view cardFilePath) {
  // Example: \Cards\My card.nbl gives My card; only the last dot ends the name, so a.b.nbl gives
  // a.b.
  std::u16string_view name = cardFilePath.substr(FolderOf(cardFilePath).size());
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

AddedCard AddExistingCard(const platform::Device& device, CardListStore& store, std::u16string_view cardFilePath) {
  AddedCard added;
  // Paths are compared exactly, letter case included.
  for (const ListedCard& card : store.ListAllCards()) {
    if (card.file == cardFilePath) {
      added.check = AddCheck::AlreadyListed;
      return added;
    }
  }
  const std::optional<CardHeaderReading> reading = ReadCardHeader(device, cardFilePath);
  if (!reading) {
    added.check = AddCheck::Unreadable;
    return added;
  }
  // Files shorter than a full header are refused even when the header fields could be read.
  if (HostFileLength(device, cardFilePath) < kCardHeaderFillerEnd || !IsPlausibleHeader(reading->header)) {
    added.check = AddCheck::NotACardFile;
    return added;
  }
  // A header asking for a password needs the key file that KeyFilePathOf names beside the card
  // file.
  if (reading->header.passwordRequired != 0 && !device.Exists(KeyFilePathOf(cardFilePath))) {
    added.check = AddCheck::KeyFileMissing;
    return added;
  }
  const std::u16string name = CardNameOfFile(cardFilePath);
  if (!IsUsableCardName(name)) {
    added.check = AddCheck::NameUnusable;
    return added;
  }
  // Another card of that name, in any letter case, would lose its entry to this one.
  if (CheckCardName(device, store, name, u"") == NameCheck::Taken) {
    added.check = AddCheck::NameTaken;
    return added;
  }
  store.AddCardToList(name, cardFilePath);
  // The record takes the header's fields and the size and used texts as ReadCardHeader gave them,
  // and the card is listed as not mounted.
  CardRecord& record = added.record;
  record.name = name;
  record.file = cardFilePath;
  record.mounted = false;
  record.size = reading->header.size;
  record.sizeText = reading->sizeText;
  record.used = reading->header.used;
  record.usedText = reading->usedText;
  record.timeout = reading->header.timeout;
  record.passwordRequired = reading->header.passwordRequired;
  return added;
}

UserMessage MessageOf(AddCheck check, std::u16string_view cardFilePath) {
  switch (check) {
    case AddCheck::Added:
      return {};
    case AddCheck::AlreadyListed:
      return {u"Add failed! This card is existing."};
    case AddCheck::Unreadable:
      return {u"Add failed! Get disk info is not success."};
    case AddCheck::NotACardFile:
      return {u"Add failed! This file is not a card file."};
    case AddCheck::KeyFileMissing:
      // The message names the key file's full path, where it was looked for.
      return {platform::Format(u"Add failed! File %s is required but not found.", KeyFilePathOf(cardFilePath))};
    case AddCheck::NameUnusable:
      return {u"Add failed! " + std::u16string(kUnusableCardNameText)};
    case AddCheck::NameTaken:
      break;
  }
  // The name is derived again from the file path, as AddExistingCard derived it.
  return {u"Add failed! A card named " + CardNameOfFile(cardFilePath) + u" exists already."};
}

}  // namespace engine
