/*
 * ParseDateTime scans the text with one Scanner: it tries a date first and, when that fails,
 * rewinds and tries a time, then demands that only spaces remain. ParseDate checks month, day and
 * year and turns them into a day serial; ParseTime folds an AM or PM suffix into a 24-hour clock
 * and returns seconds; the result is days plus seconds over 86400.
 */
#include "platform/core/DateParse.h"

#include <cstdint>

namespace platform {
namespace {

class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}

  void SkipSpaces() {
    while (position_ < text_.size() && text_[position_] == u' ') ++position_;
  }
  bool AtEnd() const { return position_ == text_.size(); }
  bool Take(char16_t expected) {
    if (AtEnd() || text_[position_] != expected) return false;
    ++position_;
    return true;
  }
  // One to maxDigits decimal digits.
  std::optional<int> Number(std::size_t maxDigits) {
    int value = 0;
    std::size_t digits = 0;
    // Digits beyond maxDigits stay unread, so a month written 123 takes 12 and the following Take
    // of the slash fails on the 3.
    while (!AtEnd() && digits < maxDigits && text_[position_] >= u'0' && text_[position_] <= u'9') {
      value = value * 10 + (text_[position_] - u'0');
      ++position_;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }
  // "AM" or "PM" in any case: true for PM.
  std::optional<bool> Meridiem() {
    // Fewer than two characters left means no meridiem; the OR with 0x20 folds ASCII capitals to
    // lower case.
    if (text_.size() - position_ < 2) return std::nullopt;
    const char16_t first = static_cast<char16_t>(text_[position_] | 0x20);
    const char16_t second = static_cast<char16_t>(text_[position_ + 1] | 0x20);
    if (second != u'm' || (first != u'a' && first != u'p')) return std::nullopt;
    position_ += 2;
    return first == u'p';
  }
  std::size_t position() const { return position_; }
  void Rewind(std::size_t position) { position_ = position; }

 private:
  std::u16string_view text_;
  std::size_t position_ = 0;
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 30 December 1899 to the given day (proleptic Gregorian calendar).
std::int64_t DaySerial(int year, int month, int day) {
  // Days from the civil epoch, counted with March as the first month of the year.
  const int y = month <= 2 ? year - 1 : year;
  // era and yearOfEra split the year into 400-year cycles of 146097 days, rounding down for
  // negative years. Tracing 1/1/1970: y is 1969, era 4, yearOfEra 369, monthFromMarch 10,
  // dayOfYear 306, dayOfEra 135080, and 4*146097+135080-719468 gives 0, so the serial is 25569.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int monthFromMarch = month > 2 ? month - 3 : month + 9;
  const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t daysFrom1970 = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
  return daysFrom1970 + 25569;  // 1970-01-01 is day 25569
}

std::optional<std::int64_t> ParseDate(Scanner& scanner) {
  const auto month = scanner.Number(2);
  if (!month || !scanner.Take(u'/')) return std::nullopt;
  const auto day = scanner.Number(2);
  if (!day || !scanner.Take(u'/')) return std::nullopt;
  // The year's digit count picks the rule: two digits take the century window, four are kept as
  // they are, one or three are refused.
  const std::size_t yearStart = scanner.position();
  auto year = scanner.Number(4);
  if (!year) return std::nullopt;
  const std::size_t yearDigits = scanner.position() - yearStart;
  if (yearDigits == 2) {
    *year += *year < 30 ? 2000 : 1900;  // the locale's two-digit year window
  } else if (yearDigits != 4) {
    return std::nullopt;
  }
  // A four-digit year below 100, such as 0099, is refused here.
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *year < 100) return std::nullopt;
  return DaySerial(*year, *month, *day);
}

// Seconds into the day.
std::optional<int> ParseTime(Scanner& scanner) {
  auto hour = scanner.Number(2);
  if (!hour || !scanner.Take(u':')) return std::nullopt;
  const auto minute = scanner.Number(2);
  if (!minute) return std::nullopt;
  std::optional<int> second = 0;
  if (scanner.Take(u':')) {
    second = scanner.Number(2);
    if (!second) return std::nullopt;
  }
  // If no AM or PM follows, the position goes back before the skipped spaces so the caller sees
  // them.
  const std::size_t beforeMeridiem = scanner.position();
  scanner.SkipSpaces();
  if (const std::optional<bool> pm = scanner.Meridiem()) {
    // With a meridiem the hour must be 1 to 12; 12 AM becomes 0, 12 PM stays 12 and 6 PM becomes
    // 18.
    if (*hour < 1 || *hour > 12) return std::nullopt;
    *hour = *hour % 12 + (*pm ? 12 : 0);
  } else {
    scanner.Rewind(beforeMeridiem);
  }
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::optional<double> ParseDateTime(std::u16string_view text) {
  Scanner scanner(text);
  scanner.SkipSpaces();
  const std::size_t start = scanner.position();
  std::int64_t days = 0;
  int seconds = 0;
  if (const std::optional<std::int64_t> date = ParseDate(scanner)) {
    days = *date;
    const std::size_t afterDate = scanner.position();
    scanner.SkipSpaces();
    // A time follows a date only after at least one space and when text remains; 1/1/1970 alone is
    // midnight of day 25569.
    if (scanner.position() > afterDate && !scanner.AtEnd()) {
      const std::optional<int> time = ParseTime(scanner);
      if (!time) return std::nullopt;
      seconds = *time;
    }
  } else {
    // A failed date may have consumed digits, so the time is read from the start again.
    scanner.Rewind(start);
    const std::optional<int> time = ParseTime(scanner);
    if (!time) return std::nullopt;
    seconds = *time;
  }
  scanner.SkipSpaces();
  if (!scanner.AtEnd()) return std::nullopt;
  // For 1/1/1970 6:00 PM this is 25569 + 64800/86400 = 25569.75.
  return static_cast<double>(days) + seconds / 86400.0;
}

}  // namespace platform
