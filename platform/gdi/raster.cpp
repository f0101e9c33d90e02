// Raster back end: lines, shapes, fills and pixels on a Surface.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/raster_line.h"

namespace w32::gdi {

// Sizes the mask to the box, with negative extents clamped to zero so an inverted box gives an
// empty mask, and clears every cell to 0 (untouched); the line walks below mark cells 1 for pen
// pixels and 2 for style gaps.
void Mask::reset(const RECT& b) {
  box = b;
  w = std::max<LONG>(0, b.right - b.left);
  h = std::max<LONG>(0, b.bottom - b.top);
  m.assign(size_t(w) * size_t(h), 0);
}

// A null painter or an empty span paints nothing; a 1x1 tile takes the fast path, with a plain
// fill when the paint is a pure store (a == 0).
void BrushPainter::span(Surface& s, int y, int x0, int x1) const {
  if (null || x0 >= x1) return;
  Pixel* row = s.row(y);
  if (pw == 1 && ph == 1) {
    const Paint& p = tile[0];
    if (p.a == 0) {
      FillPixels(row + x0, size_t(x1 - x0), p.x);
    } else {
      for (int x = x0; x < x1; ++x) row[x] = (row[x] & p.a) ^ p.x;
    }
    return;
  }
  // C++ % keeps the sign of the dividend, so negative remainders are moved into [0, ph); e.g. y =
  // 0, orgY = 3, ph = 8 gives -3, corrected to tile row 5.
  int ty = (y - orgY) % ph;
  if (ty < 0) ty += ph;
  const Paint* tr = &tile[size_t(ty) * size_t(pw)];
  // Same wrap on x; the tile column then advances and wraps per pixel rather than being
  // recomputed.
  int tx = (x0 - orgX) % pw;
  if (tx < 0) tx += pw;
  for (int x = x0; x < x1; ++x) {
    const Paint& p = tr[tx];
    row[x] = (row[x] & p.a) ^ p.x;
    if (++tx == pw) tx = 0;
  }
}

// 8x8 hatch tiles: bit (7 - x) of row y set where the hatch line is.
static bool hatchBit(int hatch, int x, int y) {
  // An unknown hatch index sets no bits, so the tile is all background.
  switch (hatch) {
    case HS_HORIZONTAL: return y == 3;
    case HS_VERTICAL: return x == 4;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return y == 3 || x == 4;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
  }
}

void makeBrushPainter(const Dc& dc, const GdiObject* brush, int rop2, BrushPainter& out) {
  // The output is reset first so every early return (no brush, not a brush, empty pattern, BS_NULL
  // or an unknown style) leaves a null painter.
  out.null = true;
  out.pw = out.ph = 1;
  out.tile.clear();
  out.colors.clear();
  if (!brush || brush->type != OBJ_BRUSH) return;
  int rop = rop2 < 0 ? R2_COPYPEN : rop2;
  const LOGBRUSH& lb = brush->brush;
  // Keeps the destination: d & 0xFFFFFF ^ 0 == d.
  Paint nop{0x00FFFFFF, 0};
  POINT org = dc.st.brushOrg;
  out.orgX = org.x;
  out.orgY = org.y;
  switch (lb.lbStyle) {
    case BS_SOLID:
      out.null = false;
      out.tile.push_back(makePaint(rop, toPixel(lb.lbColor)));
      out.colors.push_back(toPixel(lb.lbColor));
      break;
    case BS_HATCHED: {
      out.null = false;
      out.pw = out.ph = 8;
      Paint on = makePaint(rop, toPixel(lb.lbColor));
      bool opaque = dc.st.bkMode == OPAQUE;
      // A transparent hatch leaves background pixels alone, yet colors still records bkColor for
      // them.
      Paint off = opaque ? makePaint(rop, toPixel(dc.st.bkColor)) : nop;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          bool b = hatchBit(int(lb.lbHatch), x, y);
          out.tile.push_back(b ? on : off);
          out.colors.push_back(b ? toPixel(lb.lbColor) : toPixel(dc.st.bkColor));
        }
      break;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
      const Surface* pat = brush->pattern.get();
      if (!pat || pat->width <= 0 || pat->height <= 0) return;
      out.null = false;
      out.pw = pat->width;
      out.ph = pat->height;
      out.tile.reserve(pat->pixels.size());
      Pixel fg = toPixel(dc.st.textColor), bg = toPixel(dc.st.bkColor);
      for (Pixel p : pat->pixels) {
        // Monochrome patterns map pixel 0 to the text colour and any other value to the
        // background; colour patterns drop the top byte.
        Pixel c = brush->monoPattern ? (p == 0 ? fg : bg) : (p & 0x00FFFFFF);
        out.tile.push_back(makePaint(rop, c));
        out.colors.push_back(c);
      }
      break;
    }
    default: return;  // BS_NULL
  }
}

