// Glyph rasterisation: aliased (1-bit) FreeType rendering, turned by the
// escapement, emboldened or slanted when the face lacks the style, cached as
// runs of pixels; and the text layout that merges glyphs, underline and
// strike-out into runs that cover each pixel once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>

#include "platform/gdi/font_internal.h"

#include FT_OUTLINE_H
#include FT_SIZES_H

namespace w32::font {
namespace {

// A run of a cached glyph, relative to its (integer) origin.
struct GlyphRun {
  int16_t y, x0, x1;
};

struct GlyphKey {
  uint64_t serial;
  uint32_t glyph;
  bool upright;
  bool operator==(const GlyphKey& o) const {
    return serial == o.serial && glyph == o.glyph && upright == o.upright;
  }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = k.serial * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.glyph) << 1 | uint64_t(k.upright)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

struct Glyph {
  std::vector<GlyphRun> runs;  // sorted by row, then x
  int left = 0, top = 0, right = 0, bottom = 0;  // box of the runs, right/bottom excluded
  size_t bytes() const { return runs.capacity() * sizeof(GlyphRun) + 96; }
};

// Rendered glyphs, least recently used out first once over the byte limit.
struct GlyphCache {
  using Entry = std::pair<GlyphKey, Glyph>;
  std::list<Entry> order;
  std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> map;
  size_t bytes = 0;
  size_t limit = size_t(64) << 20;

