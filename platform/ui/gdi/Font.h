// Fonts: a logical font request (LOGFONT) mapped to an installed face and rendered through
// FreeType, with a glyph cache per font.
//
// Heights follow the device's rule: a negative lfHeight asks for that character (em) height in
// pixels, a positive one for that cell height (ascent + descent), 0 for a default cell of 16.
// Text is anti-aliased unless the quality is NONANTIALIASED_QUALITY or DRAFT_QUALITY.
// CLEARTYPE_QUALITY is drawn with grey-scale anti-aliasing.
//
// Thread safety: a font may be used from several threads; its face and cache are guarded by
// its mutex, which each call takes once for a whole run of text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi/FreeTypeFace.h"
#include "platform/ui/gdi/Glyph.h"

namespace platform {

inline constexpr int LF_FACESIZE = 32;

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_HEAVY = 900;

inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr std::uint8_t CLIP_DEFAULT_PRECIS = 0;

inline constexpr std::uint8_t DEFAULT_QUALITY = 0;
inline constexpr std::uint8_t DRAFT_QUALITY = 1;
inline constexpr std::uint8_t PROOF_QUALITY = 2;
inline constexpr std::uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr std::uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr std::uint8_t CLEARTYPE_QUALITY = 5;

inline constexpr std::uint8_t DEFAULT_PITCH = 0;
inline constexpr std::uint8_t FIXED_PITCH = 1;
inline constexpr std::uint8_t VARIABLE_PITCH = 2;
inline constexpr std::uint8_t FF_DONTCARE = 0x00;
inline constexpr std::uint8_t FF_ROMAN = 0x10;
inline constexpr std::uint8_t FF_SWISS = 0x20;
inline constexpr std::uint8_t FF_MODERN = 0x30;
inline constexpr std::uint8_t FF_SCRIPT = 0x40;
inline constexpr std::uint8_t FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font, as on the device.
inline constexpr std::uint8_t TMPF_FIXED_PITCH = 0x01;
inline constexpr std::uint8_t TMPF_VECTOR = 0x02;
inline constexpr std::uint8_t TMPF_TRUETYPE = 0x04;

// Stock fonts.
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

struct LOGFONT {
  int lfHeight = 0;
  int lfWidth = 0;        // not supported: glyphs keep their natural width
  int lfEscapement = 0;   // not supported: text runs horizontally
  int lfOrientation = 0;
  int lfWeight = FW_NORMAL;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = DEFAULT_CHARSET;
  std::uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
  std::uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
  std::uint8_t lfQuality = DEFAULT_QUALITY;
  std::uint8_t lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  std::u16string lfFaceName;  // at most LF_FACESIZE - 1 characters count
};

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  int tmOverhang = 0;  // 0: outline faces, bold synthesised or not, as on the device
  int tmDigitizedAspectX = 96;
  int tmDigitizedAspectY = 96;
  char16_t tmFirstChar = 0x20;
  char16_t tmLastChar = 0xFFFC;
  char16_t tmDefaultChar = 0x1F;
  char16_t tmBreakChar = 0x20;
  std::uint8_t tmItalic = 0;
  std::uint8_t tmUnderlined = 0;
  std::uint8_t tmStruckOut = 0;
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = ANSI_CHARSET;
};

class Font {
 public:
  // Nothing when no installed face can serve the request (no file opens, or a fixed-size face
  // lacks the size and no fallback exists).
  static std::shared_ptr<Font> Create(const LOGFONT& request);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const LOGFONT& logFont() const { return logFont_; }
  const TEXTMETRIC& metrics() const { return metrics_; }
  // The installed file that serves this font.
  const std::filesystem::path& faceFile() const { return faceFile_; }

  // The pen advance of every code unit; the second unit of a surrogate pair advances 0.
  void GetAdvances(std::u16string_view text, std::vector<int>& advances);
  int TextWidth(std::u16string_view text);
  // The glyph of every code unit, null for the second unit of a surrogate pair. Glyphs live
  // as long as the font.
  void GetGlyphs(std::u16string_view text, std::vector<const Glyph*>& glyphs);

  // Lines drawn by lfUnderline, lfStrikeOut and prefix underlines: offset from the baseline
  // downwards (negative: above it) and thickness, in pixels.
  struct Bar {
    int offset = 0;
    int thickness = 1;
  };
  Bar underline() const { return underline_; }
  Bar strikeout() const { return strikeout_; }

 private:
  Font(const LOGFONT& request, std::unique_ptr<FreeTypeFace> face, std::filesystem::path faceFile,
       const TEXTMETRIC& metrics, Bar underline, Bar strikeout);
  // Requires mutex_.
  const Glyph& GlyphFor(char32_t codePoint);
  template <class Visit>
  void ForEachCodeUnit(std::u16string_view text, Visit visit);

  std::mutex mutex_;
  std::unique_ptr<FreeTypeFace> face_;                 // guarded by mutex_
  std::unordered_map<char32_t, Glyph> cache_;          // guarded by mutex_
  std::array<const Glyph*, 256> latin1_{};             // guarded by mutex_; shortcuts into cache_

  // Fixed after construction.
  LOGFONT logFont_;
  TEXTMETRIC metrics_;
  std::filesystem::path faceFile_;
  FreeTypeFace::Rendering rendering_ = FreeTypeFace::Rendering::AntiAliased;
  Bar underline_;
  Bar strikeout_;
};

using HFONT = std::shared_ptr<Font>;

HFONT CreateFontIndirect(const LOGFONT& request);
// SYSTEM_FONT ("System", bold, 16-pixel cell) or DEFAULT_GUI_FONT (Tahoma, 11-pixel em);
// nothing for another number or when no face is installed.
HFONT GetStockFont(int object);

}  // namespace platform
