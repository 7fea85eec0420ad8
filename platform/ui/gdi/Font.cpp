/*
 * Turns a LOGFONT request into a Font backed by the first installed face file that opens and can
 * be sized for it, then renders and caches glyphs on demand for measuring and drawing text. Create
 * walks the candidates from FaceFilesFor and sizes each through SizeOutlineFace for scalable faces
 * or SizeBitmapFace for fixed strikes. Only after sizing succeeds does it set emboldening, stroke
 * thickening and oblique on the chosen face. GetAdvances, TextWidth and GetGlyphs each lock the
 * font's mutex once and walk the UTF-16 text through ForEachCodeUnit, which yields exactly one
 * entry per code unit from GlyphFor's cache.
 */
#include "platform/ui/gdi/Font.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/gdi/FontFaces.h"

namespace platform {
namespace {

constexpr int kDefaultCellHeight = 16;
// Drawn for a surrogate code unit that is not part of a valid pair.
constexpr char32_t kReplacement = 0xFFFD;

int Round(double value) { return static_cast<int>(std::lround(value)); }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Sizing {
  TEXTMETRIC metrics;
  Font::Bar underline;
  Font::Bar strikeout;
};

// Scales a design-unit bar to pixels with thickness clamped to 1 through max(1, tmHeight / 12); a
// position of 0 falls back to defaultOffset, others count upward and are negated, so -150 at scale
// 0.01 becomes offset 2.
Font::Bar ScaledBar(int position, int thickness, double scale, int defaultOffset, const TEXTMETRIC& metrics) {
  // Some faces carry odd values here; keep the bar within the cell.
  const int limit = std::max(1, metrics.tmHeight / 12);
  Font::Bar bar;
  bar.thickness = std::clamp(Round(thickness * scale), 1, limit);
  bar.offset = position == 0 ? defaultOffset : -Round(position * scale);
  bar.offset = std::clamp(bar.offset, -metrics.tmAscent, std::max(0, metrics.tmDescent - bar.thickness));
  return bar;
}

// TMPF_FIXED_PITCH is always set, outline faces add the vector and TrueType bits, and the family
// comes from the request's high nibble.
void FillCommonMetrics(TEXTMETRIC& metrics, const LOGFONT& request, bool outline) {
  metrics.tmWeight = request.lfWeight == FW_DONTCARE ? FW_NORMAL : request.lfWeight;
  metrics.tmItalic = request.lfItalic ? 1 : 0;
  metrics.tmUnderlined = request.lfUnderline ? 1 : 0;
  metrics.tmStruckOut = request.lfStrikeOut ? 1 : 0;
  metrics.tmPitchAndFamily = static_cast<std::uint8_t>((request.lfPitchAndFamily & 0xF0) | TMPF_FIXED_PITCH |
                                                       (outline ? TMPF_VECTOR | TMPF_TRUETYPE : 0));
}

// Sizes an outline face for the request and derives the device's metrics from its design.
std::optional<Sizing> SizeOutlineFace(FreeTypeFace& face, const LOGFONT& request, bool emboldened) {
  const FaceDesign& design = face.design();
  // The cell is winAscent + winDescent in design units; a face without a positive cell is
  // rejected.
  const int cell = design.winAscent + design.winDescent;
  if (cell <= 0) return std::nullopt;
  const int height = request.lfHeight == 0 ? kDefaultCellHeight : request.lfHeight;
  // Negative heights are the em itself; positive ones are cell heights scaled to an em, so 16 with
  // unitsPerEm 2048 and cell 2400 gives about 13.65.
  const double pixelsPerEm = height < 0 ? -static_cast<double>(height) : static_cast<double>(height) * design.unitsPerEm / cell;
  if (!face.SetEmSize(pixelsPerEm)) return std::nullopt;
  const double scale = pixelsPerEm / design.unitsPerEm;

  Sizing sizing;
  TEXTMETRIC& metrics = sizing.metrics;
  metrics.tmAscent = Round(design.winAscent * scale);
  // A cell-height request gives the descent the remainder so tmHeight matches exactly: winAscent
  // 1900 scales to 13, leaving descent 3.
  metrics.tmDescent = height > 0 ? height - metrics.tmAscent : Round(design.winDescent * scale);
  metrics.tmHeight = metrics.tmAscent + metrics.tmDescent;
  metrics.tmInternalLeading = std::max(0, metrics.tmHeight - Round(pixelsPerEm));
  const int lineHeight = design.lineAscender - design.lineDescender + design.lineGap;
  // External leading is how far the face's line spacing exceeds the cell, never negative.
  metrics.tmExternalLeading = std::max(0, Round((lineHeight - cell) * scale));
  metrics.tmAveCharWidth = Round(design.averageCharWidth * scale);
  metrics.tmMaxCharWidth = Round(design.boundingWidth * scale);
  if (emboldened) {
    metrics.tmAveCharWidth += 1;
    metrics.tmMaxCharWidth += 1;
  }
  FillCommonMetrics(metrics, request, true);
  sizing.underline = ScaledBar(design.underlinePosition, design.underlineThickness, scale, 1, metrics);
  // With no design position the underline sits 1 pixel below the baseline and the strikeout a
  // third of the ascent above it.
  sizing.strikeout = ScaledBar(design.strikeoutPosition, design.strikeoutSize, scale, -metrics.tmAscent / 3, metrics);
  return sizing;
}

// A fixed-size face serves only its own sizes.
std::optional<Sizing> SizeBitmapFace(FreeTypeFace& face, const LOGFONT& request, bool emboldened) {
  const int height = request.lfHeight == 0 ? kDefaultCellHeight : request.lfHeight;
  // The strike is chosen by the absolute height, flagging positive requests; no matching strike
  // rejects the face.
  const std::optional<StrikeMetrics> strike = face.SelectStrike(std::abs(height), height > 0);
  if (!strike) return std::nullopt;
  const FaceDesign& design = face.design();
  const double scale = static_cast<double>(strike->ppem) / design.unitsPerEm;

  Sizing sizing;
  TEXTMETRIC& metrics = sizing.metrics;
  // Heights come from the strike, widths and bars from the design scaled by the strike's ppem;
  // external leading stays 0.
  metrics.tmAscent = strike->ascent;
  metrics.tmDescent = strike->descent;
  metrics.tmHeight = strike->ascent + strike->descent;
  metrics.tmInternalLeading = std::max(0, metrics.tmHeight - strike->ppem);
  metrics.tmAveCharWidth = Round(design.averageCharWidth * scale) + (emboldened ? 1 : 0);
  metrics.tmMaxCharWidth = Round(design.boundingWidth * scale) + (emboldened ? 1 : 0);
  FillCommonMetrics(metrics, request, false);
  sizing.underline = ScaledBar(design.underlinePosition, design.underlineThickness, scale, 1, metrics);
  sizing.strikeout = ScaledBar(design.strikeoutPosition, design.strikeoutSize, scale, -metrics.tmAscent / 3, metrics);
  return sizing;
}

}  // namespace

Font::Font(const LOGFONT& request, std::unique_ptr<FreeTypeFace> face, std::filesystem::path faceFile,
           const TEXTMETRIC& metrics, Bar underline, Bar strikeout)
    : face_(std::move(face)),
      logFont_(request),
      metrics_(metrics),
      faceFile_(std::move(faceFile)),
      underline_(underline),
      strikeout_(strikeout) {
  const bool monochrome = request.lfQuality == NONANTIALIASED_QUALITY || request.lfQuality == DRAFT_QUALITY;
  rendering_ = monochrome ? FreeTypeFace::Rendering::Monochrome : FreeTypeFace::Rendering::AntiAliased;
}

std::shared_ptr<Font> Font::Create(const LOGFONT& request) {
  // Bold means FW_SEMIBOLD or heavier, and only the first LF_FACESIZE - 1 face-name units are
  // used.
  const bool bold = request.lfWeight >= FW_SEMIBOLD;
  const std::u16string_view faceName =
      std::u16string_view(request.lfFaceName).substr(0, LF_FACESIZE - 1);
  // Candidates are tried in order; a file that fails to open or to size for the request is
  // skipped.
  for (const FaceFile& file : FaceFilesFor(faceName, bold)) {
    std::unique_ptr<FreeTypeFace> face = FreeTypeFace::Open(file.path);
    if (!face) continue;
    // Bold is synthesised only when the file itself is not bold, and oblique only for outline
    // faces.
    const bool embolden = bold && !file.bold;
    const bool outline = face->scalable();
    const std::optional<Sizing> sizing =
        outline ? SizeOutlineFace(*face, request, embolden) : SizeBitmapFace(*face, request, embolden);
    if (!sizing) continue;
    face->SetEmbolden(embolden);
    face->SetThickenStrokes(bold && file.thinStrokes);
    face->SetOblique(request.lfItalic != 0 && outline);
    TEXTMETRIC metrics = sizing->metrics;
    std::shared_ptr<Font> font(
        new Font(request, std::move(face), file.path, metrics, sizing->underline, sizing->strikeout));
    // An average width of 0 becomes the width of "x", which needs the finished font's face.
    if (font->metrics_.tmAveCharWidth == 0) font->metrics_.tmAveCharWidth = font->TextWidth(u"x");
    return font;
  }
  return nullptr;
}

const Glyph& Font::GlyphFor(char32_t codePoint) {
  // unordered_map elements keep their address across rehashing, so these latin1_ shortcuts and the
  // pointers GetGlyphs returns stay valid.
  if (codePoint < latin1_.size() && latin1_[codePoint]) return *latin1_[codePoint];
  auto found = cache_.find(codePoint);
  if (found == cache_.end()) {
    // A glyph FreeType cannot render still takes a place, so the text keeps its shape.
    found = cache_.emplace(codePoint, face_->Render(codePoint, rendering_).value_or(Glyph{})).first;
  }
  if (codePoint < latin1_.size()) latin1_[codePoint] = &found->second;
  return found->second;
}

template <class Visit>
void Font::ForEachCodeUnit(std::u16string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // A valid pair becomes one code point, so D800 DC01 gives 0x10001; its glyph is visited for
      // the first unit and null for the second.
      const char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      visit(&GlyphFor(codePoint));
      visit(nullptr);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      visit(&GlyphFor(kReplacement));
    } else {
      visit(&GlyphFor(unit));
    }
  }
}

