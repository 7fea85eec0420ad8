/*
 * Turns prepared text and per-unit advances into DrawText lines. LayOutText cuts the text into
 * paragraphs at CR, LF or CR LF and hands each one to LineBuilder, either whole to Emit or to
 * Wrap, which calls Emit once per wrapped line. Emit measures x positions with tab expansion,
 * moves the underline index into the line's own numbering, and applies the end ellipsis.
 * StripPrefixes runs separately, beforehand, to produce the text and underline index that
 * LayOutText takes.
 */
#include "platform/ui/gdi/TextLayout.h"

#include <algorithm>

namespace platform {
namespace {

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class LineBuilder {
 public:
  LineBuilder(std::u16string_view text, std::span<const int> advances, int underlined, const LayoutRules& rules)
      : text_(text), advances_(advances), underlined_(underlined), rules_(rules) {}

  // The advance of unit i when the line has reached x.
  int Advance(std::size_t i, int x) const {
    if (text_[i] == u'\t' && (rules_.format & DT_EXPANDTABS) && rules_.tabWidth > 0) {
      // Advances to the next stop, measured from the line's left edge. With tabWidth 40, x = 25
      // gives 15, while x = 40 gives a full 40, never zero.
      return rules_.tabWidth - x % rules_.tabWidth;
    }
    return advances_[i];
  }

  void Emit(std::size_t begin, std::size_t end) {
    TextLine line;
    line.text = std::u16string(text_.substr(begin, end - begin));
    line.x.reserve(line.text.size() + 3);
    int x = 0;
    for (std::size_t i = begin; i < end; ++i) {
      line.x.push_back(x);
      x += Advance(i, x);
    }
    line.width = x;
    // underlined_ indexes the whole text; the line that holds it gets it relative to its own first
    // unit.
    if (underlined_ >= 0 && static_cast<std::size_t>(underlined_) >= begin && static_cast<std::size_t>(underlined_) < end) {
      line.underlined = underlined_ - static_cast<int>(begin);
    }
    if ((rules_.format & DT_END_ELLIPSIS) && line.width > rules_.maxWidth) AddEllipsis(line);
    lines_.push_back(std::move(line));
  }

  // Greedy wrapping of one paragraph [begin, end). Lines break only at spaces: a word wider
  // than the line keeps a line of its own and overflows it.
  void Wrap(std::size_t begin, std::size_t end) {
    std::size_t start = begin;
    while (true) {
      int x = 0;
      std::size_t wordBreak = start;  // end of the last whole word that fits, start when none
      std::size_t i = start;
      for (; i < end; ++i) {
        const int advance = Advance(i, x);
        if (text_[i] == u' ') {
          // wordBreak moves only at the first space after a word, and spaces never force a break.
          // With advance 10 and maxWidth 50 on "ab cd ef", "cd" ends at 50 and fits, but "e" would
          // reach 70, so the line is "ab cd" and "ef" starts the next one.
          if (i > start && text_[i - 1] != u' ') wordBreak = i;
        } else if (x + advance > rules_.maxWidth && wordBreak > start) {
          break;
        }
        x += advance;
      }
      if (i == end) {
        Emit(start, end);
        return;
      }
      Emit(start, wordBreak);
      start = wordBreak;
      while (start < end && text_[start] == u' ') ++start;
      // Trailing spaces after the last break make no empty line.
      if (start == end) return;
    }
  }

  std::vector<TextLine> Take() { return std::move(lines_); }

 private:
  void AddEllipsis(TextLine& line) {
    const int dots = 3 * rules_.dotAdvance;
    const std::size_t size = line.text.size();
    const auto widthOf = [&](std::size_t count) { return count < size ? line.x[count] : line.width; };
    std::size_t keep = size;
    // Drops units until the kept prefix plus three dots fits, and never keeps a high surrogate
    // without its low one. With advance 10, dotAdvance 5 and maxWidth 50, eight units keep three:
    // 30 + 15 = 45. If nothing fits, only the dots remain.
    while (keep > 0 && (widthOf(keep) + dots > rules_.maxWidth || (keep < size && IsLowSurrogate(line.text[keep])))) {
      --keep;
    }
    const int cut = widthOf(keep);
    line.text.resize(keep);
    line.x.resize(keep);
    for (int dot = 0; dot < 3; ++dot) {
      line.text.push_back(u'.');
      line.x.push_back(cut + dot * rules_.dotAdvance);
    }
    line.width = cut + dots;
    // An underline on a unit that was cut away is dropped.
    if (line.underlined >= static_cast<int>(keep)) line.underlined = -1;
  }

  std::u16string_view text_;
  std::span<const int> advances_;
  int underlined_;
  const LayoutRules& rules_;
  std::vector<TextLine> lines_;
};

}  // namespace

PrefixedText StripPrefixes(std::u16string_view text) {
  PrefixedText shown;
  shown.text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      shown.text.push_back(text[i]);
      continue;
    }
    if (i + 1 == text.size()) break;  // a mark with nothing to mark shows nothing
    ++i;
    // "&&" adds one '&' and marks nothing; "Save &As" gives "Save As" with underlined 5.
    if (text[i] != u'&') shown.underlined = static_cast<int>(shown.text.size());
    shown.text.push_back(text[i]);
  }
  return shown;
}

std::vector<TextLine> LayOutText(std::u16string_view text, std::span<const int> advances, int underlined,
                                 const LayoutRules& rules) {
  LineBuilder builder(text, advances, underlined, rules);
  const bool wrap = (rules.format & DT_WORDBREAK) != 0;
  // Makes one line of the whole text, with CR and LF kept as ordinary units; empty text gives no
  // lines.
  if (rules.format & DT_SINGLELINE) {
    if (!text.empty()) builder.Emit(0, text.size());
    return builder.Take();
  }
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = begin;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    // An empty paragraph is still emitted, as an empty line.
    if (wrap && end > begin) {
      builder.Wrap(begin, end);
    } else {
      builder.Emit(begin, end);
    }
    // Text that ends in a break gets no empty line after it, because the loop stops once begin
    // reaches the size.
    if (end == text.size()) break;
    begin = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
  return builder.Take();
}

}  // namespace platform
