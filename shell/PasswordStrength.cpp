/*
 * Rates a password by its length and its kinds of characters, and draws the meter for that rating.
 * PasswordStrengthLevel gives the level. PasswordStrengthWord and DrawPasswordStrengthMeter both
 * index kMeterSteps at level − 1 and ignore any level outside 1 to kPasswordStrengthStrongest, so
 * level 0 draws nothing.
 */
#include "shell/PasswordStrength.h"

#include <algorithm>
#include <array>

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

struct MeterStep {
  std::u16string_view word;
  platform::COLORREF colour;
};
constexpr std::array<MeterStep, kPasswordStrengthStrongest> kMeterSteps{{
    {u"Weak", platform::RGB(255, 0, 0)},
    {u"Normal", platform::RGB(255, 128, 64)},
    {u"Strong", platform::RGB(255, 255, 0)},
    {u"Very strong", platform::RGB(0, 128, 64)},
}};

bool IsMeterLevel(int level) { return level >= 1 && level <= kPasswordStrengthStrongest; }

}  // namespace

int PasswordStrengthLevel(std::u16string_view password) {
  const std::size_t length = password.size();
  if (length == 0) return kPasswordStrengthNone;
  // Length counts UTF-16 units; 14 or more rates strongest, whatever the characters.
  if (length >= kLongPassword) return kPasswordStrengthStrongest;
  const bool symbol = Contains(password, IsSymbol);
  const bool digit = Contains(password, IsDigit);
  // From 8 to 13 characters: 2, plus 1 for any symbol, plus 1 for any digit. "abcdefg1" rates 3
  // and "abc!def1" rates 4.
  if (length >= kMediumPassword) return kMediumBase + (symbol ? 1 : 0) + (digit ? 1 : 0);
  // Under 8 characters: the number of kinds present, capped at 2. "abc" rates 1 and "a1!" rates 2;
  // a short password of spaces or non-ASCII characters rates 0.
  const int classes = (Contains(password, IsLetter) ? 1 : 0) + (symbol ? 1 : 0) + (digit ? 1 : 0);
  return std::min(classes, kShortCap);
}

std::u16string_view PasswordStrengthWord(int level) {
  return IsMeterLevel(level) ? kMeterSteps[static_cast<std::size_t>(level - 1)].word : std::u16string_view();
}

void DrawPasswordStrengthMeter(platform::HDC dc, int level, const platform::RECT& meter, platform::POINT wordOrigin) {
  if (!IsMeterLevel(level)) return;
  // Integer division leaves any remainder of the width undrawn at the right end.
  const int segmentWidth = platform::RectWidth(meter) / kPasswordStrengthStrongest;
  // Saving the context lets RestoreDC undo the pen, brush, background mode and text colour chosen
  // below.
  const int saved = dc->SaveDC();
  dc->SelectObject(platform::GetStockPen(platform::BLACK_PEN));
  // Segment i takes step i's colour, so level 3 shows the first three colours from left to right,
  // while the word takes the colour of the level's own step.
  for (int segment = 0; segment < level; ++segment) {
    const int left = meter.left + segment * segmentWidth;
    dc->SelectObject(platform::CreateSolidBrush(kMeterSteps[static_cast<std::size_t>(segment)].colour));
    dc->Rectangle(left, meter.top, left + segmentWidth, meter.bottom);
  }
  const MeterStep& step = kMeterSteps[static_cast<std::size_t>(level - 1)];
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(step.colour);
  dc->TextOut(wordOrigin.x, wordOrigin.y, step.word);
  dc->RestoreDC(saved);
}
