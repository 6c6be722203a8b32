// Draws the program icon (a portrait sheet with a folded corner and a red
// serif A) at its eight sizes and depths and writes them as one .ico file;
// or draws the same picture at one size as a true-colour PNG, or as SVG
// (the 256-pixel layout in vector form), for the Linux desktop's icon theme.
//
// The output must be the same bytes on every machine, because a test
// regenerates the icon and compares it with the committed file: the drawing
// uses only +, -, *, / and sqrt on doubles (no libm functions whose last bit
// may differ between C libraries) and integer colour quantisation.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

struct Point {
  double x, y;
};

using Polygon = std::vector<Point>;  // convex, clockwise on screen (y down)

struct Colour {
  double r, g, b;  // 0..255
};

// A premultiplied colour with coverage, 0..1 per channel.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

Colour Mix(Colour from, Colour to, double t) {
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

double Clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

double SmoothStep(double t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

// Paints `c` with opacity `alpha` over `dst`.
void Over(Rgba& dst, Colour c, double alpha) {
  dst.r = c.r / 255 * alpha + dst.r * (1 - alpha);
  dst.g = c.g / 255 * alpha + dst.g * (1 - alpha);
  dst.b = c.b / 255 * alpha + dst.b * (1 - alpha);
  dst.a = alpha + dst.a * (1 - alpha);
}

bool Inside(const Polygon& poly, Point p) {
  for (std::size_t i = 0; i < poly.size(); ++i) {
    Point a = poly[i], b = poly[(i + 1) % poly.size()];
    double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross < 0) return false;
  }
  return true;
}

double SegmentDistance(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double t = Clamp01(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy));
  double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Distance to the outline, negative inside.
double SignedDistance(const Polygon& poly, Point p) {
  double d = 1e9;
  for (std::size_t i = 0; i < poly.size(); ++i)
    d = std::min(d, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
  return Inside(poly, p) ? -d : d;
}

Polygon Shifted(const Polygon& poly, double dx, double dy) {
  Polygon out = poly;
  for (Point& p : out) p = {p.x + dx, p.y + dy};
  return out;
}

const Colour kWhite{255, 255, 255};
const Colour kSheetFar{178, 214, 244};   // pale sky blue, bottom right
const Colour kOutline{96, 116, 146};     // blue-grey
const Colour kFoldLight{168, 210, 255};  // the flap, along the fold
const Colour kFoldDeep{84, 150, 236};    // the flap, at its inner corner
const Colour kShadow{16, 24, 40};
const Colour kLetterTop{255, 34, 26};
const Colour kLetterBottom{136, 0, 0};
const Colour kLetterShadow{70, 92, 128};

// The letter's box and strokes, in pixels. Tuned per size so that the
// crossbar and the serifs land on whole pixels; at 16 x 16 the letter is a
// bitmap instead (kSmallLetter) and only its box counts.
struct Glyph {
  double x, y, w, h;
  double thin, thick, apex, bar_top, bar_height, serif_height, serif_reach;
  double shadow_offset;
};

// Where everything sits in an image of one size, in pixels.
struct Layout {
  int size;
  // The sheet, its folded corner and its shadow.
  double left, right, top, bottom, fold;
  double shadow_offset, shadow_blur, shadow_alpha;
  double outline;  // the sheet's edge and the fold's, in whole pixels
  Glyph glyph;
  double letter_shadow_alpha;
};

Layout LayoutFor(int n) {
  Layout l{};
  l.size = n;
  const int width = n * 3 / 4;
  l.left = (n - width) / 2;
  l.right = l.left + width;
  l.top = 0;
  l.bottom = n - std::max(1, n / 24);
  // Above 48 x 48 the picture is the 48 x 48 one enlarged: no stroke is
  // thin enough there to need its own pixel grid.
  const double scale = n > 48 ? n / 48.0 : 1;
  l.fold = n == 16 ? 4 : (n == 32 ? 7 : 10 * scale);
  l.shadow_offset = n / 24.0;
  l.shadow_blur = n / 20.0;
  l.shadow_alpha = 0.6;
  l.outline = std::max(1, n / 48);
  Glyph g = n == 16   ? Glyph{3, 5, 9, 8, 0, 0, 0, 0, 0, 0, 0, 1}
            : n == 32 ? Glyph{7, 9, 18, 15, 1.6, 3.2, 1.8, 9, 1.2, 1.3, 3.4, 1}
                      : Glyph{10, 14, 27, 23, 1.9, 4.6, 2.4, 14, 1.8, 1.9, 5, 1.5};
  if (n > 48) {
    for (double* v : {&g.x, &g.y, &g.w, &g.h, &g.thin, &g.thick, &g.apex, &g.bar_top, &g.bar_height,
                      &g.serif_height, &g.serif_reach, &g.shadow_offset})
      *v *= scale;
    // Centred across the sheet, which the 48 x 48 grid rounds half a pixel left.
    g.x = (n - g.w) / 2;
  }
  l.glyph = g;
  l.letter_shadow_alpha = 0.38;
  return l;
}

Polygon Sheet(const Layout& l) {
  return {{l.left, l.top},
          {l.right - l.fold, l.top},
          {l.right, l.top + l.fold},
          {l.right, l.bottom},
          {l.left, l.bottom}};
}

Polygon Flap(const Layout& l) {
  return {{l.right - l.fold, l.top}, {l.right, l.top + l.fold}, {l.right - l.fold, l.top + l.fold}};
}

// At 16 x 16 a drawn letter blurs into a blob, so it is set on whole
// pixels, as a bitmap font would be.
constexpr std::array<const char*, 8> kSmallLetter{
    "....##...",  //
    "....###..",  //
    "...#.##..",  //
    "...#.##..",  //
    "..#...##.",  //
    "..######.",  //
    ".#....##.",  //
    "###..####",  //
};

// The capital A as convex pieces: a thin left stroke, a thick right stroke,
// a crossbar below the middle and a serif at each foot.
std::vector<Polygon> Letter(const Layout& layout) {
  const Glyph& l = layout.glyph;
  const double x0 = l.x, y0 = l.y, w = l.w, h = l.h;
  if (layout.size == 16) {
    std::vector<Polygon> pixels;
    for (std::size_t row = 0; row < kSmallLetter.size(); ++row)
      for (std::size_t col = 0; kSmallLetter[row][col]; ++col)
        if (kSmallLetter[row][col] == '#') {
          const double x = x0 + double(col), y = y0 + double(row);
          pixels.push_back({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
        }
    return pixels;
  }
  const double foot = y0 + h - l.serif_height;  // where the strokes meet the serifs
  const double apex_left = x0 + w * 0.44;
  const double apex_right = apex_left + l.apex;
  // The serifs span the letter's box; the feet stand on their middles.
  const double reach = l.serif_reach, wide = reach + l.thick * 0.15;
  const double thin_foot = x0 + reach;
  const double thick_foot = x0 + w - wide;
  // The strokes run from the apex to just into the serifs.
  const double base = foot + l.serif_height * 0.5;
  Polygon left_stroke{{apex_left, y0},
                      {apex_left + l.thin, y0},
                      {thin_foot + l.thin / 2, base},
                      {thin_foot - l.thin / 2, base}};
  Polygon right_stroke{{apex_right - l.thick, y0},
                       {apex_right, y0},
                       {thick_foot + l.thick / 2, base},
                       {thick_foot - l.thick / 2, base}};
  // The crossbar ends inside the strokes, so it never shows outside them.
  auto on_left = [&](double y) {
    double t = (y - y0) / (base - y0);
    return apex_left + (thin_foot - l.thin / 2 - apex_left) * t + l.thin * 0.5;
  };
  auto on_right = [&](double y) {
    double t = (y - y0) / (base - y0);
    return apex_right - l.thick + (thick_foot - l.thick / 2 - (apex_right - l.thick)) * t +
           l.thick * 0.5;
  };
  const double b0 = y0 + l.bar_top, b1 = b0 + l.bar_height;
  Polygon bar{{on_left(b0), b0}, {on_right(b0), b0}, {on_right(b1), b1}, {on_left(b1), b1}};
  Polygon left_serif{{thin_foot - reach, foot},
                     {thin_foot + reach, foot},
                     {thin_foot + reach, y0 + h},
                     {thin_foot - reach, y0 + h}};
  Polygon right_serif{{thick_foot - wide, foot},
                      {thick_foot + wide, foot},
                      {thick_foot + wide, y0 + h},
                      {thick_foot - wide, y0 + h}};
  return {left_stroke, right_stroke, bar, left_serif, right_serif};
}

bool InsideAny(const std::vector<Polygon>& parts, Point p) {
  for (const Polygon& part : parts)
    if (Inside(part, p)) return true;
  return false;
}

// The shaded picture at one point.
Rgba ShadePoint(const Layout& l, const Polygon& sheet, const Polygon& flap,
                const std::vector<Polygon>& letter, const std::vector<Polygon>& letter_shadow,
                const Polygon& shadow, Point p) {
  Rgba out;
  if (!Inside(sheet, p)) {
    // A soft shadow of the sheet, set down and to the right.
    double d = SignedDistance(shadow, p);
    double alpha = l.shadow_alpha * (1 - SmoothStep((d + l.shadow_blur * 0.5) / l.shadow_blur));
    if (alpha > 0) Over(out, kShadow, alpha);
    return out;
  }
  const double t = ((p.x - l.left) / (l.right - l.left) + (p.y - l.top) / (l.bottom - l.top)) / 2;
  Over(out, Mix(kWhite, kSheetFar, t), 1);
  if (Inside(flap, p)) {
    // Brightest along the fold line, deeper towards the flap's inner corner.
    double along = ((p.x - (l.right - l.fold)) + (l.top + l.fold - p.y)) / l.fold;
    Over(out, Mix(kFoldDeep, kFoldLight, Clamp01(along)), 1);
    // At 16 x 16 an edge would fill the whole flap.
    bool inner_edge = p.x < l.right - l.fold + l.outline || p.y > l.top + l.fold - l.outline;
    if (inner_edge && l.size > 16) Over(out, kOutline, 1);
  }
  if (-SignedDistance(sheet, p) < l.outline) Over(out, kOutline, 1);
  if (InsideAny(letter_shadow, p)) Over(out, kLetterShadow, l.letter_shadow_alpha);
  if (InsideAny(letter, p)) {
    const Glyph& g = l.glyph;
    double u = 0.35 * (p.x - g.x) / g.w + 0.65 * (p.y - g.y) / g.h;
    Over(out, Mix(kLetterTop, kLetterBottom, SmoothStep(u)), 1);
  }
  return out;
}

// The picture's outlines, which the shading and the SVG both draw: the
// sheet, its folded flap, the sheet's shadow, the letter and its shadow.
struct Shapes {
  Polygon sheet, flap, shadow;
  std::vector<Polygon> letter, letter_shadow;
};

Shapes ShapesOf(const Layout& l) {
  Shapes s{Sheet(l), Flap(l), {}, Letter(l), {}};
  for (const Polygon& part : s.letter)
    s.letter_shadow.push_back(Shifted(part, l.glyph.shadow_offset, l.glyph.shadow_offset));
  s.shadow = Shifted(s.sheet, l.shadow_offset, l.shadow_offset);
  return s;
}

constexpr int kSamples = 16;  // per axis, per pixel

// The antialiased picture, premultiplied, rows top-down.
std::vector<Rgba> Shade(const Layout& l) {
  const Shapes shapes = ShapesOf(l);
  const auto& [sheet, flap, shadow, letter, letter_shadow] = shapes;
  std::vector<Rgba> px(static_cast<std::size_t>(l.size * l.size));
  for (int y = 0; y < l.size; ++y) {
    for (int x = 0; x < l.size; ++x) {
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Point p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
          Rgba s = ShadePoint(l, sheet, flap, letter, letter_shadow, shadow, p);
          sum.r += s.r;
          sum.g += s.g;
          sum.b += s.b;
          sum.a += s.a;
        }
      }
      constexpr double n = kSamples * kSamples;
      px[static_cast<std::size_t>(y * l.size + x)] = {sum.r / n, sum.g / n, sum.b / n, sum.a / n};
    }
  }
  return px;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::floor(Clamp01(v) * 255 + 0.5)); }

struct Bgra {
  uint8_t b, g, r, a;
};

// The 16-colour palette: the usual VGA colours, of which the picture uses
// black, grey, silver, red and white.
const std::array<Bgra, 16> kVga{{{0, 0, 0, 0},
                                 {0, 0, 128, 0},
                                 {0, 128, 0, 0},
                                 {0, 128, 128, 0},
                                 {128, 0, 0, 0},
                                 {128, 0, 128, 0},
                                 {128, 128, 0, 0},
                                 {192, 192, 192, 0},
                                 {128, 128, 128, 0},
                                 {0, 0, 255, 0},
                                 {0, 255, 0, 0},
                                 {0, 255, 255, 0},
                                 {255, 0, 0, 0},
                                 {255, 0, 255, 0},
                                 {255, 255, 0, 0},
                                 {255, 255, 255, 0}}};
enum Vga : uint8_t { kBlack = 0, kSilver = 7, kGrey = 8, kRed = 9, kVgaWhite = 15 };

// An image as palette indices (or unused), with its transparency mask.
struct Indexed {
  std::vector<Bgra> palette;
  std::vector<uint8_t> index;  // rows top-down
  std::vector<bool> transparent;
};

double Coverage(const Polygon& part, int x, int y) {
  int hits = 0;
  for (int sy = 0; sy < kSamples; ++sy)
    for (int sx = 0; sx < kSamples; ++sx)
      hits += Inside(part, {x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
  return hits / double(kSamples * kSamples);
}

// The letter on whole pixels: each piece takes the pixels it mostly covers,
// and a row that a slanted stroke crosses thinly still gets its best pixel,
// so that the thin stroke stays unbroken.
std::vector<bool> FlatLetter(const Layout& l) {
  const int n = l.size;
  std::vector<bool> on(std::size_t(n * n), false);
  for (const Polygon& part : Letter(l)) {
    auto [lo, hi] =
        std::minmax_element(part.begin(), part.end(), [](Point a, Point b) { return a.y < b.y; });
    const bool slanted = hi->y - lo->y > 2;
    for (int y = 0; y < n; ++y) {
      int best = -1;
      double best_cover = 0.2;
      bool any = false;
      for (int x = 0; x < n; ++x) {
        const double c = Coverage(part, x, y);
        if (c >= 0.5) {
          on[std::size_t(y * n + x)] = true;
          any = true;
        }
        if (c > best_cover) {
          best = x;
          best_cover = c;
        }
      }
      if (slanted && !any && best >= 0) on[std::size_t(y * n + best)] = true;
    }
  }
  return on;
}

// The same picture in flat colours on whole pixels.
Indexed Flat(const Layout& l) {
  const int n = l.size;
  const int left = int(l.left), right = int(l.right), bottom = int(l.bottom), fold = int(l.fold);
  const std::vector<bool> letter = FlatLetter(l);
  auto letter_at = [&](int x, int y) { return x >= 0 && y >= 0 && letter[std::size_t(y * n + x)]; };
  Indexed img{{kVga.begin(), kVga.end()}, {}, {}};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      uint8_t c = kVgaWhite;
      bool clear = x < left || x >= right || y >= bottom;
      const int cx = x - (right - fold), cy = y;
      if (!clear && cx >= 0 && cy < fold) {
        if (cx > cy)
          clear = true;  // the corner folded away
        else if (cx == cy)
          c = kBlack;
        else if (cx == 0 || cy == fold - 1)
          c = kGrey;
        else
          c = kSilver;
      } else if (!clear) {
        if (x == right - 1 || y == bottom - 1)
          c = kBlack;
        else if (x == left || y == 0)
          c = kGrey;
        else if (x == right - 2 || y == bottom - 2)
          c = kSilver;
        else if (letter_at(x, y))
          c = kRed;
        else if (letter_at(x - 1, y - 1))
          c = kSilver;
      }
      img.index.push_back(clear ? uint8_t{kBlack} : c);
      img.transparent.push_back(clear);
    }
  }
  return img;
}

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : (g != o.g ? g < o.g : b < o.b); }
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Up to `count` colours for `colours` by median cut, on integers only.
std::vector<Rgb> MedianCut(std::vector<Rgb> colours, std::size_t count) {
  std::sort(colours.begin(), colours.end());
  struct Box {
    std::size_t begin, end;
  };
  auto extent = [&](const Box& b, int channel) {
    int lo = 255, hi = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      int v = channel == 0 ? colours[i].r : (channel == 1 ? colours[i].g : colours[i].b);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return hi - lo;
  };
  std::vector<Box> boxes{{0, colours.size()}};
  while (boxes.size() < count) {
    // Split the box with the widest spread of one channel.
    std::size_t best = 0;
    int best_channel = 0, best_extent = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (int ch = 0; ch < 3; ++ch)
        if (int e = extent(boxes[i], ch); e > best_extent) {
          best = i;
          best_channel = ch;
          best_extent = e;
        }
    if (best_extent == 0) break;
    Box b = boxes[best];
    auto key = [best_channel](const Rgb& c) {
      return best_channel == 0 ? c.r : (best_channel == 1 ? c.g : c.b);
    };
    std::stable_sort(colours.begin() + long(b.begin), colours.begin() + long(b.end),
                     [&](const Rgb& p, const Rgb& q) { return key(p) < key(q); });
    std::size_t mid = b.begin + (b.end - b.begin) / 2;
    while (mid > b.begin + 1 && key(colours[mid - 1]) == key(colours[mid])) --mid;
    boxes[best] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  std::vector<Rgb> palette;
  for (const Box& b : boxes) {
    long r = 0, g = 0, bl = 0, n = long(b.end - b.begin);
    for (std::size_t i = b.begin; i < b.end; ++i) {
      r += colours[i].r;
      g += colours[i].g;
      bl += colours[i].b;
    }
    palette.push_back({int((r + n / 2) / n), int((g + n / 2) / n), int((bl + n / 2) / n)});
  }
  return palette;
}

// The shaded picture over a white ground, in 256 colours. Shadow pixels
// fainter than a quarter stay transparent; the rest become solid greys, as a
// mask cannot carry partial transparency.
Indexed Paletted(const std::vector<Rgba>& px) {
  constexpr double kSolid = 0.25;
  std::vector<Rgb> colours;
  std::vector<Rgb> matted;
  Indexed img;
  for (const Rgba& p : px) {
    bool clear = p.a < kSolid;
    Rgb c{ToByte(p.r + (1 - p.a)), ToByte(p.g + (1 - p.a)), ToByte(p.b + (1 - p.a))};
    matted.push_back(c);
    img.transparent.push_back(clear);
    if (!clear) colours.push_back(c);
  }
  std::vector<Rgb> unique = colours;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  // Entry 0 stays black: the transparent pixels use it so that the
  // screen shows through the mask unchanged.
  std::vector<Rgb> palette{{0, 0, 0}};
  std::vector<Rgb> chosen = unique.size() <= 255 ? unique : MedianCut(colours, 255);
  palette.insert(palette.end(), chosen.begin(), chosen.end());
  img.palette.assign(256, Bgra{0, 0, 0, 0});
  for (std::size_t i = 0; i < palette.size(); ++i)
    img.palette[i] = {uint8_t(palette[i].b), uint8_t(palette[i].g), uint8_t(palette[i].r), 0};
  for (std::size_t i = 0; i < px.size(); ++i) {
    if (img.transparent[i]) {
      img.index.push_back(0);
      continue;
    }
    std::size_t best = 1;
    long best_d = -1;
    for (std::size_t k = 1; k < palette.size(); ++k) {
      long dr = palette[k].r - matted[i].r, dg = palette[k].g - matted[i].g,
           db = palette[k].b - matted[i].b;
      long d = dr * dr + dg * dg + db * db;
      if (best_d < 0 || d < best_d) {
        best = k;
        best_d = d;
      }
    }
    img.index.push_back(uint8_t(best));
  }
  return img;
}

void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::size_t Stride(int width, int bits) { return std::size_t((width * bits + 31) / 32 * 4); }

// BITMAPINFOHEADER of an icon image: the height counts the colour rows and
// the mask rows.
void PutHeader(std::vector<uint8_t>& out, int n, int bits) {
  const std::size_t image = (Stride(n, bits) + Stride(n, 1)) * std::size_t(n);
  Put32(out, 40);
  Put32(out, uint32_t(n));
  Put32(out, uint32_t(2 * n));
  Put16(out, 1);
  Put16(out, unsigned(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, uint32_t(image));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
}

void PutMask(std::vector<uint8_t>& out, int n, const std::vector<bool>& transparent) {
  for (int y = n - 1; y >= 0; --y) {
    std::vector<uint8_t> row(Stride(n, 1), 0);
    for (int x = 0; x < n; ++x)
      if (transparent[std::size_t(y * n + x)]) row[std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
}

std::vector<uint8_t> EncodeIndexed(int n, int bits, const Indexed& img) {
  std::vector<uint8_t> out;
  PutHeader(out, n, bits);
  for (const Bgra& c : img.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = n - 1; y >= 0; --y) {
    std::vector<uint8_t> row(Stride(n, bits), 0);
    for (int x = 0; x < n; ++x) {
      uint8_t i = img.index[std::size_t(y * n + x)];
      if (bits == 8)
        row[std::size_t(x)] = i;
      else
        row[std::size_t(x / 2)] |= uint8_t(x % 2 ? i : i << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  PutMask(out, n, img.transparent);
  return out;
}

std::vector<uint8_t> EncodeTrueColour(int n, const std::vector<Rgba>& px) {
  std::vector<uint8_t> out;
  PutHeader(out, n, 32);
  std::vector<bool> transparent;
  for (const Rgba& p : px) transparent.push_back(ToByte(p.a) == 0);
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const Rgba& p = px[std::size_t(y * n + x)];
      const uint8_t a = ToByte(p.a);
      if (a == 0) {
        Put32(out, 0);
        continue;
      }
      // Icons carry straight, not premultiplied, colour.
      out.push_back(ToByte(p.b / p.a));
      out.push_back(ToByte(p.g / p.a));
      out.push_back(ToByte(p.r / p.a));
      out.push_back(a);
    }
  }
  PutMask(out, n, transparent);
  return out;
}

struct Entry {
  int size, bits;
};

// The images in the order of the icon group.
constexpr std::array<Entry, 8> kEntries{
    {{32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 32}, {32, 32}, {16, 32}}};

std::vector<uint8_t> EncodeImage(Entry e) {
  const Layout l = LayoutFor(e.size);
  if (e.bits == 4) return EncodeIndexed(e.size, 4, Flat(l));
  const std::vector<Rgba> px = Shade(l);
  if (e.bits == 8) return EncodeIndexed(e.size, 8, Paletted(px));
  return EncodeTrueColour(e.size, px);
}

std::vector<uint8_t> EncodeIco() {
  std::vector<std::vector<uint8_t>> images;
  for (Entry e : kEntries) images.push_back(EncodeImage(e));
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, unsigned(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Entry e = kEntries[i];
    out.push_back(uint8_t(e.size));
    out.push_back(uint8_t(e.size));
    out.push_back(e.bits == 4 ? 16 : 0);  // colour count, 0 when 256 or more
    out.push_back(0);
    Put16(out, 1);
    Put16(out, unsigned(e.bits));
    Put32(out, uint32_t(images[i].size()));
    Put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const auto& img : images) out.insert(out.end(), img.begin(), img.end());
  return out;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  PutBig32(out, uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// The true-colour picture as a PNG: straight RGBA, 8 bits a channel, no
// chunk but the image's own (no time, no text), so the bytes depend only on
// the picture and zlib.
std::vector<uint8_t> EncodePng(int n) {
  const std::vector<Rgba> px = Shade(LayoutFor(n));
  std::vector<uint8_t> raw;
  for (int y = 0; y < n; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < n; ++x) {
      const Rgba& p = px[std::size_t(y * n + x)];
      const uint8_t a = ToByte(p.a);
      if (a == 0) {
        raw.insert(raw.end(), 4, 0);
        continue;
      }
      raw.push_back(ToByte(p.r / p.a));
      raw.push_back(ToByte(p.g / p.a));
      raw.push_back(ToByte(p.b / p.a));
      raw.push_back(a);
    }
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, uint32_t(n));
  PutBig32(header, uint32_t(n));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Hex(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", int(c.r), int(c.g), int(c.b));
  return text;
}

std::string PathOf(const std::vector<Polygon>& parts) {
  std::string d;
  for (const Polygon& part : parts) {
    for (std::size_t i = 0; i < part.size(); ++i)
      d += (i == 0 ? "M" : " L") + Number(part[i].x) + "," + Number(part[i].y);
    d += " Z ";
  }
  d.pop_back();
  return d;
}

std::string Stop(double offset, Colour c) {
  return "      <stop offset=\"" + Number(offset) + "\" stop-color=\"" + Hex(c) + "\"/>\n";
}

// The 256-pixel picture as SVG, shape for shape in the order ShadePoint
// paints them: the sheet's blurred shadow, the sheet with its diagonal
// gradient, the flap and its inner edges, the sheet's edge, the letter's
// shadow and the letter. Each gradient runs as its shading does: the
// letter's along 0.35 of its box's width and 0.65 of its height, eased
// (smoothstep, in stops), the shadow's soft edge a Gaussian blur of about
// the same width.
std::vector<uint8_t> EncodeSvg() {
  const Layout l = LayoutFor(256);
  const Shapes shapes = ShapesOf(l);
  const auto& [sheet, flap, shadow, letter, letter_shadow] = shapes;
  const double fold_x = l.right - l.fold, fold_y = l.top + l.fold;
  // t = 0.35 u + 0.65 v in the box's own units: a vector (a, b) with
  // a / (a^2 + b^2) = 0.35 and b / (a^2 + b^2) = 0.65.
  const double reach = 1 / (0.35 * 0.35 + 0.65 * 0.65);
  std::string letter_stops;
  for (int i = 0; i <= 8; ++i)
    letter_stops += Stop(i / 8.0, Mix(kLetterTop, kLetterBottom, SmoothStep(i / 8.0)));
  const std::string n = Number(l.size), edge = Number(2 * l.outline);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
      n + "\" height=\"" + n + "\" viewBox=\"0 0 " + n + " " + n +
      "\">\n"
      "  <title>Lettrimo</title>\n"
      "  <defs>\n"
      "    <linearGradient id=\"sheet\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n" +
      Stop(0, kWhite) + Stop(1, kSheetFar) +
      "    </linearGradient>\n"
      "    <linearGradient id=\"flap\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
      Number(fold_x) + "\" y1=\"" + Number(fold_y) + "\" x2=\"" + Number(fold_x + l.fold / 2) +
      "\" y2=\"" + Number(fold_y - l.fold / 2) + "\">\n" + Stop(0, kFoldDeep) +
      Stop(1, kFoldLight) +
      "    </linearGradient>\n"
      "    <linearGradient id=\"letter\" x1=\"0\" y1=\"0\" x2=\"" +
      Number(0.35 * reach) + "\" y2=\"" + Number(0.65 * reach) + "\">\n" + letter_stops +
      "    </linearGradient>\n"
      "    <filter id=\"soft\" x=\"-0.1\" y=\"-0.1\" width=\"1.2\" height=\"1.2\">\n"
      "      <feGaussianBlur stdDeviation=\"" +
      Number(l.shadow_blur * 0.266) +
      "\"/>\n"
      "    </filter>\n"
      "    <clipPath id=\"in-sheet\">\n"
      "      <path d=\"" +
      PathOf({sheet}) +
      "\"/>\n"
      "    </clipPath>\n"
      "    <clipPath id=\"in-flap\">\n"
      "      <path d=\"" +
      PathOf({flap}) +
      "\"/>\n"
      "    </clipPath>\n"
      "  </defs>\n"
      "  <path d=\"" +
      PathOf({shadow}) + "\" fill=\"" + Hex(kShadow) + "\" fill-opacity=\"" +
      Number(l.shadow_alpha) +
      "\" filter=\"url(#soft)\"/>\n"
      "  <path d=\"" +
      PathOf({sheet}) +
      "\" fill=\"url(#sheet)\"/>\n"
      "  <path d=\"" +
      PathOf({flap}) +
      "\" fill=\"url(#flap)\"/>\n"
      "  <path d=\"M" +
      Number(fold_x) + "," + Number(l.top) + " L" + Number(fold_x) + "," + Number(fold_y) + " L" +
      Number(l.right) + "," + Number(fold_y) + "\" fill=\"none\" stroke=\"" + Hex(kOutline) +
      "\" stroke-width=\"" + edge +
      "\" clip-path=\"url(#in-flap)\"/>\n"
      "  <path d=\"" +
      PathOf({sheet}) + "\" fill=\"none\" stroke=\"" + Hex(kOutline) + "\" stroke-width=\"" + edge +
      "\" clip-path=\"url(#in-sheet)\"/>\n"
      "  <path d=\"" +
      PathOf(letter_shadow) + "\" fill=\"" + Hex(kLetterShadow) + "\" fill-opacity=\"" +
      Number(l.letter_shadow_alpha) +
      "\" clip-path=\"url(#in-sheet)\"/>\n"
      "  <path d=\"" +
      PathOf(letter) +
      "\" fill=\"url(#letter)\"/>\n"
      "</svg>\n";
  return {svg.begin(), svg.end()};
}

int Write(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out || bytes.empty()) {
    std::cerr << "icongen: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return Write(argv[1], EncodeIco());
  if (argc == 3 && std::string(argv[1]) == "--svg") return Write(argv[2], EncodeSvg());
  if (argc == 4 && std::string(argv[1]) == "--png") {
    const std::string size = argv[2];
    const int n = size.find_first_not_of("0123456789") == std::string::npos && size.size() <= 3
                      ? std::stoi(size)
                      : 0;
    // The layout has its own pixel grid at 16 and 32, and scales from 48 up
    // (512 is the largest a web app manifest asks for).
    if (n == 16 || n == 32 || (n >= 48 && n <= 512)) return Write(argv[3], EncodePng(n));
  }
  std::cerr << "usage: icongen OUTPUT.ico\n"
               "       icongen --png SIZE OUTPUT.png   (SIZE 16, 32, or 48 to 512)\n"
               "       icongen --svg OUTPUT.svg\n";
  return 2;
}
