/*
 * Carries out the new card wizard's rules without touching its window. CheckFirstPage trims the
 * typed name and tests it in a fixed order: its form, then the caller's listed query (once by
 * name, once by card file path), then the optional creation query. Only then does it parse and
 * bound the size. The first failure goes back together with the trimmed name. MessageOf turns a
 * Check into the text and icon the user sees. NumberOf is the one digit parser behind the size
 * check, the spin step and the time-out, and the position helpers map a list entry to the
 * request's folder or to the folder whose free space counts.
 */
#include "shell/NewCardWizardRules.h"

#include <algorithm>
#include <limits>

#include "engine/CardCreation.h"
#include "engine/CardOperations.h"
#include "platform/core/Format.h"

namespace new_card {
namespace {

// A name holding any one of these characters is refused, wherever it stands in the name.
constexpr std::u16string_view kSpecialCharacters = u"\\/:?*'\"()|";
// The size field takes at most four digits; a fifth is refused as more than any volume holds.
constexpr std::size_t kLongestSizeText = 4;
constexpr std::u16string_view kMinutesWord = u"mins";
// The number is what is left after the last 4 characters ("mins") or 5 ("hours", " hour").
constexpr std::size_t kMinutesSuffix = 4;
constexpr std::size_t kHoursSuffix = 5;
constexpr std::uint32_t kMinuteMs = 60000;
constexpr std::uint32_t kHourMs = 3600000;

// Only the space and the control characters tab through carriage return count as blanks; any other
// character stays part of the name.
bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Strips every leading and trailing backslash, so "\Storage Card\" becomes "Storage Card"; a text
// made only of backslashes becomes empty.
std::u16string_view WithoutBackslashes(std::u16string_view text) {
  while (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
  while (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
  return text;
}

}  // namespace

engine::UserMessage MessageOf(Check check, double freeBytes) {
  using engine::kMessageIconInformation;
  using engine::kMessageIconStop;
  // Passed breaks out to the empty text at the end.
  switch (check) {
    case Check::Passed:
      break;
    case Check::NameEmpty:
      return {u"Card name is empty! Enter card name please.", kMessageIconStop};
    case Check::NameTooLong:
      return {u"Card name is too long! Please re-enter card name please.", kMessageIconStop};
    case Check::NameSpecialCharacters:
      return {u"Card name must not contain special characters.", kMessageIconStop};
    case Check::NameListed:
      return {std::u16string(engine::kNameExistsText), kMessageIconInformation};
    case Check::CardFileListed:
      return {std::u16string(engine::kCardFileExistsText), kMessageIconInformation};
    case Check::NameUnusable:
      return {std::u16string(engine::kUnusableCardNameText), kMessageIconStop};
    case Check::SizeEmpty:
      return {u"Card size is not set! Please set card size.", kMessageIconStop};
    case Check::NotEnoughMemory: {
      // Whole megabytes, cut rather than rounded: the text never promises more than there is.
      const auto megabytes = freeBytes > 0 ? static_cast<std::uint64_t>(freeBytes / kMegabyte) : std::uint64_t{0};
      // Example: 5,500,000 free bytes / 1,048,576 = 5.24, shown as 5 MB.
      return {platform::Format(u"Not enough memory to create new card. Available memory is %d MB", megabytes),
              kMessageIconStop};
    }
    case Check::SizeTooLarge:
      return {u"Size of card must be less than 256 MB!", kMessageIconStop};
    case Check::PasswordEmpty:
      // Unlike the other refusals, this one takes the plain OK style rather than the stop icon.
      return {u"Password is not set! Please set password.", engine::kMessageOk};
    case Check::RetypeEmpty:
      return {u"Retype password is empty. Please retype password!", kMessageIconStop};
    case Check::RetypeDiffers:
      return {u"Retype password does not match. Please retype !", kMessageIconStop};
  }
  return {u"", engine::kMessageOk};
}

FirstPageAnswer CheckFirstPage(const FirstPage& page, const ListedQuery& isListed,
                               const CreationQuery& creationRefuses) {
  FirstPageAnswer answer;
  // The trimmed name stays in the answer whichever check fails; refuse only sets the check and
  // returns a copy.
  answer.name = TrimmedName(page.typedName);
  const auto refuse = [&answer](Check check) {
    answer.check = check;
    return answer;
  };
  if (answer.name.empty()) return refuse(Check::NameEmpty);
  // Length counts UTF-16 units after trimming: 50 passes, 51 is refused.
  if (answer.name.size() > kMaxNameLength) return refuse(Check::NameTooLong);
  if (answer.name.find_first_of(kSpecialCharacters) != std::u16string::npos) {
    return refuse(Check::NameSpecialCharacters);
  }
  // The path card creation will use.
  const std::u16string cardFile = engine::CardFilePathFor(page.positionFolder, answer.name);
  // The same query is asked twice, each time with the other argument empty, matching the contract
  // of ListedQuery.
  if (isListed(answer.name, u"")) return refuse(Check::NameListed);
  if (isListed(u"", cardFile)) return refuse(Check::CardFileListed);
  // Refused here rather than after the wizard has closed, so nothing typed is lost.
  switch (creationRefuses ? creationRefuses(answer.name, page.positionFolder) : engine::CreateCardError::None) {
    case engine::CreateCardError::UnusableName:
      return refuse(Check::NameUnusable);
    case engine::CreateCardError::NameTaken:
      return refuse(Check::NameListed);
    case engine::CreateCardError::AlreadyExists:
      return refuse(Check::CardFileListed);
    default:
      break;
  }
  // The size is looked at only once the name has passed every check.
  if (page.sizeText.empty()) return refuse(Check::SizeEmpty);
  // Any text of five or more characters, "10000" or even "00012", is refused before it is parsed.
  if (page.sizeText.size() > kLongestSizeText) return refuse(Check::NotEnoughMemory);
  // Only leading digits count, so "12ab" reads as 12 and "ab" as 0.
  const std::int64_t size = NumberOf(page.sizeText);
  std::uint64_t bytes = static_cast<std::uint64_t>(size);
  // In megabytes 256 passes and 257 is refused; 256 × 1,048,576 = 268,435,456 bytes, which fits
  // the 32-bit size. Other units keep the typed number as bytes.
  if (page.megabytes) {
    if (size > kMaxMegabytes) return refuse(Check::SizeTooLarge);
    bytes *= kMegabyte;
  }
  // Example: 12 MB is 12,582,912 bytes and is refused when the volume has 10,000,000 free.
  if (static_cast<double>(bytes) > page.freeBytes) return refuse(Check::NotEnoughMemory);
  // Four digits of any other unit than megabytes fit as well.
  answer.sizeBytes = static_cast<std::uint32_t>(bytes);
  return answer;
}

Check CheckPasswordPage(std::u16string_view password, std::u16string_view retyped) {
  // Checked in this order, so when both fields are empty the user hears only of the password.
  if (password.empty()) return Check::PasswordEmpty;
  if (retyped.empty()) return Check::RetypeEmpty;
  if (retyped != password) return Check::RetypeDiffers;
  return Check::Passed;
}

std::u16string TrimmedName(std::u16string_view typed) {
  while (!typed.empty() && IsWhiteSpace(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && IsWhiteSpace(typed.back())) typed.remove_suffix(1);
  return std::u16string(typed);
}

std::u16string ShownPosition(std::u16string_view storageCardName) {
  return std::u16string(WithoutBackslashes(storageCardName));
}

// "Storage Card" becomes the main-memory folder followed by "Storage Card\"; "Main Memory" or no
// entry gives the main-memory folder alone.
std::u16string PositionFolderOf(std::u16string_view entry) {
  std::u16string folder(engine::kMainMemoryPosition);
  if (!entry.empty() && entry != kMainMemory) folder.append(entry).append(u"\\");
  return folder;
}

std::u16string FreeSpaceFolderOf(std::u16string_view entry) {
  if (entry.empty() || entry == kMainMemory) return std::u16string(engine::kMainMemoryPosition);
  // Unlike PositionFolderOf, no trailing backslash: "Storage Card" becomes "\Storage Card".
  return u"\\" + std::u16string(entry);
}

std::uint32_t TimeoutOf(std::u16string_view choice) {
  const bool minutes = choice.find(kMinutesWord) != std::u16string_view::npos;
  const std::size_t suffix = minutes ? kMinutesSuffix : kHoursSuffix;
  // "5 mins" keeps "5 " and gives 300,000 ms; "2 hours" keeps "2 " and gives 7,200,000 ms; "1
  // hour" keeps "1". A text no longer than its suffix reads as 0.
  const std::u16string_view number = choice.substr(0, choice.size() > suffix ? choice.size() - suffix : 0);
  const std::uint64_t ms = static_cast<std::uint64_t>(NumberOf(number)) * (minutes ? kMinuteMs : kHourMs);
  // Clamped so that a huge number gives the largest 32-bit time-out instead of wrapping.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

std::int64_t NumberOf(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsWhiteSpace(text[at])) ++at;
  // Past this every size is refused alike.
  constexpr std::int64_t kCeiling = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    // Once the value reaches the ceiling, further digits are skipped, so a long run of digits
    // stays large and never overflows.
    if (value < kCeiling) value = value * 10 + (text[at] - u'0');
  }
  return value;
}

// "12" steps up to "13"; "256" stays "256" going up and "1" stays "1" going down. The text is
// rewritten from its number, so "012" steps up to "13".
std::optional<std::u16string> SizeAfterStep(std::u16string_view sizeText, int delta) {
  if (sizeText.empty()) return std::nullopt;
  std::int64_t size = NumberOf(sizeText);
  if (delta > 0 && static_cast<double>(size) < kSpinUpperBound) ++size;
  if (delta < 0 && static_cast<double>(size) > kSpinLowerBound) --size;
  return platform::Format(u"%d", size);
}

}  // namespace new_card
