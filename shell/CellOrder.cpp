/*
 * Compares list cells by the first reading that fits both and sorts row numbers with that
 * comparison. CompareCells tries a hexadecimal reading, then a decimal one, then a date, each
 * through its own parser, before comparing code units. SortedRowOrder splits the rows into runs at
 * separator rows and hands each run to an in-place quicksort over an index vector. The texts
 * themselves are never reordered.
 */
#include "shell/CellOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "platform/core/DateParse.h"

namespace {

// Space, plus the control characters from tab through carriage return.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The whole text as an unsigned 32-bit hexadecimal number (leading spaces and a "0x" allowed);
// a number too large for 32 bits reads as the largest one, as the device's C library has it.
std::optional<std::uint32_t> ParseHex(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  // The prefix is skipped only when a hex digit follows it, so "0x" alone reads the 0 and then
  // fails on the x.
  if (text.size() - i > 2 && text[i] == u'0' && (text[i + 1] | 0x20) == u'x' && HexDigit(text[i + 2]) >= 0) i += 2;
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    // Clamping at each step stops the 64-bit value from growing further. For example, the nine
    // digits "123456789" already exceed 32 bits and read as UINT32_MAX.
    value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), UINT32_MAX);
  }
  return static_cast<std::uint32_t>(value);
}

// The whole text as a decimal number: leading spaces, a sign, digits with an optional fraction
// and exponent, then at most one "%".
std::optional<double> ParseDecimal(std::u16string_view text) {
  // The "%" is dropped before anything else, so "50%" reads as 50. A space before it, as in "50
  // %", fails later at the trailing check.
  if (!text.empty() && text.back() == u'%') text.remove_suffix(1);
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  std::string ascii;
  for (; i < text.size(); ++i) {
    // Any non-ASCII unit fails at once, so strtod only ever sees the checked ASCII copy.
    if (text[i] > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(text[i]));
  }
  bool digits = false;
  std::size_t j = 0;
  if (j < ascii.size() && (ascii[j] == '+' || ascii[j] == '-')) ++j;
  for (; j < ascii.size() && ascii[j] >= '0' && ascii[j] <= '9'; ++j) digits = true;
  if (j < ascii.size() && ascii[j] == '.') {
    for (++j; j < ascii.size() && ascii[j] >= '0' && ascii[j] <= '9'; ++j) digits = true;
  }
  // At least one digit must come before or after the point: "." and "-" fail, while ".5" and "5."
  // pass.
  if (!digits) return std::nullopt;
  if (j < ascii.size() && (ascii[j] == 'e' || ascii[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < ascii.size() && (ascii[k] == '+' || ascii[k] == '-')) ++k;
    const std::size_t exponentStart = k;
    for (; k < ascii.size() && ascii[k] >= '0' && ascii[k] <= '9'; ++k) {
    }
    // An "e" must be followed by exponent digits, so "1e" and "1e+" fail.
    if (k == exponentStart) return std::nullopt;
    j = k;
  }
  if (j != ascii.size()) return std::nullopt;
  const double value = std::strtod(ascii.c_str(), nullptr);
  // Rejects values that strtod overflows to infinity, such as "1e999".
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Sorts rows [first, last] of `order` by their texts; the pivot is the middle row.
void QuickSort(std::vector<std::size_t>& order, std::ptrdiff_t first, std::ptrdiff_t last,
               const std::vector<std::u16string>& texts, int direction) {
  while (first < last) {
    // The pivot refers into texts, which never move; only order is swapped, so the pivot text
    // stays fixed through the partition.
    const std::u16string& pivot = texts[order[static_cast<std::size_t>(first + (last - first) / 2)]];
    std::ptrdiff_t low = first;
    std::ptrdiff_t high = last;
    while (low <= high) {
      while (CompareCells(texts[order[static_cast<std::size_t>(low)]], pivot) * direction < 0) ++low;
      while (CompareCells(texts[order[static_cast<std::size_t>(high)]], pivot) * direction > 0) --high;
      if (low <= high) {
        std::swap(order[static_cast<std::size_t>(low)], order[static_cast<std::size_t>(high)]);
        ++low;
        --high;
      }
    }
    // The smaller side by recursion, the larger by looping: the stack stays shallow.
    if (high - first < last - low) {
      QuickSort(order, first, high, texts, direction);
      first = low;
    } else {
      QuickSort(order, low, last, texts, direction);
      last = high;
    }
  }
}

}  // namespace

int CompareCells(std::u16string_view a, std::u16string_view b) {
  // Empty cells skip the number readings. Two texts that both read as hexadecimal compare by that
  // value, so "9" and "10" order as 9 and 16 and "ab" comes before "cd". "1.5" fails the hex
  // reading and goes to decimal.
  if (!a.empty() && !b.empty()) {
    const auto hexA = ParseHex(a);
    const auto hexB = ParseHex(b);
    if (hexA && hexB) return Order(*hexA, *hexB);
    const auto decimalA = ParseDecimal(a);
    const auto decimalB = ParseDecimal(b);
    if (decimalA && decimalB) return Order(*decimalA, *decimalB);
  }
  // Dates are tried only when the number readings did not both fit, and also for empty cells.
  const auto dateA = platform::ParseDateTime(a);
  const auto dateB = platform::ParseDateTime(b);
  if (dateA && dateB) return Order(*dateA, *dateB);
  // The last rule compares code unit by code unit, so "Z" sorts before "a".
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::vector<std::size_t> SortedRowOrder(const std::vector<std::u16string>& columnTexts,
                                        const std::optional<std::u16string>& separator, bool ascending) {
  std::vector<std::size_t> order(columnTexts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const int direction = ascending ? 1 : -1;
  std::size_t runStart = 0;
  // Running up to size() lets the end of the list close the last run just as a separator would.
  for (std::size_t row = 0; row <= columnTexts.size(); ++row) {
    const bool runEnds = row == columnTexts.size() || (separator && columnTexts[row] == *separator);
    if (!runEnds) continue;
    // Runs of zero or one row need no sort, and separator rows never belong to a run. Example:
    // "b", "a", "-", "d", "c" with separator "-" gives 1, 0, 2, 4, 3.
    if (row - runStart >= 2) {
      QuickSort(order, static_cast<std::ptrdiff_t>(runStart), static_cast<std::ptrdiff_t>(row) - 1, columnTexts,
                direction);
    }
    runStart = row + 1;
  }
  return order;
}