// ---- Lines -----------------------------------------------------------------------------------

namespace {

// One clipped Bresenham run: `count` pixels from (x, y), stepping along the
// major axis and moving one along the minor axis when err reaches lim.
struct LineRun {
  int x, y;
  int count;
  // Lets drawStyledLine keep the dash phase of the unclipped line when the start is clipped off.
  int startIndex;  // index of the first pixel along the unclipped line
  bool xmajor;
  int sx, sy;
  long long err, inc, lim;
};

// Ceiling division for positive b; e.g. ceilDiv(3, 2) = 2 and ceilDiv(-3, 2) = -1.
inline long long ceilDiv(long long a, long long b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Ends beyond this magnitude are pre-clipped in doubles so products such as 2 * i * amin stay well
// within 64 bits.
constexpr long long kBig = 1LL << 28;

// Pixels i in [0, n) of the line from (x0,y0) to (x1,y1) (end left out) that
// fall inside clip. Returns false when nothing is drawn.
bool clipLine(int x0, int y0, int x1, int y1, const RECT& clip, LineRun& run) {
  // An empty clip rectangle draws nothing.
  if (clip.left >= clip.right || clip.top >= clip.bottom) return false;
  // Trivial rejection: both ends on the same outer side.
  if ((x0 < clip.left && x1 < clip.left) || (x0 >= clip.right && x1 >= clip.right) ||
      (y0 < clip.top && y1 < clip.top) || (y0 >= clip.bottom && y1 >= clip.bottom))
    return false;
  long long X0 = x0, Y0 = y0, X1 = x1, Y1 = y1;
  if (std::llabs(X0) > kBig || std::llabs(Y0) > kBig || std::llabs(X1) > kBig ||
      std::llabs(Y1) > kBig) {
    // Bring far ends near the clip box first (Liang-Barsky in doubles), so the
    // exact integer walk below cannot overflow.
    double bl = clip.left - 2.0, bt = clip.top - 2.0, br = clip.right + 2.0, bb = clip.bottom + 2.0;
    double dx = double(X1 - X0), dy = double(Y1 - Y0);
    double t0 = 0, t1 = 1;
    // p == 0 means the line is parallel to this edge and is kept only when on the inner side (q >=
    // 0); entering edges raise t0, leaving edges lower t1, and the segment is gone when they
    // cross.
    auto edge = [&](double p, double q) {
      if (p == 0) return q >= 0;
      double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
      return true;
    };
    if (!edge(-dx, X0 - bl) || !edge(dx, br - X0) || !edge(-dy, Y0 - bt) || !edge(dy, bb - Y0))
      return false;
    double nx0 = X0 + t0 * dx, ny0 = Y0 + t0 * dy, nx1 = X0 + t1 * dx, ny1 = Y0 + t1 * dy;
    X0 = std::llround(nx0);
    Y0 = std::llround(ny0);
    X1 = std::llround(nx1);
    Y1 = std::llround(ny1);
  }
  long long dx = X1 - X0, dy = Y1 - Y0;
  long long adx = std::llabs(dx), ady = std::llabs(dy);
  // A zero-length line has no pixels, since the end pixel is left out.
  if (adx == 0 && ady == 0) return false;
  // Exact diagonals are walked as x-major.
  bool xmajor = adx >= ady;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  long long amaj = xmajor ? adx : ady, amin = xmajor ? ady : adx;
  long long M0 = xmajor ? X0 : Y0, m0 = xmajor ? Y0 : X0;
  int sM = xmajor ? sx : sy, sm = xmajor ? sy : sx;
  long long cMin = xmajor ? clip.left : clip.top, cMax = xmajor ? clip.right : clip.bottom;
  long long kMin = xmajor ? clip.top : clip.left, kMax = xmajor ? clip.bottom : clip.right;
  // Major axis: u = i.
  long long lo = 0, hi = amaj;
  // Pixel i sits at M0 + sM * i on the major axis; with a negative step the inequality flips, e.g.
  // M0 = 10, clip [0, 5) gives i in [6, 11), then capped at amaj.
  if (sM > 0) {
    lo = std::max(lo, cMin - M0);
    hi = std::min(hi, cMax - M0);
  } else {
    lo = std::max(lo, M0 - cMax + 1);
    hi = std::min(hi, M0 - cMin + 1);
  }
  if (lo >= hi) return false;
  // Minor axis: v(i) = floor((2 i amin + amaj) / (2 amaj)) in [vlo, vhi).
  long long vlo, vhi;
  if (sm > 0) {
    vlo = kMin - m0;
    vhi = kMax - m0;
  } else {
    vlo = m0 - kMax + 1;
    vhi = m0 - kMin + 1;
  }
  // v(i) is never negative, so a band wholly behind the start on the minor axis is never reached.
  if (vhi <= 0) return false;
  if (vlo > 0) {
    // A line with no minor slope stays at v = 0 and cannot reach a band starting above it.
    if (amin == 0) return false;
    // Smallest i with v(i) >= vlo; e.g. amaj = 4, amin = 1, vlo = 1 gives i = 2, and v(2) =
    // floor(8 / 8) = 1 while v(1) = 0.
    lo = std::max(lo, ceilDiv((2 * vlo - 1) * amaj, 2 * amin));
  }
  // First i whose minor offset reaches vhi ends the run.
  if (amin > 0) hi = std::min(hi, ceilDiv((2 * vhi - 1) * amaj, 2 * amin));
  if (lo >= hi) return false;
  // The Bresenham state at pixel lo: v is the minor offset and err the remainder that, grown by
  // inc per pixel, triggers a minor step on reaching lim; e.g. amaj = 4, amin = 1, lo = 2 gives v
  // = 1, err = 0, inc = 2, lim = 8.
  long long num = 2 * lo * amin + amaj;
  long long v = num / (2 * amaj);
  run.err = num % (2 * amaj);
  run.inc = 2 * amin;
  run.lim = 2 * amaj;
  long long M = M0 + sM * lo, m = m0 + sm * v;
  run.x = int(xmajor ? M : m);
  run.y = int(xmajor ? m : M);
  run.count = int(hi - lo);
  run.startIndex = int(lo);
  run.xmajor = xmajor;
  run.sx = sx;
  run.sy = sy;
  return true;
}

template <class Px>
struct Walk {
  // Cursor plus element offsets for one major step and one extra minor step.
  Px* p;
  ptrdiff_t maj, min;
};
template <class Px>
inline Walk<Px> walkOf(Px* base, ptrdiff_t stride, const LineRun& r) {
  Walk<Px> w;
  w.p = base + ptrdiff_t(r.y) * stride + r.x;
  // x-major lines step one element along the row and a row stride on the minor axis; y-major lines
  // the reverse.
  w.maj = r.xmajor ? r.sx : r.sy * stride;
  w.min = r.xmajor ? r.sy * stride : r.sx;
  return w;
}

}  // namespace

void drawLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& paint,
              Mask* mask) {
  LineRun r;
  // With a mask the line is clipped to the mask box and cells are set to 1 instead of painting, so
  // overlapping primitives touch each pixel once.
  if (mask) {
    if (!clipLine(x0, y0, x1, y1, mask->box, r)) return;
    // Clipping works in device coordinates; the run start is then shifted into mask-local
    // coordinates.
    r.x -= mask->box.left;
    r.y -= mask->box.top;
    Walk<uint8_t> w = walkOf(mask->m.data(), mask->w, r);
    long long err = r.err;
    for (int i = 0; i < r.count; ++i) {
      *w.p = 1;
      w.p += w.maj;
      err += r.inc;
      if (err >= r.lim) {
        err -= r.lim;
        w.p += w.min;
      }
    }
    return;
  }
  // Lines with both ends inside the clip take the direct walk; all others are clipped first.
  if (!lineInside(*dc.target, clip, x0, y0, x1, y1, paint))
    drawClippedLine(dc, clip, x0, y0, x1, y1, paint);
}

void drawClippedLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& paint) {
  LineRun r;
  if (!clipLine(x0, y0, x1, y1, clip, r)) return;
  Surface& s = *dc.target;
  Walk<Pixel> w = walkOf(s.pixels.data(), s.width, r);
  // walkPixels keeps its error below zero and steps on reaching zero, so err is shifted down by
  // lim; the two tests (err >= lim and e >= 0) agree.
  if (r.count > 0) walkPixels(w.p, r.count, w.maj, w.min, r.err - r.lim, r.inc, r.lim, paint);
}

// Styled cosmetic line: the DC's pattern position runs on from dc.dashPos;
// gaps take `off` (null: left alone).
void drawStyledLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& on,
                    const Paint* off, Mask* mask) {
  // The pattern advances by the major length of the whole unclipped line, so the dash phase stays
  // continuous across clipped or fully rejected segments.
  long long len = std::max(std::llabs((long long)x1 - x0), std::llabs((long long)y1 - y0));
  const PenCache& pen = dc.pen;
  int period = pen.dashPeriod;
  LineRun r;
  bool ok = mask ? clipLine(x0, y0, x1, y1, mask->box, r) : clipLine(x0, y0, x1, y1, clip, r);
  int startPos = dc.dashPos;
  // Updated before the rejection test so invisible segments still advance the phase; requires
  // dashPeriod > 0. E.g. period 6, dashPos 4, len 10 gives 2.
  dc.dashPos = int((startPos + len) % period);
  if (!ok) return;
  // Pixels skipped at the start by clipping still count toward the phase.
  int pos = int((startPos + (long long)r.startIndex) % period);
  const uint8_t* bits = pen.dashBits.data();
  long long err = r.err;
  if (mask) {
    r.x -= mask->box.left;
    r.y -= mask->box.top;
    Walk<uint8_t> w = walkOf(mask->m.data(), mask->w, r);
    for (int i = 0; i < r.count; ++i) {
      // Gap cells are marked 2 only when a gap paint is given, so a later pass can paint them with
      // it.
      if (bits[pos]) *w.p = 1;
      else if (off) *w.p = 2;
      if (++pos == period) pos = 0;
      w.p += w.maj;
      err += r.inc;
      if (err >= r.lim) {
        err -= r.lim;
        w.p += w.min;
      }
    }
    return;
  }
  Surface& s = *dc.target;
  Walk<Pixel> w = walkOf(s.pixels.data(), s.width, r);
  for (int i = 0; i < r.count; ++i) {
    // Dash pixels take the on paint; gap pixels are painted only when off is given, otherwise left
    // as they are.
    if (bits[pos]) *w.p = (*w.p & on.a) ^ on.x;
    else if (off) *w.p = (*w.p & off->a) ^ off->x;
    if (++pos == period) pos = 0;
    w.p += w.maj;
    err += r.inc;
    if (err >= r.lim) {
      err -= r.lim;
      w.p += w.min;
    }
  }
}

}  // namespace w32::gdi
