/*
 * Converts between DateTime values and the packed date, time and hundredths fields FAT stores,
 * clamping out-of-range fields in both directions, and reads the host's clock as local time.
 */
#include "platform/storage/fat/FatTime.h"

#include <algorithm>
#include <ctime>

namespace platform::storage::fat {
namespace {
constexpr std::uint16_t kEpochYear = 1980;
constexpr std::uint16_t kLastYear = kEpochYear + 127;

template <typename T>
T Clamp(unsigned value, unsigned low, unsigned high) {
  return static_cast<T>(std::clamp(value, low, high));
}
}  // namespace

FatTimestamp EncodeFatTime(const DateTime& when) {
  DateTime t = when;
  // Dates before 1980 become the DateTime default, 1980-01-01 00:00:00.
  if (t.year < kEpochYear) t = DateTime{};
  if (t.year > kLastYear) t = DateTime{kLastYear, 12, 31, 23, 59, 59, 999};
  const unsigned month = std::clamp<unsigned>(t.month, 1, 12);
  const unsigned day = std::clamp<unsigned>(t.day, 1, 31);
  const unsigned hour = std::min<unsigned>(t.hour, 23);
  const unsigned minute = std::min<unsigned>(t.minute, 59);
  const unsigned second = std::min<unsigned>(t.second, 59);
  FatTimestamp out;
  // Example: 2024-03-15 14:30:45.678 packs as date (44 << 9) | (3 << 5) | 15 and time (14 << 11) |
  // (30 << 5) | 22. Hundredths are 1 * 100 + 67 = 167, with the odd second folded into them.
  out.date = static_cast<std::uint16_t>(((t.year - kEpochYear) << 9) | (month << 5) | day);
  out.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  out.hundredths = static_cast<std::uint8_t>((second % 2) * 100 + std::min<unsigned>(t.millisecond, 999) / 10);
  return out;
}

DateTime DecodeFatTime(std::uint16_t date, std::uint16_t time, std::uint8_t hundredths) {
  DateTime t;
  if (date == 0) return t;
  t.year = static_cast<std::uint16_t>(kEpochYear + (date >> 9));
  t.month = Clamp<std::uint8_t>((date >> 5) & 0x0F, 1, 12);
  t.day = Clamp<std::uint8_t>(date & 0x1F, 1, 31);
  t.hour = Clamp<std::uint8_t>(time >> 11, 0, 23);
  t.minute = Clamp<std::uint8_t>((time >> 5) & 0x3F, 0, 59);
  const unsigned extra = std::min<unsigned>(hundredths, 199);
  // Decoding that example gives 22 * 2 + 167 / 100 = 45 seconds and (167 % 100) * 10 = 670 ms; the
  // 8 ms below a hundredth are lost.
  t.second = Clamp<std::uint8_t>((time & 0x1F) * 2u + extra / 100, 0, 59);
  t.millisecond = static_cast<std::uint16_t>((extra % 100) * 10);
  return t;
}

DateTime CurrentLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  DateTime t;
  t.year = static_cast<std::uint16_t>(std::clamp(local.tm_year + 1900, 0, 0xFFFF));
  t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  t.day = static_cast<std::uint8_t>(local.tm_mday);
  t.hour = static_cast<std::uint8_t>(local.tm_hour);
  t.minute = static_cast<std::uint8_t>(local.tm_min);
  // A leap second of 60 is held to 59 so that the value stays encodable.
  t.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
  t.millisecond = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
  return t;
}

}  // namespace platform::storage::fat