void Font::GetAdvances(std::u16string_view text, std::vector<int>& advances) {
  advances.clear();
  advances.reserve(text.size());
  std::lock_guard lock(mutex_);
  ForEachCodeUnit(text, [&](const Glyph* glyph) { advances.push_back(glyph ? glyph->advance : 0); });
}

int Font::TextWidth(std::u16string_view text) {
  int width = 0;
  std::lock_guard lock(mutex_);
  ForEachCodeUnit(text, [&](const Glyph* glyph) { width += glyph ? glyph->advance : 0; });
  return width;
}

void Font::GetGlyphs(std::u16string_view text, std::vector<const Glyph*>& glyphs) {
  glyphs.clear();
  glyphs.reserve(text.size());
  std::lock_guard lock(mutex_);
  ForEachCodeUnit(text, [&](const Glyph* glyph) { glyphs.push_back(glyph); });
}

HFONT CreateFontIndirect(const LOGFONT& request) { return Font::Create(request); }

HFONT GetStockFont(int object) {
  // Both stock fonts are built on the first call, whichever is asked for, and one that fails to
  // build stays null.
  static const HFONT systemFont = [] {
    LOGFONT request;
    request.lfHeight = kDefaultCellHeight;
    request.lfWeight = FW_BOLD;
    request.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    request.lfFaceName = u"System";
    return CreateFontIndirect(request);
  }();
  static const HFONT guiFont = [] {
    LOGFONT request;
    request.lfHeight = -11;
    request.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    request.lfFaceName = u"Tahoma";
    return CreateFontIndirect(request);
  }();
  if (object == SYSTEM_FONT) return systemFont;
  if (object == DEFAULT_GUI_FONT) return guiFont;
  return nullptr;
}

}  // namespace platform
