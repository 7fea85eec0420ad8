/*
 * Builds shapes as point-in-shape lambdas that capture their parameters by value, so composites
 * made with Union and Difference carry their parts with them and are only evaluated when a Canvas
 * fills them. Canvas keeps premultiplied red, green, blue and alpha for each pixel, and Fill, Text
 * and Draw all end in Blend, which lays a colour over what is already there at a given coverage.
 * Text is rendered by the platform's GDI into a black memory bitmap and read back as coverage.
 * RgbOverWhite and Coverage then turn the premultiplied pixels into bytes for export.
 */
#include "tools/skinpack/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gdi/Gdi.h"

namespace skinpack {
namespace {

// Four samples per axis gives 16 per pixel, so coverage from Fill steps in sixteenths.
constexpr int kSamples = 4;  // per axis

// Rounds 0 to 1 onto 0 to 255 and clamps, so 1.2 gives 255 and -0.1 gives 0.
std::uint8_t ToByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

platform::HFONT FontFor(const TextStyle& style) {
  platform::LOGFONT request;
  // A negative height asks GDI for a character (em) height rather than a cell height, matching
  // TextStyle's pixelHeight.
  request.lfHeight = -style.pixelHeight;
  request.lfWeight = style.bold ? platform::FW_BOLD : platform::FW_NORMAL;
  request.lfQuality = platform::ANTIALIASED_QUALITY;
  request.lfPitchAndFamily = platform::FF_SWISS;
  request.lfFaceName = u"Tahoma";
  return platform::CreateFontIndirect(request);
}

}  // namespace

// Linear interpolation per channel: t 0 gives a, t 1 gives b, and 0.5 gives the midpoint.
Colour Mix(Colour a, Colour b, double t) {
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

Shape RoundRect(double left, double top, double right, double bottom, double radius) {
  return [=](double x, double y) {
    if (x < left || x > right || y < top || y > bottom) return false;
    // Clamping the point into the rectangle shrunk by radius finds the nearest corner centre.
    // Along the straight sides the distance is zero, so only the corners test the radius. In a
    // 0..10 box with radius 3, (0.5, 0.5) clamps to (3, 3) at a squared distance of 12.5, which is
    // beyond 9, so the point is outside.
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Shape Circle(double centreX, double centreY, double radius) {
  return [=](double x, double y) { return (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <= radius * radius; };
}

Shape Polygon(std::vector<std::pair<double, double>> points) {
  return [points = std::move(points)](double x, double y) {
    bool inside = false;
    // Even-odd ray casting: j trails i and starts at the last point so the closing edge is
    // counted, and each edge crossed by the ray running right from the point flips inside.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // The first test guarantees yi and yj differ, so the division is never by zero and
      // horizontal edges are skipped.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };
}

Shape Segment(double x0, double y0, double x1, double y1, double width) {
  return [=](double x, double y) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    // t is the point's projection onto the segment, clamped to its ends, which gives the round
    // caps; a zero-length segment becomes a disc of diameter width at its start.
    const double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
    const double px = x0 + t * dx - x;
    const double py = y0 + t * dy - y;
    return px * px + py * py <= width * width / 4;
  };
}

Shape Union(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) || b(x, y); };
}

Shape Difference(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) && !b(x, y); };
}

Paint Solid(Colour colour) {
  return [colour](double, double) { return colour; };
}

Paint VerticalGradient(Colour top, Colour bottom, double y0, double y1) {
  // t is clamped, so points above y0 keep top and points below y1 keep bottom.
  return [=](double, double y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0, 1.0)); };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

void Canvas::Blend(int x, int y, Colour colour, double coverage) {
  // Points outside the canvas are dropped, so shadows and drawn canvases may spill over the edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  Pixel& p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  // This is the over operator on premultiplied values: half coverage of white on an empty pixel
  // gives red 0.5 and alpha 0.5, which exports as white again over white.
  const double keep = 1 - coverage;
  p.red = colour.red * coverage + p.red * keep;
  p.green = colour.green * coverage + p.green * keep;
  p.blue = colour.blue * coverage + p.blue * keep;
  p.alpha = coverage + p.alpha * keep;
}