  const Glyph* find(const GlyphKey& k) {
    auto it = map.find(k);
    if (it == map.end()) return nullptr;
    if (it->second != order.begin()) order.splice(order.begin(), order, it->second);
    return &it->second->second;
  }
  const Glyph* insert(const GlyphKey& k, Glyph&& g) {
    bytes += g.bytes();
    order.emplace_front(k, std::move(g));
    map.emplace(k, order.begin());
    trim();
    // The new entry stays even when it alone is over the limit.
    return &order.front().second;
  }
  void trim() {
    while (bytes > limit && order.size() > 1) {
      bytes -= order.back().second.bytes();
      map.erase(order.back().first);
      order.pop_back();
    }
  }
  void clear() {
    map.clear();
    order.clear();
    bytes = 0;
  }
};

GlyphCache& glyphCache() {
  static auto* c = new GlyphCache();
  return *c;
}

// Glyphs whose em is up to this many pixels are cached; larger ones are
// rendered into the clip only, each time.
constexpr double kCachedPpem = 256;

struct DeviceRun {
  int y, x0, x1;
};

// Loads a glyph of the font into its face's slot and shapes its outline:
// emboldened, slanted, stood upright, turned by the glyph angle. Coordinates
// are 26.6 pixels, y up, relative to the glyph origin. Null when the glyph
// has no outline.
FT_Outline* loadOutline(const RealizedFont::Impl& f, const CharInfo& ci) {
  Face* face = f.choice.face;
  if (!face) return nullptr;
  f.activate();
  // Upright glyphs of a font with its own width are rescaled after loading,
  // which a hinted outline would not survive well.
  bool hint = f.hinted && !(ci.upright && f.ppemX != f.ppemY);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (hint ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(face->ft, ci.glyph, flags)) return nullptr;
  FT_GlyphSlot slot = face->ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  FT_Outline* o = &slot->outline;
  if (o->n_points == 0) return nullptr;

  if (f.boldStrength > 0) {
    FT_Pos s = FT_Pos(std::lround(f.boldStrength * 64));
    FT_Outline_EmboldenXY(o, s, s);
  }
  if (ci.upright) {
    // Stand the glyph up: its em box, turned a quarter counter-clockwise,
    // fills the cell along the baseline, centred across it. The font's
    // width scales along the baseline and its height across it, as for
    // every glyph of the face, so the upright glyph is first given its own
    // width from the height and its own height from the width.
    double rx = f.ppemY / f.ppemX, ry = f.ppemX / f.ppemY;
    if (rx != 1.0) {
      FT_Matrix swap{FT_Fixed(std::lround(rx * 65536)), 0, 0, FT_Fixed(std::lround(ry * 65536))};
      FT_Outline_Transform(o, &swap);
    }
    // The shift is kept to whole pixels so that the glyph samples the same
    // as in horizontal text.
    double hadv = double(slot->advance.x) / 64.0 * rx;
    double emMid = f.emMid * ry;
    double cellMid = (f.cellAscent - f.cellDescent) / 2.0;
    double along = (ci.advance - f.boldExtra) / 2.0;
    FT_Matrix quarter{0, -0x10000, 0x10000, 0};  // (x, y) -> (-y, x)
    FT_Outline_Transform(o, &quarter);
    FT_Outline_Translate(o, FT_Pos(std::lround(emMid + along)) * 64,
                         FT_Pos(std::lround(cellMid - hadv / 2.0)) * 64);
  }
  if (f.choice.syntheticItalic) {  // slanted along the baseline
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // x += 0.2126 y
    FT_Outline_Transform(o, &shear);
  }
  if (f.glyphAngle != 0) {
    double c = std::cos(f.glyphAngle), s = std::sin(f.glyphAngle);
    FT_Matrix rot{FT_Fixed(std::lround(c * 65536)), FT_Fixed(std::lround(-s * 65536)),
                  FT_Fixed(std::lround(s * 65536)), FT_Fixed(std::lround(c * 65536))};
    FT_Outline_Transform(o, &rot);
  }
  return o;
}

// Renders the outline (relative to device origin ox, oy) into device pixels
// [x0, x0 + w) x [y0, y0 + h) and hands every run to put(y, x0, x1).
template <class Put>
void renderRegion(FT_Outline* o, long ox, long oy, long x0, long y0, long w, long h, Put&& put) {
  if (w <= 0 || h <= 0) return;
  static std::vector<unsigned char> buffer;
  long pitch = (w + 7) / 8;
  buffer.assign(size_t(pitch) * size_t(h), 0);
  FT_Bitmap bm{};
  bm.rows = unsigned(h);
  bm.width = unsigned(w);
  bm.pitch = int(pitch);
  bm.buffer = buffer.data();
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  // Device x = ox + gx; device y = oy - gy. The region's bottom-left corner
  // becomes the outline's (0, 0).
  FT_Pos dx = -(x0 - ox) * 64, dy = -(oy - (y0 + h)) * 64;
  FT_Outline_Translate(o, dx, dy);
  FT_Error err = FT_Outline_Get_Bitmap(library(), o, &bm);
  FT_Outline_Translate(o, -dx, -dy);
  // A huge glyph's region is not kept around after it is drawn.
  struct Release {
    ~Release() {
      if (buffer.capacity() > (size_t(1) << 22)) std::vector<unsigned char>().swap(buffer);
    }
  } release;
  if (err) return;
  for (long r = 0; r < h; ++r) {
    const unsigned char* row = buffer.data() + size_t(r) * size_t(pitch);
    long x = 0;
    while (x < w) {
      // Skip empty bytes quickly.
      if ((x & 7) == 0 && row[x >> 3] == 0) {
        x += 8;
        continue;
      }
      if (!(row[x >> 3] & (0x80 >> (x & 7)))) {
        ++x;
        continue;
      }
      long start = x;
      while (x < w && (row[x >> 3] & (0x80 >> (x & 7)))) ++x;
      put(y0 + r, x0 + start, x0 + std::min(x, w));
    }
  }
}

Glyph renderGlyph(const RealizedFont::Impl& f, const CharInfo& ci) {
  Glyph g;
  FT_Outline* o = loadOutline(f, ci);
  if (!o) return g;
  FT_BBox box;
  FT_Outline_Get_CBox(o, &box);
  long xMin = long(std::floor(box.xMin / 64.0)) - 1, xMax = long(std::ceil(box.xMax / 64.0)) + 1;
  long yMin = long(std::floor(box.yMin / 64.0)) - 1, yMax = long(std::ceil(box.yMax / 64.0)) + 1;
  bool first = true;
  renderRegion(o, 0, 0, xMin, -yMax, xMax - xMin, yMax - yMin, [&](long y, long a, long b) {
    g.runs.push_back({int16_t(y), int16_t(a), int16_t(b)});
    if (first) {
      g.left = int(a), g.right = int(b), g.top = int(y), g.bottom = int(y) + 1;
      first = false;
    } else {
      g.left = std::min(g.left, int(a));
      g.right = std::max(g.right, int(b));
      g.bottom = int(y) + 1;
    }
  });
  g.runs.shrink_to_fit();
  return g;
}

// Pixels whose centres lie inside the convex polygon pts (device coordinates).
template <class Put>
void fillConvex(const double (*pts)[2], int n, const RECT& clip, Put&& put) {
  double minY = pts[0][1], maxY = pts[0][1];
  for (int i = 1; i < n; ++i) {
    minY = std::min(minY, pts[i][1]);
    maxY = std::max(maxY, pts[i][1]);
  }
  long yStart = long(std::max<double>(clip.top, std::ceil(minY - 0.5)));
  long yEnd = long(std::min<double>(clip.bottom, std::ceil(maxY - 0.5)));
  for (long y = yStart; y < yEnd; ++y) {
    double yc = y + 0.5, xl = 1e300, xr = -1e300;
    for (int i = 0; i < n; ++i) {
      const double* a = pts[i];
      const double* b = pts[(i + 1) % n];
      double lo = std::min(a[1], b[1]), hi = std::max(a[1], b[1]);
      if (a[1] == b[1] || yc < lo || yc > hi) continue;
      double x = a[0] + (yc - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
      xl = std::min(xl, x);
      xr = std::max(xr, x);
    }
    if (xl > xr) continue;
    const double lo = double(clip.left) - 1, hi = double(clip.right) + 1;
    long x0 = long(std::ceil(std::clamp(xl, lo, hi) - 0.5));
    long x1 = long(std::ceil(std::clamp(xr, lo, hi) - 0.5));
    x0 = std::max<long>(x0, clip.left);
    x1 = std::min<long>(x1, clip.right);
    if (x0 < x1) put(y, x0, x1);
  }
}

}  // namespace

void dropGlyphs() { glyphCache().clear(); }
void setGlyphLimit(size_t bytes) {
  glyphCache().limit = bytes;
  glyphCache().trim();
}
size_t glyphCount() { return glyphCache().map.size(); }
size_t glyphBytes() { return glyphCache().bytes; }

}  // namespace w32::font

namespace w32 {

void RealizedFont::rasterize(std::u16string_view text, double x, double y, const int* dx,
                             const RECT& clip, SpanSink& sink) const {
  using font::DeviceRun;
  const Impl& f = *impl_;
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;

  static std::vector<DeviceRun> runs;
  runs.clear();
  auto putClipped = [&](long ry, long a, long b) {
    if (ry < clip.top || ry >= clip.bottom) return;
    a = std::max<long>(a, clip.left);
    b = std::min<long>(b, clip.right);
    if (a < b) runs.push_back({int(ry), int(a), int(b)});
  };

  const double ce = f.escapement == 0 ? 1.0 : std::cos(f.escapement);
  const double se = f.escapement == 0 ? 0.0 : std::sin(f.escapement);
  auto& cache = font::glyphCache();

  double pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const font::CharInfo& ci = f.info(text[i]);
    double gx = x + pen * ce, gy = y - pen * se;
    pen += dx ? double(dx[i]) : double(ci.advance);
    if (!f.choice.face || std::abs(gx) > 1e9 || std::abs(gy) > 1e9) continue;
    const Impl& gf = ci.fallback && f.fallback ? f.fallback->impl() : f;
    const bool cached = gf.ppemX <= font::kCachedPpem && gf.ppemY <= font::kCachedPpem;
    long ox = long(std::floor(gx + 0.5)), oy = long(std::floor(gy + 0.5));
    if (cached) {
      font::GlyphKey key{gf.serial, ci.glyph, ci.upright};
      const font::Glyph* g = cache.find(key);
      if (!g) g = cache.insert(key, font::renderGlyph(gf, ci));
      if (g->runs.empty() || ox + g->right <= clip.left || ox + g->left >= clip.right ||
          oy + g->bottom <= clip.top || oy + g->top >= clip.bottom)
        continue;
      for (const font::GlyphRun& r : g->runs) putClipped(oy + r.y, ox + r.x0, ox + r.x1);
    } else {
      // A large glyph: only the part inside the clip is rendered.
      const double reach = 2.0 * std::max(gf.ppemX, gf.ppemY) + gf.boldStrength + 4;
      if (ox + reach <= clip.left || ox - reach >= clip.right || oy + reach <= clip.top ||
          oy - reach >= clip.bottom)
        continue;
      FT_Outline* o = font::loadOutline(gf, ci);
      if (!o) continue;
      FT_BBox box;
      FT_Outline_Get_CBox(o, &box);
      long left = std::max<long>(clip.left, ox + long(std::floor(box.xMin / 64.0)) - 1);
      long right = std::min<long>(clip.right, ox + long(std::ceil(box.xMax / 64.0)) + 1);
      long top = std::max<long>(clip.top, oy - long(std::ceil(box.yMax / 64.0)) - 1);
      long bottom = std::min<long>(clip.bottom, oy - long(std::floor(box.yMin / 64.0)) + 1);
      font::renderRegion(o, ox, oy, left, top, right - left, bottom - top, putClipped);
    }
  }

