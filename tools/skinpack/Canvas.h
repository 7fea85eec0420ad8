// A small picture with coverage: what the skin's artwork is drawn on. Shapes are anti-aliased
// by sampling each pixel 16 times; text comes from the platform's own font rendering. A
// finished picture becomes the two halves a skin stores: the colours as they look over white
// (the image) and the coverage (the mask).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace skinpack {

struct Colour {
  double red = 0;  // 0 to 1
  double green = 0;
  double blue = 0;
};

constexpr Colour Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
Colour Mix(Colour a, Colour b, double t);

// Whether a point (in pixels, y downwards) lies inside a shape.
using Shape = std::function<bool(double x, double y)>;
// The colour a shape has at a point.
using Paint = std::function<Colour(double x, double y)>;

Shape RoundRect(double left, double top, double right, double bottom, double radius);
Shape Circle(double centreX, double centreY, double radius);
Shape Polygon(std::vector<std::pair<double, double>> points);
// A stroke of the given width along a segment, with round ends.
Shape Segment(double x0, double y0, double x1, double y1, double width);
Shape Union(Shape a, Shape b);
Shape Difference(Shape a, Shape b);

Paint Solid(Colour colour);
// From `top` at y0 to `bottom` at y1.
Paint VerticalGradient(Colour top, Colour bottom, double y0, double y1);

struct TextStyle {
  int pixelHeight = 13;  // the em height
  bool bold = true;
  Colour colour;
};

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Paints the shape over what is there, at the given opacity.
  void Fill(const Shape& shape, const Paint& paint, double opacity = 1.0);
  // Text centred on (centreX, centreY), or starting at `left` when left >= 0.
  void Text(std::u16string_view text, const TextStyle& style, double centreX, double centreY, double left = -1);
  // The width the text takes in that style.
  static int TextWidth(std::u16string_view text, const TextStyle& style);
  // Another canvas drawn over this one at (x, y).
  void Draw(const Canvas& other, int x, int y);

  // Top-down rows of red, green, blue: the picture over white.
  std::vector<std::uint8_t> RgbOverWhite() const;
  // Top-down rows of coverage, 0 to 255.
  std::vector<std::uint8_t> Coverage() const;

 private:
  struct Pixel {
    double red = 0;  // premultiplied by alpha
    double green = 0;
    double blue = 0;
    double alpha = 0;
  };
  void Blend(int x, int y, Colour colour, double coverage);

  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

}  // namespace skinpack
