/*
 * Tests the GDI text layer on small canvases. It checks that face names, heights and weights
 * resolve to installed font files, that metrics follow the cell and character height rule, and
 * that TextOut, ExtTextOut and DrawText place, colour, clip, wrap and underline text, judged by
 * pixel counts and ink rectangles. Most drawing tests render once as a reference and again with
 * one flag changed. They then expect the same ink rectangle shifted by an offset worked out from
 * the measured extent or metrics. TextCanvas selects its Tahoma font into the canvas DC on
 * construction, so Extent and Metrics measure that font until a test selects another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/gdi/FreeTypeFace.h"
#include "tests/ui/Canvas.h"

namespace {

using namespace platform;
using gdi_testing::Canvas;
using gdi_testing::kBlack;
using gdi_testing::kBlue;
using gdi_testing::kRed;
using gdi_testing::kWhite;
using gdi_testing::MakeFont;

// Reference drawings and their variants both use this one string, so their ink rectangles differ
// only by the effect of the flag under test.
constexpr std::u16string_view kSample = u"Mount Card";

// A canvas with Tahoma 13 (cell height) selected, as the card list uses, black on white.
class TextCanvas : public Canvas {
 public:
  // A positive fontHeight requests a cell height, as the heights test checks. The quality is
  // passed to font creation so the anti-aliasing test can ask for ClearType or non-antialiased
  // glyphs.
  TextCanvas(int width, int height, int fontHeight = 13, std::uint8_t quality = DEFAULT_QUALITY)
      : Canvas(width, height), font_(MakeFont(u"Tahoma", fontHeight, FW_NORMAL, quality)) {
    // Because the font is selected here, every later Extent and Metrics call measures it. A test
    // that selects another font, as the underline test does, changes what both of them report.
    dc().SelectObject(font_);
  }
  const HFONT& font() const { return font_; }
  // Returns the width (the sum of the advances) and the height of the text in the font currently
  // selected. The SIZE starts zeroed.
  SIZE Extent(std::u16string_view text) {
    SIZE size{};
    dc().GetTextExtentPoint32(text, &size);
    return size;
  }
  TEXTMETRIC Metrics() {
    TEXTMETRIC metrics{};
    dc().GetTextMetrics(&metrics);
    return metrics;
  }

 private:
  HFONT font_;
};

// Face names match without regard to case, and weight 600 resolves to the same bold file as
// FW_BOLD. An unknown face falls back to tahoma.ttf. System resolves to system.ttf only at 16, and
// at 13 it falls back to Tahoma.
TEST(GdiFonts, ProductFacesMapToInstalledFiles) {
  struct Case {
    std::u16string face;
    int height;
    int weight;
    const char* file;
  };
  // Each row holds the requested face, the height and the weight, followed by the file name the
  // created font must resolve to.
  const Case cases[] = {
      {u"Tahoma", 13, FW_NORMAL, "tahoma.ttf"},
      {u"tahoma", -13, FW_BOLD, "tahomabd.ttf"},
      {u"Aria", 13, 600, "tahomabd.ttf"},
      {u"Aria", 13, FW_NORMAL, "tahoma.ttf"},
      {u"System", 16, FW_NORMAL, "system.ttf"},
      {u"System", 13, FW_NORMAL, "tahoma.ttf"},  // the fixed-size face has no 13
      {u"No Such Face", 12, FW_NORMAL, "tahoma.ttf"},
  };
  for (const Case& c : cases) {
    const HFONT font = MakeFont(c.face, c.height, c.weight);
    ASSERT_TRUE(font);
    // The face is copied code unit by code unit into a narrow string for the failure message,
    // which reads correctly for the ASCII names used here.
    EXPECT_EQ(font->faceFile().filename(), c.file) << std::string(c.face.begin(), c.face.end()) << " " << c.height;
  }
  EXPECT_EQ(GetStockFont(SYSTEM_FONT)->faceFile().filename(), "system.ttf");
  EXPECT_EQ(GetStockFont(DEFAULT_GUI_FONT)->faceFile().filename(), "tahoma.ttf");
  // An index that names no stock font gives nullptr rather than a default font.
  EXPECT_EQ(GetStockFont(0), nullptr);
}

// A positive height is the cell height, where ascent plus descent equals tmHeight. A negative
// height is the character height, that is, the cell minus its internal leading. For -13, tmHeight
// - tmInternalLeading must be 13, so tmHeight itself is above 13.
TEST(GdiFonts, HeightsFollowTheCellAndCharacterRule) {
  for (int height : {11, 13, 16, 27}) {
    const TEXTMETRIC cell = MakeFont(u"Tahoma", height)->metrics();
    EXPECT_EQ(cell.tmHeight, height);
    EXPECT_EQ(cell.tmAscent + cell.tmDescent, cell.tmHeight);
    const TEXTMETRIC character = MakeFont(u"Tahoma", -height)->metrics();
    EXPECT_EQ(character.tmHeight - character.tmInternalLeading, height);
    EXPECT_GT(character.tmHeight, height);
    EXPECT_GT(character.tmAveCharWidth, 0);
    EXPECT_GE(character.tmMaxCharWidth, character.tmAveCharWidth);
    // The regular face needs no synthesis, so it reports no overhang.
    EXPECT_EQ(character.tmOverhang, 0);
  }
  // The stock system font is the 16-pixel bold face that the mapping test resolves to system.ttf.
  const TEXTMETRIC system = GetStockFont(SYSTEM_FONT)->metrics();
  EXPECT_EQ(system.tmHeight, 16);
  EXPECT_EQ(system.tmWeight, FW_BOLD);
}

// Synthetic emboldening widens the 'l' bitmap and its advance by exactly one pixel. The oblique
// shear widens the bitmap by more than one pixel but keeps the advance, so slanted text keeps the
// upright layout.
TEST(GdiFonts, SynthesisedBoldAndItalicWidenGlyphs) {
  auto face = FreeTypeFace::Open("/usr/share/wine/fonts/tahoma.ttf");
  ASSERT_TRUE(face);
  // The em size must be set before Render, so that all three glyphs are rasterised at 13 pixels.
  ASSERT_TRUE(face->SetEmSize(13));
  const auto upright = face->Render(U'l', FreeTypeFace::Rendering::AntiAliased);
  face->SetEmbolden(true);
  const auto bold = face->Render(U'l', FreeTypeFace::Rendering::AntiAliased);
  // Emboldening is switched off before the oblique render, so the slanted glyph measures the shear
  // alone.
  face->SetEmbolden(false);
  face->SetOblique(true);
  const auto slanted = face->Render(U'l', FreeTypeFace::Rendering::AntiAliased);
  ASSERT_TRUE(upright && bold && slanted);
  EXPECT_EQ(bold->width, upright->width + 1);
  EXPECT_EQ(bold->advance, upright->advance + 1);
  EXPECT_GT(slanted->width, upright->width + 1);
  EXPECT_EQ(slanted->advance, upright->advance);

  // Starts from the LOGFONT of a font that is known to work and sets only lfItalic, so any change
  // in the metrics comes from the italic request.
  LOGFONT request = MakeFont(u"Tahoma", 13)->logFont();
  request.lfItalic = 1;
  const HFONT italic = CreateFontIndirect(request);
  ASSERT_TRUE(italic);
  EXPECT_EQ(italic->metrics().tmItalic, 1);
  EXPECT_EQ(italic->metrics().tmHeight, 13);
}

TEST(GdiFonts, BoldDrawsHeavierStrokesThanRegular) {
  // Darkness summed over the text: stroke weight, whatever the advances.
  const auto ink = [](int weight) {
    Canvas canvas(120, 20);
    canvas.dc().SelectObject(MakeFont(u"Tahoma", 13, weight));
    canvas.dc().TextOut(2, 2, u"Mount Card");
    // Each pixel adds 255 minus its green channel, so a fully black pixel on white adds 255 and
    // untouched white adds nothing.
    long darkness = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 120; ++x) darkness += 255 - GetGValue(canvas.At(x, y));
    }
    return darkness;
  };
  // Integer form of "bold is more than 1.3 times as dark". For example, a normal darkness of 10000
  // requires a bold darkness above 13000.
  EXPECT_GT(ink(FW_BOLD) * 10, ink(FW_NORMAL) * 13);
}

TEST(GdiFonts, MissingFaceFileIsRefused) {
  EXPECT_EQ(FreeTypeFace::Open("/nonexistent/face.ttf"), nullptr);
}

// Widths are additive: 'Mount ' plus 'Card' must equal the width of the whole string, so no
// adjustment is applied across the split. The height is always the cell height.
TEST(GdiText, ExtentIsTheSumOfAdvancesAndTheCellHeight) {
  TextCanvas canvas(10, 10);
  const SIZE whole = canvas.Extent(kSample);
  EXPECT_EQ(whole.cy, canvas.Metrics().tmHeight);
  EXPECT_EQ(whole.cx, canvas.Extent(u"Mount ").cx + canvas.Extent(u"Card").cx);
  EXPECT_GT(canvas.Extent(u"WWW").cx, canvas.Extent(u"iii").cx);
  // An empty string advances by nothing.
  EXPECT_EQ(canvas.Extent(u"").cx, 0);
  // A character outside the Basic Multilingual Plane advances once, not twice.
  EXPECT_EQ(canvas.Extent(u"\U0001F600").cx, canvas.Extent(u"\uFFFF").cx);
}

// TextOut at (7,5) with the default top-left alignment. The ink must lie inside the cell from
// (7,5) to that point plus the extent. Its bottom must sit on the baseline at 5 + tmAscent or one
// row below it.
TEST(GdiText, GlyphsStayInsideTheCellTextOutDraws) {
  TextCanvas canvas(120, 30);
  // With the transparent background mode, only glyph pixels are drawn onto the canvas.
  canvas.dc().SetBkMode(TRANSPARENT);
  ASSERT_TRUE(canvas.dc().TextOut(7, 5, kSample));
  const SIZE extent = canvas.Extent(kSample);
  const RECT ink = canvas.InkBounds();
  ASSERT_FALSE(IsRectEmpty(ink));
  RECT cell{7, 5, 7 + extent.cx, 5 + extent.cy};
  RECT inside;
  // The intersection equals the ink rectangle only if the ink lies wholly inside the cell;
  // otherwise the intersection is smaller.
  IntersectRect(inside, ink, cell);
  // On failure the canvas picture is printed, which shows where the ink landed.
  EXPECT_EQ(inside, ink) << canvas.Picture();
  // The capitals reach from near the left edge down to the baseline (round letters may dip
  // one anti-aliased row below it).
  EXPECT_LE(ink.left, 7 + 2);
  // The baseline lies tmAscent pixels below the top of the cell, which starts at y = 5.
  const int baseline = 5 + canvas.Metrics().tmAscent;
  EXPECT_GE(ink.bottom, baseline);
  EXPECT_LE(ink.bottom, baseline + 1);
}

// The reference is drawn with the default alignment at (80,30). For each flag the same ink is
// expected, shifted: TA_RIGHT moves it left by the full width and TA_CENTER by half of it, using
// integer division (a width of 61 gives -30). TA_BASELINE moves it up by the ascent and TA_BOTTOM
// by the cell height.
TEST(GdiText, AlignmentFlagsOfTextOut) {
  struct Case {
    unsigned align;
    int dx;  // expected ink shift from TA_LEFT | TA_TOP, in multiples known below
    int dy;
  };
  // The reference point sits in the middle of the canvas, which leaves room for ink shifted left
  // or up.
  TextCanvas reference(160, 60);
  reference.dc().SetBkMode(TRANSPARENT);
  reference.dc().TextOut(80, 30, kSample);
  const RECT base = reference.InkBounds();
  const SIZE extent = reference.Extent(kSample);
  const TEXTMETRIC metrics = reference.Metrics();
  const Case cases[] = {
      {TA_RIGHT | TA_TOP, -extent.cx, 0},
      {TA_CENTER | TA_TOP, -extent.cx / 2, 0},
      {TA_LEFT | TA_BASELINE, 0, -metrics.tmAscent},
      {TA_LEFT | TA_BOTTOM, 0, -metrics.tmHeight},
  };
  for (const Case& c : cases) {
    // A fresh canvas for each case keeps ink from earlier cases out of the ink rectangle.
    TextCanvas canvas(160, 60);
    canvas.dc().SetBkMode(TRANSPARENT);
    canvas.dc().SetTextAlign(c.align);
    canvas.dc().TextOut(80, 30, kSample);
    RECT expected = base;
    OffsetRect(expected, c.dx, c.dy);
    // The alignment value is printed with a failure so the failing case can be identified.
    EXPECT_EQ(canvas.InkBounds(), expected) << c.align;
  }
}

// dark counts pixels whose green channel is below 64. greys counts every pixel that is neither
// pure black nor pure white. ClearType must leave more than 10 grey pixels. Non-antialiased text
// must leave none and paint more than 20 pure black pixels.
TEST(GdiText, AntiAliasingLeavesIntermediateEdgePixels) {
  const auto dark = [](Canvas& canvas) {
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      // Only the green channel is tested, so a ClearType pixel tinted red or blue is judged by its
      // green value alone.
      for (int x = 0; x < canvas.width(); ++x) count += GetGValue(canvas.At(x, y)) < 64 ? 1 : 0;
    }
    return count;
  };
  const auto greys = [](Canvas& canvas) {
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const COLORREF color = canvas.At(x, y);
        count += (color != kBlack && color != kWhite) ? 1 : 0;
      }
    }
    return count;
  };
  TextCanvas smooth(120, 20, 13, CLEARTYPE_QUALITY);
  smooth.dc().TextOut(2, 2, u"Properties");
  EXPECT_GT(greys(smooth), 10);
  EXPECT_GT(dark(smooth), 20);

  TextCanvas crisp(120, 20, 13, NONANTIALIASED_QUALITY);
  crisp.dc().TextOut(2, 2, u"Properties");
  EXPECT_EQ(greys(crisp), 0);
  EXPECT_GT(crisp.Count(kBlack), 20);
}

// In opaque mode the whole text cell is painted, so the pixels left white are exactly those
// outside the cell: 2400 minus the cell area. Red must cover more than half of the cell. In
// transparent mode red never appears, and some white remains inside the cell as well.
TEST(GdiText, TextColourAndBackgroundModes) {
  TextCanvas opaque(120, 20);
  opaque.dc().SetTextColor(kBlue);
  opaque.dc().SetBkColor(kRed);
  opaque.dc().TextOut(3, 2, kSample);
  const SIZE extent = opaque.Extent(kSample);
  const RECT cell{3, 2, 3 + extent.cx, 2 + extent.cy};
  // The whole cell is painted: background, text colour or a blend of the two, nothing white.
  EXPECT_EQ(opaque.CountOther(cell, kWhite), extent.cx * extent.cy);
  // The canvas is 120 by 20, which is 2400 pixels, and the cell covers extent.cx * extent.cy of
  // them.
  EXPECT_EQ(opaque.Count(kWhite), 120 * 20 - extent.cx * extent.cy);
  EXPECT_GT(opaque.Count(kBlue), 0);
  EXPECT_GT(opaque.Count(kRed), extent.cx * extent.cy / 2);

  TextCanvas transparent(120, 20);
  transparent.dc().SetBkMode(TRANSPARENT);
  transparent.dc().SetBkColor(kRed);
  transparent.dc().TextOut(3, 2, kSample);
  EXPECT_EQ(transparent.Count(kRed), 0);
  // Having more white pixels than the area outside the cell means some pixels inside the cell also
  // stayed white.
  EXPECT_GT(transparent.Count(kWhite), 120 * 20 - extent.cx * extent.cy);
}

// ETO_OPAQUE fills the box with the red background even though the background mode is transparent.
// ETO_CLIPPED cuts the glyphs drawn from (4,3) at the box edges. As a result the ink rectangle
// equals the box exactly, and every pixel in the box is non-white.
TEST(GdiText, ExtTextOutOpaqueRectangleAndClipping) {
  TextCanvas canvas(120, 20);
  canvas.dc().SetBkMode(TRANSPARENT);
  canvas.dc().SetBkColor(kRed);
  const RECT box{2, 2, 20, 18};
  canvas.dc().ExtTextOut(4, 3, ETO_OPAQUE | ETO_CLIPPED, &box, kSample);
  EXPECT_EQ(canvas.InkBounds(), box);
  EXPECT_EQ(canvas.CountOther(box, kWhite), RectWidth(box) * RectHeight(box));
}

// The left-aligned single line is the reference. DT_CENTER shifts the ink by half of the free
// width, (140 - width) / 2 with integer division, and DT_RIGHT shifts it by the whole free width,
// 140 - width.
TEST(GdiDrawText, CentreAndRightMatchTheMeasuredExtent) {
  const RECT rect{10, 4, 150, 24};
  TextCanvas left(160, 30);
  left.dc().SetBkMode(TRANSPARENT);
  RECT r = rect;
  left.dc().DrawText(kSample, &r, DT_SINGLELINE);
  const RECT base = left.InkBounds();
  const int width = left.Extent(kSample).cx;

  struct Case {
    std::uint32_t format;
    int shift;
  };
  for (const Case& c : {Case{DT_CENTER, (RectWidth(rect) - width) / 2}, Case{DT_RIGHT, RectWidth(rect) - width}}) {
    TextCanvas canvas(160, 30);
    canvas.dc().SetBkMode(TRANSPARENT);
    RECT target = rect;
    canvas.dc().DrawText(kSample, &target, DT_SINGLELINE | c.format);
    RECT expected = base;
    OffsetRect(expected, c.shift, 0);
    EXPECT_EQ(canvas.InkBounds(), expected) << c.format;
  }
}

// DrawText returns the bottom of the drawn line measured from rect.top, which is 0 here. For a
// 40-pixel box and a 13-pixel line, the top line returns 13. DT_VCENTER offsets the line by (40 -
// 13) / 2 = 13 and returns 26. DT_BOTTOM returns 40.
TEST(GdiDrawText, VerticalCentreAndBottomOfASingleLine) {
  TextCanvas top(100, 40);
  top.dc().SetBkMode(TRANSPARENT);
  RECT rect{0, 0, 100, 40};
  const int lineHeight = top.Metrics().tmHeight;
  EXPECT_EQ(top.dc().DrawText(kSample, &rect, DT_SINGLELINE), lineHeight);
  const RECT base = top.InkBounds();

  TextCanvas centred(100, 40);
  centred.dc().SetBkMode(TRANSPARENT);
  const int offset = (40 - lineHeight) / 2;
  EXPECT_EQ(centred.dc().DrawText(kSample, &rect, DT_SINGLELINE | DT_VCENTER), offset + lineHeight);
  RECT expected = base;
  OffsetRect(expected, 0, offset);
  EXPECT_EQ(centred.InkBounds(), expected);

  TextCanvas bottom(100, 40);
  bottom.dc().SetBkMode(TRANSPARENT);
  EXPECT_EQ(bottom.dc().DrawText(kSample, &rect, DT_SINGLELINE | DT_BOTTOM), 40);
  expected = base;
  OffsetRect(expected, 0, 40 - lineHeight);
  EXPECT_EQ(bottom.InkBounds(), expected);
}

// DT_CALCRECT only measures. It returns the number of lines times the line height and sets
// rect.bottom to the top plus that height. The expected line count is worked out again by a greedy
// wrap: each line takes as many whole words as fit the width, and always at least one word.
TEST(GdiDrawText, WordBreakHeightsAreLinesTimesLineHeight) {
  TextCanvas canvas(200, 200);
  const int lineHeight = canvas.Metrics().tmHeight;
  const std::u16string text = u"The card could not be mounted because the password is wrong";
  const int fullWidth = canvas.Extent(text).cx;
  int widestWord = 0;
  for (std::u16string_view word : {u"The", u"card", u"could", u"not", u"be", u"mounted", u"because", u"the",
                                   u"password", u"is", u"wrong"}) {
    widestWord = std::max(widestWord, canvas.Extent(word).cx);
  }
  // At fullWidth + 5 the text fits on one line. At 10, narrower than every word, each of the 11
  // words takes its own line and the rectangle widens to the widest word.
  for (int width : {fullWidth + 5, fullWidth / 2 + 10, fullWidth / 3 + 5, 60, 10}) {
    // The rectangle starts with zero height, and DT_CALCRECT fills in its bottom.
    RECT rect{5, 5, 5 + width, 5};
    const int height = canvas.dc().DrawText(text, &rect, DT_WORDBREAK | DT_CALCRECT);
    // The height must be an exact multiple of the line height, otherwise the line count below
    // would be rounded down.
    ASSERT_EQ(height % lineHeight, 0);
    const int lines = height / lineHeight;
    EXPECT_EQ(rect.bottom, 5 + height);
    // A word wider than the rectangle widens it, as on the device.
    EXPECT_LE(RectWidth(rect), std::max(width, widestWord));
    // Each line is a run of whole words that fits; the next word would not have.
    std::u16string_view rest = text;
    int counted = 0;
    // Each pass of the loop builds one line. fit starts at the end of the first word, so a word
    // wider than the width still forms a line of its own.
    while (!rest.empty()) {
      std::size_t end = rest.find(u' ');
      std::size_t fit = end == std::u16string_view::npos ? rest.size() : end;
      while (end != std::u16string_view::npos) {
        const std::size_t next = rest.find(u' ', end + 1);
        const std::size_t candidate = next == std::u16string_view::npos ? rest.size() : next;
        // The prefix up to the next space is measured as one string, so the advances of the spaces
        // count toward the fit.
        if (canvas.Extent(rest.substr(0, candidate)).cx > width) break;
        fit = candidate;
        end = next;
      }
      ++counted;
      // Skips the space that ended the line. Once the line reaches the end of the text, rest
      // becomes empty and the loop stops.
      rest = fit >= rest.size() ? std::u16string_view() : rest.substr(fit + 1);
    }
    EXPECT_EQ(lines, counted) << "width " << width;
  }
  EXPECT_EQ(canvas.Count(kWhite), 200 * 200);  // measuring draws nothing
}

TEST(GdiDrawText, WrappedLinesAreDrawnOneLineHeightApart) {
  TextCanvas canvas(60, 60);
  canvas.dc().SetBkMode(TRANSPARENT);
  RECT rect{0, 0, 60, 60};
  const int lineHeight = canvas.Metrics().tmHeight;
  // 'Mount Mount' wraps into exactly two lines in 60 pixels.
  EXPECT_EQ(canvas.dc().DrawText(u"Mount Mount", &rect, DT_WORDBREAK), 2 * lineHeight);
  const RECT firstLine = {0, 0, 60, lineHeight};
  const RECT secondLine = {0, lineHeight, 60, 2 * lineHeight};
  EXPECT_GT(canvas.CountOther(firstLine, kWhite), 0);
  // Both lines hold the same word, so equal counts of non-white pixels show that the second line
  // is the first drawn one line height lower.
  EXPECT_EQ(canvas.CountOther(firstLine, kWhite), canvas.CountOther(secondLine, kWhite));
  EXPECT_EQ(canvas.CountOther({0, 2 * lineHeight, 60, 60}, kWhite), 0);
}

// By default DrawText clips to the 20-pixel rectangle. DT_NOCLIP lets the same text run past its
// right edge.
TEST(GdiDrawText, ClipsToTheRectangleUnlessNoClip) {
  TextCanvas clipped(100, 20);
  RECT rect{0, 0, 20, 20};
  clipped.dc().SetBkMode(TRANSPARENT);
  clipped.dc().DrawText(kSample, &rect, DT_SINGLELINE);
  EXPECT_LE(clipped.InkBounds().right, 20);

  TextCanvas free(100, 20);
  free.dc().SetBkMode(TRANSPARENT);
  free.dc().DrawText(kSample, &rect, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(free.InkBounds().right, 20);
}

// Starting from an empty rectangle at (3,4), DT_CALCRECT keeps the left and top edges. It moves
// the right edge out by the text width and the bottom down by the line height.
TEST(GdiDrawText, CalcRectOfOneLineBoundsTheText) {
  TextCanvas canvas(10, 10);
  RECT rect{3, 4, 3, 4};
  const int height = canvas.dc().DrawText(kSample, &rect, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(height, canvas.Metrics().tmHeight);
  EXPECT_EQ(rect, (RECT{3, 4, 3 + canvas.Extent(kSample).cx, 4 + height}));
}

// In '&File' the ampersand is not drawn; it marks the F for an underline. Every pixel that differs
// from plain 'File' must lie at or below the baseline row and left of the F's advance. With
// DT_NOPREFIX the ampersand counts as text, so the measured width is the extent of '&File'.
TEST(GdiDrawText, PrefixUnderlinesOneCharacterAndNoPrefixShowsTheMark) {
  TextCanvas plain(80, 20);
  plain.dc().SetBkMode(TRANSPARENT);
  RECT rect{0, 0, 80, 20};
  plain.dc().DrawText(u"File", &rect, DT_SINGLELINE);
  TextCanvas marked(80, 20);
  marked.dc().SetBkMode(TRANSPARENT);
  marked.dc().DrawText(u"&File", &rect, DT_SINGLELINE);
  // Same glyphs, plus a bar under the F only.
  const int baseline = marked.Metrics().tmAscent;
  const int fWidth = marked.Extent(u"F").cx;
  int extra = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (marked.At(x, y) == plain.At(x, y)) continue;
      ++extra;
      // y > baseline - 1 is the same as y >= baseline, which allows the bar to sit on the baseline
      // row itself.
      EXPECT_GT(y, baseline - 1) << x << "," << y;
      EXPECT_LT(x, fWidth) << x << "," << y;
    }
  }
  EXPECT_GT(extra, 0);

  TextCanvas literal(80, 20);
  literal.dc().SetBkMode(TRANSPARENT);
  EXPECT_EQ(literal.dc().DrawText(u"&File", &rect, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT), marked.Metrics().tmHeight);
  EXPECT_EQ(RectWidth(rect), literal.Extent(u"&File").cx);
}

TEST(GdiDrawText, UnderlinedFontDrawsABarUnderTheWholeText) {
  LOGFONT request = MakeFont(u"Tahoma", 13)->logFont();
  request.lfUnderline = 1;
  TextCanvas canvas(100, 20);
  // Selecting the underlined font replaces the one the constructor selected, so the Extent and
  // Metrics calls below measure the underlined font.
  canvas.dc().SelectObject(CreateFontIndirect(request));
  canvas.dc().SetBkMode(TRANSPARENT);
  canvas.dc().TextOut(0, 0, kSample);
  const int width = canvas.Extent(kSample).cx;
  const int baseline = canvas.Metrics().tmAscent;
  bool found = false;
  // Searches the rows from the baseline down to the bottom of the cell, stopping at the first row
  // that qualifies.
  for (int y = baseline; y < canvas.Metrics().tmHeight && !found; ++y) {
    // A row counts as the bar only if no pixel across the whole text width differs from black, so
    // the bar must be unbroken.
    found = canvas.CountOther({0, y, width, y + 1}, kBlack) == 0;
  }
  EXPECT_TRUE(found) << canvas.Picture();
}

// DT_END_ELLIPSIS shortens the text so it fits in 60 pixels. DT_NOCLIP makes any overrun visible
// in the ink. The lower bound of 40 checks that the text was shortened rather than dropped.
TEST(GdiDrawText, EndEllipsisFitsTheCell) {
  TextCanvas canvas(200, 20);
  canvas.dc().SetBkMode(TRANSPARENT);
  RECT rect{0, 0, 60, 20};
  canvas.dc().DrawText(u"A very long card name", &rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_LE(canvas.InkBounds().right, 60);
  EXPECT_GT(canvas.InkBounds().right, 40);
}

}  // namespace
