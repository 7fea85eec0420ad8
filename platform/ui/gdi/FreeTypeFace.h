// One font file opened with FreeType: sizing, design metrics and glyph rendering. FreeType
// stays behind this class; the rest of the drawing layer sees only Glyph images.
//
// Not thread-safe: its owner (Font) serialises every call.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/ui/gdi/Glyph.h"

namespace platform {

// Design values in font units, from the face's OS/2, hhea and post tables.
struct FaceDesign {
  int unitsPerEm = 0;
  int winAscent = 0;   // above the baseline, positive
  int winDescent = 0;  // below the baseline, positive
  int lineAscender = 0;
  int lineDescender = 0;  // negative below the baseline
  int lineGap = 0;
  int averageCharWidth = 0;  // 0 when the face does not say
  int boundingWidth = 0;
  int underlinePosition = 0;  // negative below the baseline
  int underlineThickness = 0;
  int strikeoutPosition = 0;
  int strikeoutSize = 0;
};

// Pixel metrics of a fixed-size face at its selected size.
struct StrikeMetrics {
  int ppem = 0;
  int ascent = 0;
  int descent = 0;
};

class FreeTypeFace {
 public:
  enum class Rendering { AntiAliased, Monochrome };

  // Nothing when the file is missing or FreeType cannot read it.
  static std::unique_ptr<FreeTypeFace> Open(const std::filesystem::path& file);
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  // Outline faces scale to any size; the others only have their fixed sizes (strikes).
  bool scalable() const;
  const FaceDesign& design() const { return design_; }

  // Outline faces: the em square in pixels, fractions allowed.
  bool SetEmSize(double pixelsPerEm);
  // Fixed-size faces: the strike whose cell height (ascent + descent) or, when cellHeight is
  // false, whose em size equals `pixels`. Nothing when there is none.
  std::optional<StrikeMetrics> SelectStrike(int pixels, bool cellHeight);

  // Slants outline glyphs to the right, for an italic request on an upright face.
  void SetOblique(bool oblique);
  // Widens each glyph by one pixel column and its advance by one, for a bold request on a
  // regular face (the device synthesises bold the same way).
  void SetEmbolden(bool embolden) { embolden_ = embolden; }
  // Draws outline strokes about 7% of the em heavier, advances unchanged: for a bold face
  // whose outlines have regular-weight strokes (its embedded bitmaps are bold already).
  void SetThickenStrokes(bool thicken) { thicken_ = thicken; }

  // The glyph of a code point; the face's missing-glyph box when it has none. Nothing only
  // when FreeType fails.
  std::optional<Glyph> Render(char32_t codePoint, Rendering rendering);

 private:
  struct Handles;
  explicit FreeTypeFace(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
  FaceDesign design_;
  double pixelsPerEm_ = 0;
  bool embolden_ = false;
  bool thicken_ = false;
};

}  // namespace platform
