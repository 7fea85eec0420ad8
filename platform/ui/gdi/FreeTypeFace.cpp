/*
 * Wraps one FreeType face and turns its glyphs into Glyph coverage images. Open creates a private
 * FreeType library and face, selects the Unicode charmap, and reads the design metrics once into
 * design_. The caller then sizes the face: SetEmSize for outline faces, or SelectStrike for
 * fixed-size faces. SetOblique, SetEmbolden and SetThickenStrokes change what later Render calls
 * produce. Render loads a glyph, may thicken its outline, rasterises it and copies the result top
 * row first, then widens it when emboldening.
 */
#include "platform/ui/gdi/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// tan 12 degrees in 16.16, the slant of a synthesised italic.
constexpr FT_Fixed kObliqueShear = 0x366A;
// Extra stroke weight for thin-stroked bold outlines, as a share of the em.
constexpr double kStrokeThickening = 0.07;

// Rounds a 26.6 fixed-point value to whole pixels; for example 100 (1.5625 px) gives (100 + 32) >>
// 6 = 2.
int RoundPixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

// Starts from FreeType's hhea-derived values, then prefers the OS/2 Windows ascent and descent
// when that table has them.
FaceDesign ReadDesign(FT_Face face) {
  FaceDesign design;
  design.unitsPerEm = face->units_per_EM;
  design.winAscent = face->ascender;
  design.winDescent = -face->descender;
  design.lineAscender = face->ascender;
  design.lineDescender = face->descender;
  // The gap is what height adds beyond ascender minus descender; for example ascender 2000,
  // descender -500 and height 2700 give a gap of 200.
  design.lineGap = face->height - (face->ascender - face->descender);
  design.boundingWidth = static_cast<int>(face->bbox.xMax - face->bbox.xMin);
  design.underlinePosition = face->underline_position;
  design.underlineThickness = face->underline_thickness;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // If both Windows values are zero, the hhea ascent and descent stay in place.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      design.winAscent = os2->usWinAscent;
      design.winDescent = os2->usWinDescent;
    }
    design.averageCharWidth = os2->xAvgCharWidth;
    design.strikeoutPosition = os2->yStrikeoutPosition;
    design.strikeoutSize = os2->yStrikeoutSize;
  }
  // A face reporting 0 units per em gets its cell height instead, and at least 1, so later
  // divisions by unitsPerEm stay defined.
  if (design.unitsPerEm == 0) design.unitsPerEm = std::max(1, design.winAscent + design.winDescent);
  return design;
}

// FreeType bitmaps come as 8-bit coverage or as 1 bit per pixel; rows may run either way.
void CopyCoverage(const FT_Bitmap& bitmap, Glyph& glyph) {
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows), 0);
  for (int y = 0; y < glyph.rows; ++y) {
    // With a negative pitch, top-down row y is read from memory row rows - 1 - y.
    const unsigned char* source = bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch
                                                    : bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - y) * -bitmap.pitch;
    std::uint8_t* target = glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
    for (int x = 0; x < glyph.width; ++x) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One bit per pixel, most significant bit first; for example x = 10 reads byte 1 with mask
        // 0x80 >> 2 = 0x20.
        target[x] = (source[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bitmap.num_grays == 256 || bitmap.num_grays == 0) {
        target[x] = source[x];
      } else {
        // Fewer grey levels are stretched to 0..255; with 4 levels, value 1 becomes 85 and value 3
        // becomes 255.
        target[x] = static_cast<std::uint8_t>(source[x] * 255 / (bitmap.num_grays - 1));
      }
    }
  }
}

// Each column also takes the coverage of the one to its left: one pixel wider strokes.
void Widen(Glyph& glyph) {
  // An empty glyph, such as a space, keeps width 0 rather than gaining a blank column.
  if (glyph.width == 0) return;
  const int width = glyph.width + 1;
  std::vector<std::uint8_t> wider(static_cast<std::size_t>(width) * static_cast<std::size_t>(glyph.rows), 0);
  for (int y = 0; y < glyph.rows; ++y) {
    const std::uint8_t* source = glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
    std::uint8_t* target = wider.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      // For example, the row [0, 255, 0] becomes [0, 255, 255, 0]: the extra right column takes
      // the last source column.
      const std::uint8_t here = x < glyph.width ? source[x] : 0;
      const std::uint8_t left = x > 0 ? source[x - 1] : 0;
      target[x] = std::max(here, left);
    }
  }
  glyph.coverage = std::move(wider);
  glyph.width = width;
}

}  // namespace