void Canvas::Fill(const Shape& shape, const Paint& paint, double opacity) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 by 4 grid inside the pixel.
          if (shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) ++inside;
        }
      }
      if (inside == 0) continue;
      // Paint is sampled once, at the pixel centre. Coverage is opacity times the share of samples
      // inside, so 8 of 16 samples at opacity 0.25 blend at 0.125.
      Blend(x, y, paint(x + 0.5, y + 0.5), opacity * inside / (kSamples * kSamples));
    }
  }
}

int Canvas::TextWidth(std::u16string_view text, const TextStyle& style) {
  const platform::HFONT font = FontFor(style);
  // A font that cannot be created measures as 0.
  return font != nullptr ? font->TextWidth(text) : 0;
}

void Canvas::Text(std::u16string_view text, const TextStyle& style, double centreX, double centreY, double left) {
  // White text on black in a memory context: its brightness is the text's coverage.
  std::unique_ptr<platform::DeviceContext> dc = platform::CreateCompatibleDC(nullptr);
  // The bitmap matches the canvas size, so the read-back below maps its pixels one to one onto the
  // canvas.
  platform::HBITMAP bitmap = platform::CreateCompatibleBitmap(dc.get(), width_, height_);
  dc->SelectObject(bitmap);
  dc->FillSolidRect(platform::RECT{0, 0, width_, height_}, platform::RGB(0, 0, 0));
  platform::HFONT font = FontFor(style);
  if (font == nullptr) return;
  dc->SelectObject(font);
  dc->SetTextColor(platform::RGB(255, 255, 255));
  dc->SetBkMode(platform::TRANSPARENT);
  platform::SIZE size{};
  dc->GetTextExtentPoint32(text, &size);
  platform::TEXTMETRIC metrics;
  dc->GetTextMetrics(&metrics);
  // Centre the capitals (about 0.72 em above the baseline) rather than the whole cell, which
  // carries the descent and looks low.
  const int x = left >= 0 ? static_cast<int>(left) : static_cast<int>(std::lround(centreX - size.cx / 2.0));
  const double capHeight = 0.72 * (metrics.tmHeight - metrics.tmInternalLeading);
  // TextOut places the top of the cell at y, so the ascent is taken off the baseline. With
  // tmHeight 16 and internal leading 2 the capitals are about 10.08 high; centreY 18 then puts the
  // baseline at 23 and, with an ascent of 13, y at 10.
  const int y = static_cast<int>(std::lround(centreY + capHeight / 2.0)) - metrics.tmAscent;
  dc->TextOut(x, y, text);
  for (int row = 0; row < height_; ++row) {
    for (int column = 0; column < width_; ++column) {
      // White text keeps all channels equal, so green alone gives the anti-aliased coverage; the
      // black background gives 0, which Blend skips.
      const double coverage = platform::GetGValue(dc->GetPixel(column, row)) / 255.0;
      Blend(column, row, style.colour, coverage);
    }
  }
}

void Canvas::Draw(const Canvas& other, int x, int y) {
  for (int row = 0; row < other.height_; ++row) {
    for (int column = 0; column < other.width_; ++column) {
      const Pixel& p = other.pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(other.width_) +
                                     static_cast<std::size_t>(column)];
      // Empty pixels are skipped, which also keeps the division below from being by zero.
      if (p.alpha <= 0) continue;
      // Dividing by alpha undoes the premultiplication, so Blend can apply it again at coverage
      // alpha.
      Blend(x + column, y + row, {p.red / p.alpha, p.green / p.alpha, p.blue / p.alpha}, p.alpha);
    }
  }
}

std::vector<std::uint8_t> Canvas::RgbOverWhite() const {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels_.size() * 3);
  for (const Pixel& p : pixels_) {
    // Premultiplied colour plus (1 - alpha) of white: an empty pixel comes out 255 in each
    // channel, and a fully covered one as its own colour.
    rgb.push_back(ToByte(p.red + 1 - p.alpha));
    rgb.push_back(ToByte(p.green + 1 - p.alpha));
    rgb.push_back(ToByte(p.blue + 1 - p.alpha));
  }
  return rgb;
}

std::vector<std::uint8_t> Canvas::Coverage() const {
  std::vector<std::uint8_t> coverage;
  coverage.reserve(pixels_.size());
  for (const Pixel& p : pixels_) coverage.push_back(ToByte(p.alpha));
  return coverage;
}

}  // namespace skinpack
