/*
 * Draws each of the skin's pictures onto a fresh Canvas by filling Shape predicates with a Paint
 * in painter's order: a shadow first, then the body, then highlights and the white glyph on top,
 * each later fill blending over the earlier ones. The icons work in a unit u, which is size
 * divided by a design grid (32, or 28 for message icons), so one set of coordinates serves every
 * size. HeaderBar and the title and message pieces work in pixels, derived from the bar's height
 * or multiplied by the screen scale. Padlock, Keyhole and Shadow are shared helpers, and Logo
 * places a ProductIcon inside itself with Canvas::Draw.
 */
#include "tools/skinpack/Artwork.h"

#include <algorithm>
#include <cmath>

namespace skinpack {
namespace {

// The skin's palette.
constexpr Colour kIndigoLight = Hex(0x4C6EF5);
constexpr Colour kIndigo = Hex(0x3B5BDB);
constexpr Colour kIndigoDark = Hex(0x1E3A8A);
constexpr Colour kWhite = Hex(0xFFFFFF);
constexpr Colour kInk = Hex(0x1F2937);
constexpr Colour kMuted = Hex(0x6B7280);

// A padlock centred at (cx, cy) in a box `size` wide; open shifts the shackle up and aside.
Shape Padlock(double cx, double cy, double size, bool open) {
  // The body is a rounded square as wide as size, running from 0.05 size above cy to 0.55 size
  // below it, so most of it sits under the centre and the shackle rises above.
  const double bodyHalf = size * 0.5;
  const double bodyTop = cy - size * 0.05;
  const double bodyBottom = cy + size * 0.55;
  const Shape body = RoundRect(cx - bodyHalf, bodyTop, cx + bodyHalf, bodyBottom, size * 0.12);
  const double ringRadius = size * 0.34;
  const double stroke = size * 0.16;
  const double lift = open ? size * 0.22 : 0;
  const double shift = open ? size * 0.32 : 0;
  // The ring's centre sits 0.08 size above the body top and is raised further by lift when open;
  // with size 13 and open, lift is 2.86 and shift is 4.16.
  const double ringY = bodyTop - size * 0.08 - lift;
  const double rx = cx + shift;
  // The shackle's arch is only the upper half of the ring (y at or above its centre, with y
  // growing downwards), in a band stroke wide around ringRadius.
  const Shape arc = [=](double x, double y) {
    const double d = std::hypot(x - rx, y - ringY);
    return y <= ringY && d <= ringRadius + stroke / 2 && d >= ringRadius - stroke / 2;
  };
  // When closed, both legs reach one pixel into the body so no gap shows at the join. When open,
  // the left leg stops 0.6 lift above the body top, which leaves a visible gap, while the right
  // leg still enters the body.
  const Shape leftLeg = Segment(rx - ringRadius, ringY, rx - ringRadius, bodyTop + (open ? -lift * 0.6 : 1), stroke);
  const Shape rightLeg = Segment(rx + ringRadius, ringY, rx + ringRadius, bodyTop + 1, stroke);
  return Union(body, Union(arc, Union(leftLeg, rightLeg)));
}

// A round hole of radius 0.11 size, with a slot below it that widens from 0.12 to 0.18 size across
// over 0.24 size of length.
Shape Keyhole(double cx, double cy, double size) {
  return Union(Circle(cx, cy, size * 0.11), Polygon({{cx - size * 0.06, cy}, {cx + size * 0.06, cy},
                                                     {cx + size * 0.09, cy + size * 0.24},
                                                     {cx - size * 0.09, cy + size * 0.24}}));
}

// A soft shadow under a shape: the shape again, lower and faint.
void Shadow(Canvas& canvas, const Shape& shape, double offset, double opacity) {
  // Testing the shape at y - offset moves it offset pixels down. Callers paint it in black before
  // the shape itself, so only the strip below the shape stays visible.
  canvas.Fill([&](double x, double y) { return shape(x, y - offset); }, Solid(Hex(0x000000)), opacity);
}

}  // namespace

Canvas HeaderBar(int width, int height) {
  Canvas bar(width, height);
  const double h = height;
  // Radius 0 makes RoundRect a plain rectangle, and the gradient runs over the bar's full height,
  // whatever that is.
  bar.Fill(RoundRect(0, 0, width, h, 0), VerticalGradient(kIndigoLight, kIndigoDark, 0, h));
  // A light top edge and a darker bottom edge give the bar its depth.
  const double line = h / kBarHeight;
  bar.Fill(RoundRect(0, 0, width, line, 0), Solid(kWhite), 0.25);
  bar.Fill(RoundRect(0, h - line, width, h, 0), Solid(Hex(0x172554)), 0.8);
  return bar;
}

Canvas TitleElement(std::u16string_view name, int scale) {
  // The font's em is 14 per scale unit, so 28 pixels at scale 2.
  const TextStyle style{14 * scale, true, kWhite};
  // The canvas is the text's measured width plus 2 per scale unit on each side, because the text
  // is then drawn from left 2*scale; centreX is ignored when left is given.
  Canvas title(Canvas::TextWidth(name, style) + 4 * scale, kTitleHeight * scale);
  title.Text(name, style, 0, title.height() / 2.0, 2 * scale);
  return title;
}

Canvas ProductIcon(int size) {
  Canvas icon(size, size);
  // One design unit is a 32nd of size: at 24 pixels u is 0.75, and at 48 it is 1.5.
  const double u = size / 32.0;
  const Shape tile = RoundRect(2.5 * u, 2.5 * u, 29.5 * u, 29.5 * u, 7 * u);
  Shadow(icon, tile, 0.8 * u, 0.18);
  icon.Fill(tile, VerticalGradient(kIndigoLight, kIndigoDark, 2.5 * u, 29.5 * u));
  icon.Fill(RoundRect(4 * u, 3.5 * u, 28 * u, 12 * u, 5 * u), Solid(kWhite), 0.10);
  // A light rim keeps the tile apart from the blue header it sits on.
  const double rim = std::max(1.0, 1.1 * u);
  icon.Fill(Difference(tile, RoundRect(2.5 * u + rim, 2.5 * u + rim, 29.5 * u - rim, 29.5 * u - rim, 7 * u - rim)),
            Solid(kWhite), 0.45);
  // The closed padlock is filled white first and the keyhole is then painted over it, so swapping
  // these two fills would hide the keyhole.
  icon.Fill(Padlock(16 * u, 15 * u, 13 * u, false), Solid(kWhite));
  icon.Fill(Keyhole(16 * u, 19.5 * u, 13 * u), Solid(kIndigo));
  return icon;
}

Canvas CardIcon(int size, bool mounted) {
  Canvas icon(size, size);
  const double u = size / 32.0;
  // A storage card: a tall tile with its top right corner cut off.
  const Shape card = Polygon({{5 * u, 2 * u}, {21 * u, 2 * u}, {28 * u, 9 * u}, {28 * u, 30 * u}, {5 * u, 30 * u}});
  Shadow(icon, card, 0.8 * u, 0.15);
  // A mounted card gets one pair of gradient colours and an open padlock; an unmounted card gets
  // the other pair and a closed padlock.
  const Colour top = mounted ? Hex(0x20C997) : Hex(0xADB5BD);
  const Colour bottom = mounted ? Hex(0x087F5B) : Hex(0x5C6670);
  icon.Fill(card, VerticalGradient(top, bottom, 2 * u, 30 * u));
  // Four contact pins start at 8, 11.6, 15.2 and 18.8 u, each 2.2 u wide, so the last ends at 21
  // u, where the cut corner begins.
  for (int pin = 0; pin < 4; ++pin) {
    const double x = (8 + pin * 3.6) * u;
    icon.Fill(RoundRect(x, 4 * u, x + 2.2 * u, 9 * u, 0.6 * u), Solid(kWhite), 0.55);
  }
  icon.Fill(Padlock(16.5 * u, 18.5 * u, 11 * u, mounted), Solid(kWhite));
  return icon;
}

Canvas ButtonIcon(int size) {
  Canvas icon(size, size);
  const double u = size / 32.0;
  // An outer disc of radius 14 u and an inner one of 11.5 u leave a 2.5 u ring around a darker
  // face.
  Shadow(icon, Circle(16 * u, 16 * u, 14 * u), 0.8 * u, 0.2);
  icon.Fill(Circle(16 * u, 16 * u, 14 * u), VerticalGradient(Hex(0x868E96), Hex(0x343A40), 2 * u, 30 * u));
  icon.Fill(Circle(16 * u, 16 * u, 11.5 * u), VerticalGradient(Hex(0x495057), Hex(0x212529), 4 * u, 28 * u));
  // An eject sign: every card out at the press of a button.
  icon.Fill(Polygon({{16 * u, 8.5 * u}, {23 * u, 16.5 * u}, {9 * u, 16.5 * u}}), Solid(kWhite));
  icon.Fill(RoundRect(9 * u, 19 * u, 23 * u, 22.5 * u, 0.8 * u), Solid(kWhite));
  return icon;
}

Canvas MessageHeader(int scale) {
  Canvas header(kMessageWidth * scale, kMessageHeaderHeight * scale);
  const double w = header.width();
  const double h = header.height();
  header.Fill(RoundRect(0, 0, w, h, 0), VerticalGradient(Hex(0xF8F9FA), Hex(0xE3E7EC), 0, h));
  // The bottom separator is scale pixels tall, while the three frame lines below are always one
  // pixel whatever the scale.
  header.Fill(RoundRect(0, h - scale, w, h, 0), Solid(Hex(0xC5CCD3)));
  // The box's own black frame runs on along the header.
  header.Fill(RoundRect(0, 0, w, 1, 0), Solid(Hex(0x000000)));
  header.Fill(RoundRect(0, 0, 1, h, 0), Solid(Hex(0x000000)));
  header.Fill(RoundRect(w - 1, 0, w, h, 0), Solid(Hex(0x000000)));
  return header;
}

Canvas MessageButton(int scale, bool pressed) {
  Canvas button(kMessageButtonWidth * scale, kMessageButtonHeight * scale);
  const double w = button.width();
  const double h = button.height();
  // The face is inset by line (scale pixels) inside the border fill, and its corner radius shrinks
  // by the same amount so the two curves stay parallel.
  const double r = 5 * scale;
  const double line = scale;
  // Pressed changes only the border and face colours; the geometry stays the same.
  const Colour border = pressed ? Hex(0x3B5BDB) : Hex(0xADB5BD);
  button.Fill(RoundRect(0.5, 0.5, w - 0.5, h - 0.5, r), Solid(border));
  const Colour top = pressed ? Hex(0xC5D0FA) : Hex(0xFFFFFF);
  const Colour bottom = pressed ? Hex(0x9FB1F5) : Hex(0xE9ECEF);
  button.Fill(RoundRect(0.5 + line, 0.5 + line, w - 0.5 - line, h - 0.5 - line, r - line),
              VerticalGradient(top, bottom, 0, h));
  return button;
}

Canvas MessageIconPicture(MessageIcon icon, int size) {
  Canvas picture(size, size);
  // Message icons use a 28-unit grid: at 28 pixels u is 1, at 56 it is 2, and the question mark's
  // font is 19 u, rounded.
  const double u = size / 28.0;
  const double c = size / 2.0;
  const TextStyle mark{static_cast<int>(std::lround(19 * u)), true, kWhite};
  switch (icon) {
    case MessageIcon::Warning: {
      const Shape triangle = [=](double x, double y) {
        // A triangle with rounded corners: the points within 2u of a smaller triangle.
        const double top = 4 * u;
        const double bottom = 24 * u;
        const double half = 11 * u;
        const Shape inner = Polygon({{c, top}, {c + half, bottom}, {c - half, bottom}});
        if (inner(x, y)) return true;
        return Segment(c, top, c + half, bottom, 4 * u)(x, y) || Segment(c + half, bottom, c - half, bottom, 4 * u)(x, y) ||
               Segment(c - half, bottom, c, top, 4 * u)(x, y);
      };
      Shadow(picture, triangle, 0.8 * u, 0.18);
      picture.Fill(triangle, VerticalGradient(Hex(0xFFC078), Hex(0xF08C00), 2 * u, 26 * u));
      // The exclamation mark is a bar from 9.5 to 18 u and a dot centred at 21 u, both in kInk
      // over the triangle.
      picture.Fill(RoundRect(c - 1.4 * u, 9.5 * u, c + 1.4 * u, 18 * u, 1.4 * u), Solid(kInk));
      picture.Fill(Circle(c, 21 * u, 1.6 * u), Solid(kInk));
      break;
    }
    case MessageIcon::Error: {
      const Shape disc = Circle(c, c, 12.5 * u);
      Shadow(picture, disc, 0.8 * u, 0.18);
      picture.Fill(disc, VerticalGradient(Hex(0xFF6B6B), Hex(0xC92A2A), 1.5 * u, 26.5 * u));
      // The cross's arms run 5 u either way from the centre along both diagonals, each stroke 3 u
      // wide with round ends.
      const double d = 5 * u;
      picture.Fill(Union(Segment(c - d, c - d, c + d, c + d, 3 * u), Segment(c - d, c + d, c + d, c - d, 3 * u)),
                   Solid(kWhite));
      break;
    }
    // Information and Question share the disc and its shadow and differ only in their gradient and
    // glyph.
    case MessageIcon::Information:
    case MessageIcon::Question: {
      const Shape disc = Circle(c, c, 12.5 * u);
      Shadow(picture, disc, 0.8 * u, 0.18);
      const bool information = icon == MessageIcon::Information;
      picture.Fill(disc, information ? VerticalGradient(Hex(0x5C7CFA), Hex(0x364FC7), 1.5 * u, 26.5 * u)
                                     : VerticalGradient(Hex(0x3BC9DB), Hex(0x0C8599), 1.5 * u, 26.5 * u));
      if (information) {
        picture.Fill(Circle(c, 8 * u, 1.9 * u), Solid(kWhite));
        picture.Fill(RoundRect(c - 1.6 * u, 11.5 * u, c + 1.6 * u, 21 * u, 1.2 * u), Solid(kWhite));
      } else {
        // Canvas::Text centres the mark's capital height on c rather than its whole cell, so the
        // question mark sits in the middle of the disc.
        picture.Text(u"?", mark, c, c);
      }
      break;
    }
  }
  return picture;
}

Canvas Logo(int scale) {
  // A 200 by 64 strip per scale unit: the icon spans x 6 to 50, and the two text lines start
  // beside it at 58 and 60.
  Canvas logo(200 * scale, 64 * scale);
  const Canvas icon = ProductIcon(44 * scale);
  logo.Draw(icon, 6 * scale, 10 * scale);
  // Because a left is given, the 0 centreX is unused; 27 and 49 are the vertical centres of the
  // two lines.
  logo.Text(u"Velnor", TextStyle{30 * scale, true, kIndigoDark}, 0, 27 * scale, 58 * scale);
  logo.Text(u"Encrypted storage cards", TextStyle{11 * scale, false, kMuted}, 0, 49 * scale, 60 * scale);
  return logo;
}

}  // namespace skinpack