  // Underline and strike-out: bands along the baseline over the whole advance.
  if ((f.lf.lfUnderline || f.lf.lfStrikeOut) && f.choice.face && pen != 0) {
    const font::Face& face = *f.choice.face;
    double scale = f.ppemY / face.unitsPerEm;
    double ux = std::floor(x + 0.5), uy = std::floor(y + 0.5);
    auto band = [&](int pos, int thick) {
      double t = std::max(1.0, std::round(thick * scale));
      double top = std::round(pos * scale);  // above the baseline; the band hangs below it
      double v0 = top, v1 = top - t;
      // Point at distance u along the baseline and v above it.
      auto at = [&](double u, double v, double* p) {
        p[0] = ux + u * ce - v * se;
        p[1] = uy - u * se - v * ce;
      };
      double pts[4][2];
      at(0, v0, pts[0]);
      at(pen, v0, pts[1]);
      at(pen, v1, pts[2]);
      at(0, v1, pts[3]);
      font::fillConvex(pts, 4, clip, putClipped);
    };
    if (f.lf.lfUnderline) band(face.underlinePos, face.underlineThickness);
    if (f.lf.lfStrikeOut) band(face.strikePos, face.strikeThickness);
  }

  if (runs.empty()) return;
  // One cached glyph (a character drawn on its own) gives its runs already in
  // order: sorting is needed only where glyphs meet.
  auto before = [](const DeviceRun& a, const DeviceRun& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  };
  if (!std::is_sorted(runs.begin(), runs.end(), before)) std::sort(runs.begin(), runs.end(), before);
  DeviceRun cur = runs[0];
  for (size_t i = 1; i < runs.size(); ++i) {
    const DeviceRun& r = runs[i];
    if (r.y == cur.y && r.x0 <= cur.x1) {
      cur.x1 = std::max(cur.x1, r.x1);
    } else {
      sink.span(cur.y, cur.x0, cur.x1);
      cur = r;
    }
  }
  sink.span(cur.y, cur.x0, cur.x1);
}

}  // namespace w32
