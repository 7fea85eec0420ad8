// The device's date parser for the user's locale (English, United States): the short date
// "M/d/yyyy" (or a two-digit year), a time "h:mm" or "h:mm:ss" with an optional "AM"/"PM", or a
// date followed by a time. The answer is the point in time as days since 30 December 1899 with
// the time of day as the fraction, so that earlier moments compare smaller; a time alone falls
// on that day.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Nothing when the whole text (spaces around it aside) is not one of the forms above, or names
// a day or time that does not exist.
std::optional<double> ParseDateTime(std::u16string_view text);

}  // namespace platform
