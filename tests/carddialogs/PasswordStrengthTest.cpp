// The password strength level: length first, then symbols and digits, then the classes present;
// and its meter, painted on a small bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/PasswordStrength.h"

namespace {

struct StrengthCase {
  std::u16string password;
  int level;
};

TEST(PasswordStrength, LevelsOfTheExamples) {
  const StrengthCase cases[] = {
      {u"", 0},
      {u"abc", 1},                   // three letters: "Weak"
      {u"abc1", 2},                  // three letters and a digit
      {u"a#1", 2},                   // all three classes, capped at 2 below 8 characters
      {u"Ab1", 2},                   // a capital, a small letter and a digit
      {u"abcdefg", 1},               // seven letters
      {u"abcdefgh", 2},              // eight letters: "Normal"
      {u"abcdefg1", 3},              // seven letters and a digit: "Strong"
      {u"abcdefgh1", 3},             // eight letters and a digit
      {u"abcdef#1", 4},              // six letters, a symbol and a digit: "Very strong"
      {u"abcdefgh#1", 4},            // letters, a number sign and a digit, ten in all
      {u"########", 3},              // eight symbols: letters do not count at this length anyway
      {u"12345678", 3},              // eight digits
      {u"abcdefghijklm", 2},         // thirteen letters
      {u"abcdefghijk#1", 4},         // thirteen with a symbol and a digit
      {u"abcdefghijklmn", 4},        // fourteen letters
      {u"              ", 4},        // fourteen spaces
      {u"   ", 0},                   // three spaces: no class at all
      {u"[]{}", 0},                  // brackets and braces are no symbols
      {u"\u00e9\u00e8\u00e0", 0},    // nor are letters outside ASCII
      {u"a b", 1},                   // a space adds nothing but length
      {u"abcdefg ", 2},              // eight characters, the space among them
      {u"1", 1},
      {u"#", 1},
  };
  for (const StrengthCase& test : cases) {
    SCOPED_TRACE(std::string(test.password.begin(), test.password.end()));
    EXPECT_EQ(PasswordStrengthLevel(test.password), test.level);
  }
}

TEST(PasswordStrength, EachOfTheTwentyEightSymbolsCountsAndNothingElseDoes) {
  const std::u16string symbols = u"`~!@#$%^&*()-_+=\\|,.<>?/;:'\"";
  ASSERT_EQ(symbols.size(), 28u);
  for (char16_t code = 0x20; code < 0x7F; ++code) {
    const bool letterOrDigit = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
    if (letterOrDigit) continue;
    SCOPED_TRACE(static_cast<int>(code));
    // Seven letters and one more character: 3 with a symbol, 2 without.
    const int expected = symbols.find(code) != std::u16string::npos ? 3 : 2;
    EXPECT_EQ(PasswordStrengthLevel(u"abcdefg" + std::u16string(1, code)), expected);
  }
}

using platform::COLORREF;
using platform::RGB;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSegmentColours[] = {RGB(255, 0, 0), RGB(255, 128, 64), RGB(255, 255, 0), RGB(0, 128, 64)};

// A white bitmap in a memory context; the word is drawn without anti-aliasing so its colour is exact.
class MeterCanvas {
 public:
  MeterCanvas() : dc_(platform::CreateCompatibleDC(nullptr)) {
    bitmap_ = platform::CreateCompatibleBitmap(dc_.get(), kWidth, kHeight);
    dc_->SelectObject(bitmap_);
    dc_->FillSolidRect({0, 0, kWidth, kHeight}, kWhite);
    platform::LOGFONT request;
    request.lfHeight = 13;
    request.lfFaceName = u"System";
    request.lfQuality = platform::NONANTIALIASED_QUALITY;
    dc_->SelectObject(platform::CreateFontIndirect(request));
  }
  static constexpr int kWidth = 90;
  static constexpr int kHeight = 32;

  platform::HDC dc() { return dc_.get(); }
  COLORREF At(int x, int y) const { return dc_->GetPixel(x, y); }
  int Count(COLORREF colour, int top) const {
    int count = 0;
    for (int y = top; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) count += At(x, y) == colour ? 1 : 0;
    }
    return count;
  }

 private:
  std::unique_ptr<platform::DeviceContext> dc_;
  platform::HBITMAP bitmap_;
};

TEST(PasswordStrengthMeter, FillsOneSegmentPerLevelAndWritesItsWordInTheLastColour) {
  // An 83-pixel meter: four segments of 20 pixels, the 3 left over stay empty.
  const platform::RECT meter{0, 0, 83, 10};
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    MeterCanvas canvas;
    DrawPasswordStrengthMeter(canvas.dc(), level, meter, {0, 14});
    for (int segment = 0; segment < 4; ++segment) {
      const COLORREF inside = canvas.At(segment * 20 + 10, 5);
      EXPECT_EQ(inside, segment < level ? kSegmentColours[segment] : kWhite) << "segment " << segment + 1;
      EXPECT_EQ(canvas.At(segment * 20, 5), segment < level ? kBlack : kWhite);  // the outline
    }
    EXPECT_EQ(canvas.At(81, 5), kWhite);
    EXPECT_GT(canvas.Count(kSegmentColours[level - 1], 12), 10);  // the word
  }
  EXPECT_EQ(PasswordStrengthWord(1), u"Weak");
  EXPECT_EQ(PasswordStrengthWord(2), u"Normal");
  EXPECT_EQ(PasswordStrengthWord(3), u"Strong");
  EXPECT_EQ(PasswordStrengthWord(4), u"Very strong");
}

TEST(PasswordStrengthMeter, LevelsOutsideOneToFourPaintNothing) {
  for (int level : {-1, 0, 5}) {
    SCOPED_TRACE(level);
    MeterCanvas canvas;
    DrawPasswordStrengthMeter(canvas.dc(), level, {0, 0, 83, 10}, {0, 14});
    EXPECT_EQ(canvas.Count(kWhite, 0), MeterCanvas::kWidth * MeterCanvas::kHeight);
    EXPECT_TRUE(PasswordStrengthWord(level).empty());
  }
}

}  // namespace
