// Dates and times as FAT stores them: local time, a date word (years since 1980, month, day),
// a time word (hours, minutes, seconds / 2) and, for creation, hundredths of a second (0..199).
#pragma once

#include <compare>
#include <cstdint>

namespace platform::storage::fat {

struct DateTime {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;  // 1..12
  std::uint8_t day = 1;    // 1..31
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint16_t millisecond = 0;

  auto operator<=>(const DateTime&) const = default;
};

struct FatTimestamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint8_t hundredths = 0;  // 10 ms units past the even second, 0..199
};

// Outside 1980-01-01 .. 2107-12-31 23:59:59 the nearest end is taken.
FatTimestamp EncodeFatTime(const DateTime& when);
// Fields out of range (a damaged entry) are clamped into range; a date of 0 is 1980-01-01.
DateTime DecodeFatTime(std::uint16_t date, std::uint16_t time = 0, std::uint8_t hundredths = 0);

// The host's local time now.
DateTime CurrentLocalTime();

}  // namespace platform::storage::fat
