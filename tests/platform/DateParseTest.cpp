/*
 * Checks that ParseDateTime turns short month/day/year dates and clock times, with or without
 * AM/PM and surrounding spaces, into a day count with the time of day as a fraction, and that it
 * returns an empty optional for anything malformed or impossible.
 */
#include "platform/core/DateParse.h"

#include <gtest/gtest.h>

#include "platform/core/Text.h"

namespace {

struct DateCase {
  std::u16string_view text;
  std::optional<double> expected;
};

TEST(DateParse, ShortDatesAndTimesOfTheLocale) {
  const double noon = 0.5;
  // Day zero is 12/30/1899, so 1/1/1900 is 2; a time alone counts from day zero, so 6:00 is 0.25
  // and 6:00PM is 0.75, and 12:00 AM is midnight.
  const DateCase cases[] = {
      {u"12/30/1899", 0.0},
      {u"1/1/1900", 2.0},
      {u"12/16/2026", 46372.0},
      {u"12/16/26", 46372.0},
      {u"2/29/2024", 45351.0},
      {u"  12/16/2026 12:00 PM ", 46372.0 + noon},
      {u"12/16/2026 12:00 am", 46372.0},
      {u"12/16/2026 18:30:15", 46372.0 + (18 * 3600 + 30 * 60 + 15) / 86400.0},
      {u"6:00", 0.25},
      {u"6:00PM", 0.75},
      {u"2/29/2023", std::nullopt},
      {u"13/1/2026", std::nullopt},
      {u"12/32/2026", std::nullopt},
      {u"12/16/2026 24:00", std::nullopt},
      {u"13:00 PM", std::nullopt},
      {u"12/16/202", std::nullopt},
      {u"12/16", std::nullopt},
      {u"12/16/2026 soon", std::nullopt},
      {u"16.0 MB", std::nullopt},
      {u"", std::nullopt},
  };
  for (const DateCase& entry : cases) {
    const std::optional<double> parsed = platform::ParseDateTime(entry.text);
    // Presence is compared first, so a refused case never dereferences an empty optional.
    ASSERT_EQ(parsed.has_value(), entry.expected.has_value()) << platform::Utf16ToUtf8(entry.text);
    if (parsed) {
      EXPECT_NEAR(*parsed, *entry.expected, 1e-9) << platform::Utf16ToUtf8(entry.text);
    }
  }
}

}  // namespace