// Owns the FreeType handles; the face is released before the library that created it.
struct FreeTypeFace::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FreeTypeFace::FreeTypeFace(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {
  design_ = ReadDesign(handles_->face);
}

FreeTypeFace::~FreeTypeFace() = default;

// Each early return drops the partly built Handles, whose destructor frees whatever was already
// created.
std::unique_ptr<FreeTypeFace> FreeTypeFace::Open(const std::filesystem::path& file) {
  auto handles = std::make_unique<Handles>();
  if (FT_Init_FreeType(&handles->library) != 0) return nullptr;
  if (FT_New_Face(handles->library, file.c_str(), 0, &handles->face) != 0) return nullptr;
  // Without a Unicode charmap, the code points passed to Render could not be looked up, so the
  // face is refused.
  if (FT_Select_Charmap(handles->face, FT_ENCODING_UNICODE) != 0) return nullptr;
  return std::unique_ptr<FreeTypeFace>(new FreeTypeFace(std::move(handles)));
}

bool FreeTypeFace::scalable() const { return FT_IS_SCALABLE(handles_->face); }

bool FreeTypeFace::SetEmSize(double pixelsPerEm) {
  // The size is in 26.6 units at 72 dpi, so points equal pixels; 12.5 px becomes 800. A size that
  // rounds to 0, or a fixed-size face, fails and leaves pixelsPerEm_ unchanged.
  const auto size = static_cast<FT_F26Dot6>(std::lround(pixelsPerEm * 64.0));
  if (!scalable() || size <= 0 || FT_Set_Char_Size(handles_->face, 0, size, 72, 72) != 0) return false;
  pixelsPerEm_ = pixelsPerEm;
  return true;
}

std::optional<StrikeMetrics> FreeTypeFace::SelectStrike(int pixels, bool cellHeight) {
  FT_Face face = handles_->face;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& strike = face->available_sizes[i];
    // strike.height is already in whole pixels, while y_ppem is 26.6; for example 832 rounds to
    // 13.
    const int size = cellHeight ? strike.height : RoundPixels(strike.y_ppem);
    // A strike that matches but that FreeType refuses to select is skipped, and the search goes
    // on.
    if (size != pixels || FT_Select_Size(face, i) != 0) continue;
    const FT_Size_Metrics& metrics = face->size->metrics;
    return StrikeMetrics{metrics.y_ppem, RoundPixels(metrics.ascender), RoundPixels(-metrics.descender)};
  }
  return std::nullopt;
}

void FreeTypeFace::SetOblique(bool oblique) {
  // The matrix {1, shear; 0, 1} moves each point right by shear times its height, so it leans
  // right above the baseline and left below it. Passing false restores the identity matrix.
  FT_Matrix shear{0x10000, oblique ? kObliqueShear : 0, 0, 0x10000};
  FT_Set_Transform(handles_->face, &shear, nullptr);
}

std::optional<Glyph> FreeTypeFace::Render(char32_t codePoint, Rendering rendering) {
  FT_Face face = handles_->face;
  // Index 0, the missing-glyph box, is used when the face has no glyph for the code point.
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  FT_Int32 flags = FT_LOAD_DEFAULT;
  if (scalable()) {
    // Embedded bitmaps are one bit deep: anti-aliased text draws from the outlines.
    flags = rendering == Rendering::AntiAliased ? (FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) : FT_LOAD_TARGET_MONO;
  }
  if (FT_Load_Glyph(face, index, flags) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
  if (outline && thicken_) {
    // For example, at 16 px per em the strength is 16 x 0.07 x 64 = 71.68, which rounds to 72
    // (1.125 px) across and 36 up and down.
    const auto strength = static_cast<FT_Pos>(std::lround(pixelsPerEm_ * kStrokeThickening * 64.0));
    FT_Outline_EmboldenXY(&slot->outline, strength, strength / 2);
  }
  // Glyphs loaded from bitmap strikes are already rasterised; only outlines need rendering.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    const FT_Render_Mode mode = rendering == Rendering::AntiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    if (FT_Render_Glyph(slot, mode) != 0) return std::nullopt;
  }
  Glyph glyph;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.advance = RoundPixels(slot->advance.x);
  CopyCoverage(slot->bitmap, glyph);
  // Widening runs after the copy, so it also applies to bitmap glyphs; the extra column adds one
  // pixel to the advance.
  if (embolden_) {
    Widen(glyph);
    glyph.advance += 1;
  }
  return glyph;
}

}  // namespace platform
