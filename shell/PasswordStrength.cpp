#include "shell/PasswordStrength.h"

#include <algorithm>

namespace {

constexpr std::u16string_view kSymbols = u"`~!@#$%^&*()-_+=\\|,.<>?/;:'\"";

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSymbol(char16_t c) { return kSymbols.find(c) != std::u16string_view::npos; }

bool Contains(std::u16string_view text, bool (*inClass)(char16_t)) { return std::any_of(text.begin(), text.end(), inClass); }

constexpr std::size_t kLongPassword = 14;
constexpr std::size_t kMediumPassword = 8;
constexpr int kMediumBase = 2;
constexpr int kShortCap = 2;

}  // namespace

int PasswordStrengthLevel(std::u16string_view password) {
  const std::size_t length = password.size();
  if (length == 0) return kPasswordStrengthNone;
  if (length >= kLongPassword) return kPasswordStrengthStrongest;
  const bool symbol = Contains(password, IsSymbol);
  const bool digit = Contains(password, IsDigit);
  if (length >= kMediumPassword) return kMediumBase + (symbol ? 1 : 0) + (digit ? 1 : 0);
  const int classes = (Contains(password, IsLetter) ? 1 : 0) + (symbol ? 1 : 0) + (digit ? 1 : 0);
  return std::min(classes, kShortCap);
}
