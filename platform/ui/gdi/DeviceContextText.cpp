// Text: measuring, TextOut / ExtTextOut and DrawText.
#include <algorithm>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Raster.h"

namespace platform {
namespace {

// Lays text out as one unbroken line: advances 5, 7 and 0 give start offsets x = 0, 5, 12 and
// width 12.
TextLine SingleLine(Font& font, std::u16string_view text) {
  TextLine line;
  line.text = std::u16string(text);
  std::vector<int> advances;
  font.GetAdvances(text, advances);
  line.x.reserve(advances.size());
  for (int advance : advances) {
    line.x.push_back(line.width);
    line.width += advance;
  }
  return line;
}

}  // namespace

bool DeviceContext::GetTextMetrics(TEXTMETRIC* metrics) const {
  if (!metrics || !state_.font) return false;
  *metrics = state_.font->metrics();
  return true;
}

bool DeviceContext::GetTextExtentPoint32(std::u16string_view text, SIZE* size) const {
  if (!size || !state_.font) return false;
  // The width sums the advances; the height is tmHeight, with no external leading.
  size->cx = state_.font->TextWidth(text);
  size->cy = state_.font->metrics().tmHeight;
  return true;
}

// One line of text whose cell starts at `cellTopLeft` (surface pixels): background, glyphs,
// then the underline and strikeout bars.
void DeviceContext::DrawLine(const TextLine& line, Font& font, POINT cellTopLeft, const RECT* limit) {
  const TEXTMETRIC& metrics = font.metrics();
  const int baseline = cellTopLeft.y + metrics.tmAscent;
  const int left = cellTopLeft.x;
  // Only OPAQUE mode paints the cell background, tmHeight tall and line.width wide, before the
  // glyphs.
  if (state_.backgroundMode == OPAQUE) {
    FillVisible({left, cellTopLeft.y, left + line.width, cellTopLeft.y + metrics.tmHeight}, state_.backgroundColor, limit);
  }
  std::vector<const Glyph*> glyphs;
  font.GetGlyphs(line.text, glyphs);
  const Surface& target = Target();
  // glyphs and line.x both hold one entry per code unit, so index i names the same unit in each;
  // null entries and empty bitmaps are skipped.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph* glyph = glyphs[i];
    if (!glyph || glyph->width == 0 || glyph->rows == 0) continue;
    const int x = left + line.x[i] + glyph->left;
    // glyph->top counts upward from the baseline, so it is subtracted, while glyph->left is added
    // to the unit's start offset.
    const int y = baseline - glyph->top;
    ForEachVisiblePiece({x, y, x + glyph->width, y + glyph->rows}, limit, [&](const RECT& piece) {
      raster::BlendCoverage(target, piece, x, y, glyph->coverage.data(), glyph->width, state_.textColor);
    });
  }
  const auto bar = [&](Font::Bar shape, int from, int to) {
    const int top = baseline + shape.offset;
    FillVisible({left + from, top, left + to, top + shape.thickness}, state_.textColor, limit);
  };
  if (font.logFont().lfUnderline) bar(font.underline(), 0, line.width);
  if (font.logFont().lfStrikeOut) bar(font.strikeout(), 0, line.width);
  // A prefix underline covers just its unit, up to the next unit's start or, for the last unit,
  // the line end.
  if (line.underlined >= 0) {
    const auto index = static_cast<std::size_t>(line.underlined);
    const int end = index + 1 < line.x.size() ? line.x[index + 1] : line.width;
    bar(font.underline(), line.x[index], end);
  }
}

bool DeviceContext::TextOut(int x, int y, std::u16string_view text) { return ExtTextOut(x, y, 0, nullptr, text); }

bool DeviceContext::ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::u16string_view text) {
  if (!state_.font) return false;
  Font& font = *state_.font;
  RECT limit{};
  if (rect) limit = ToSurface(*rect);
  // ETO_OPAQUE fills the rect even when the text is empty.
  if (rect && (options & ETO_OPAQUE)) FillVisible(limit, state_.backgroundColor);
  if (text.empty()) return true;

  const TextLine line = SingleLine(font, text);
  const TEXTMETRIC& metrics = font.metrics();
  POINT cell = ToSurface(x, y);
  // Only the bits under TA_CENTER pick the anchor: centre moves the cell left by half the width
  // (41 moves it 20), right by all of it.
  const unsigned horizontal = state_.textAlign & TA_CENTER;
  if (horizontal == TA_CENTER) {
    cell.x -= line.width / 2;
  } else if (horizontal == TA_RIGHT) {
    cell.x -= line.width;
  }
  // Baseline alignment lifts the cell by the ascent, bottom alignment by the full height;
  // otherwise y is the cell's top.
  const unsigned vertical = state_.textAlign & TA_BASELINE;
  if (vertical == TA_BASELINE) {
    cell.y -= metrics.tmAscent;
  } else if (vertical == TA_BOTTOM) {
    cell.y -= metrics.tmHeight;
  }
  DrawLine(line, font, cell, rect && (options & ETO_CLIPPED) ? &limit : nullptr);
  return true;
}

int DeviceContext::DrawText(std::u16string_view text, RECT* rect, std::uint32_t format) {
  if (!rect || !state_.font) return 0;
  Font& font = *state_.font;
  const TEXTMETRIC& metrics = font.metrics();

  // With DT_NOPREFIX the text is kept whole and -1 marks no underlined unit; otherwise
  // StripPrefixes yields both.
  PrefixedText shown = (format & DT_NOPREFIX) ? PrefixedText{std::u16string(text), -1} : StripPrefixes(text);
  std::vector<int> advances;
  font.GetAdvances(shown.text, advances);
  LayoutRules rules;
  rules.format = format;
  rules.maxWidth = RectWidth(*rect);
  // Tab stops fall every eight average character widths; the dot is measured only when an end
  // ellipsis is asked for.
  rules.tabWidth = 8 * metrics.tmAveCharWidth;
  if (format & DT_END_ELLIPSIS) rules.dotAdvance = font.TextWidth(u".");
  const std::vector<TextLine> lines = LayOutText(shown.text, advances, shown.underlined, rules);

  const int lineHeight = metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? metrics.tmExternalLeading : 0);
  const int height = static_cast<int>(lines.size()) * lineHeight;
  // DT_CALCRECT only measures: right and bottom are set from the widest line and the total height,
  // which is returned, and nothing is drawn.
  if (format & DT_CALCRECT) {
    int width = 0;
    for (const TextLine& line : lines) width = std::max(width, line.width);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }

  int top = rect->top;
  const bool singleLine = (format & DT_SINGLELINE) != 0;
  if (singleLine && (format & DT_VCENTER)) {
    top = rect->top + (RectHeight(*rect) - lineHeight) / 2;
  } else if (singleLine && (format & DT_BOTTOM)) {
    top = rect->bottom - lineHeight;
  }
  const RECT limit = ToSurface(*rect);
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &limit;
  int y = top;
  for (const TextLine& line : lines) {
    int x = rect->left;
    // DT_CENTER wins over DT_RIGHT; each line is placed in context coordinates and then converted.
    if (format & DT_CENTER) {
      x = rect->left + (RectWidth(*rect) - line.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - line.width;
    }
    DrawLine(line, font, ToSurface(x, y), clip);
    y += lineHeight;
  }
  // A moved single line returns the distance from the rect's top to the line's bottom, 23 in the
  // example above.
  if (singleLine && (format & (DT_VCENTER | DT_BOTTOM))) return top + lineHeight - rect->top;
  return height;
}

}  // namespace platform
