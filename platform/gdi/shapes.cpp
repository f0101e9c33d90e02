// Drawing operations of device contexts: lines, polygons, boxes, ellipses,
// arcs, pixels, rectangle fills and flood fill.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/clip_segment.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/raster_line.h"
#include "platform/gdi/stroke_work.h"

namespace w32::gdi {
namespace {

// Half of a full turn in radians; `wrap2pi` and the arc code measure every angle against `2 *
// kPi`.
constexpr double kPi = 3.14159265358979323846;
// Rows are sampled at `y + kEps` instead of at `y` itself, and chord ends are pulled in by `kEps`
// before rounding. A piece edge lying exactly on a row or pixel boundary then falls consistently
// to one side rather than adding a zero-width chord or a stray pixel.
constexpr double kEps = 1.0 / 256;

// Per-thread buffer of device points. `Polyline`, `PolylineTo`, `PolyPolyline`, `Polygon` and
// `PolyPolygon` fill it, and its contents last only until the next of those calls on the same
// thread.
thread_local std::vector<POINT> t_pts;
// Running count of the wide-pen pieces this thread has built. `WideStrokePieces` reads it, and
// nothing here resets it.
thread_local uint64_t t_wideStrokePieces = 0;
// Mask shared by `drawPolys`, `drawShape` and `arcCommon`; each of them resets it to its own box
// before marking it. `wideStroke` keeps a separate mask, so a wide stroke made while one of these
// is in use does not disturb it.
thread_local Mask t_mask;
// Brush painter shared by the shape calls. Each caller rebuilds it with `makeBrushPainter` and
// then checks its `null` flag before using it.
thread_local BrushPainter t_brush;

// Paints of a cosmetic pen. `on` is for pen pixels and `off` for the gaps of a dashed pen when the
// background is opaque. `idempotent` says whether painting a pixel twice gives the same result as
// painting it once, which decides whether callers must go through a mask.
struct PenPaints {
  Paint on, off;
  bool hasOff = false;
  bool idempotent = true;
};

// `off` is made only for a dashed pen with OPAQUE background mode. A solid pen, or a transparent
// background, leaves `hasOff` false, and only the `on` paint decides `idempotent`.
PenPaints penPaints(const Dc& dc) {
  PenPaints p;
  p.on = makePaint(dc.st.rop2, dc.pen.color);
  p.idempotent = p.on.idempotent();
  if (dc.pen.dashPeriod && dc.st.bkMode == OPAQUE) {
    p.hasOff = true;
    p.off = makePaint(dc.st.rop2, toPixel(dc.st.bkColor));
    p.idempotent = p.idempotent && p.off.idempotent();
  }
  return p;
}

// An empty intersection collapses to zero width or height at its left or top edge rather than
// staying inverted. Callers test `right <= left` or `bottom <= top`, and loops over the result
// simply run zero times.
RECT intersectRect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Needs `n >= 1`. The extremes are kept in `long long` so the `+ 1` for the half-open right and
// bottom edges cannot overflow before `clampToInt`. For example, points (2,3) and (5,1) give
// {2,1,6,4}.
RECT boundsOf(const POINT* p, int n) {
  long long l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
  for (int i = 1; i < n; ++i) {
    l = std::min<long long>(l, p[i].x);
    r = std::max<long long>(r, p[i].x);
    t = std::min<long long>(t, p[i].y);
    b = std::max<long long>(b, p[i].y);
  }
  return RECT{clampToInt(l), clampToInt(t), clampToInt(r + 1), clampToInt(b + 1)};
}

// Paints the mask: 1 pen, 2 pen gaps (background), 3 brush.
void flushMask(Dc& dc, Mask& m, const PenPaints& pp, const BrushPainter* brush) {
  // The mask is stored relative to `m.box`. Each row is read as runs of equal values, and every
  // nonzero run becomes one span call at device coordinates.
  Surface& s = *dc.target;
  for (int y = 0; y < m.h; ++y) {
    const uint8_t* row = &m.m[size_t(y) * size_t(m.w)];
    int x = 0;
    // For example, a row 0,1,1,3,3,0 with `box.left` 10 gives a pen span [11,13) and a brush span
    // [13,15); the zero runs are skipped.
    while (x < m.w) {
      uint8_t v = row[x];
      int x0 = x;
      while (x < m.w && row[x] == v) ++x;
      if (!v) continue;
      int dy = y + m.box.top, dx0 = x0 + m.box.left, dx1 = x + m.box.left;
      // Value 2 is painted with `pp.off` without checking `hasOff`. Only paths that made an `off`
      // paint write 2 into a mask.
      if (v == 1) paintSpan(s, dy, dx0, dx1, pp.on);
      else if (v == 2) paintSpan(s, dy, dx0, dx1, pp.off);
      else if (brush) brush->span(s, dy, dx0, dx1);
    }
  }
}

// Cosmetic segments of a path in device pixels; each segment leaves out its
// last pixel, so joined segments touch each vertex once.
void cosmeticPath(Dc& dc, const RECT& clip, const POINT* p, int n, bool closed, const PenPaints& pp,
                  Mask* mask) {
  // A closed path has n segments, the last one wrapping from `p[n-1]` back to `p[0]`; an open one
  // has n-1. Callers pass `n >= 2`.
  int segs = closed ? n : n - 1;
  for (int i = 0; i < segs; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % n];
    // Dashed pens go through `drawStyledLine`, which gets a gap paint only when `penPaints` made
    // one, that is, for an opaque background.
    if (dc.pen.dashPeriod)
      drawStyledLine(dc, clip, a.x, a.y, b.x, b.y, pp.on, pp.hasOff ? &pp.off : nullptr, mask);
    else
      drawLine(dc, clip, a.x, a.y, b.x, b.y, pp.on, mask);
  }
}

// ---- Polygon scan conversion and wide strokes ---------------------------------------------

struct Ring {
  // Borrowed pointer to `n` points, read by `scanPolygon` as a closed ring. The storage must
  // outlive the scan, and the ring never owns it.
  const PointD* p;
  int n;
};

// Interior spans of row y (pixel centres), [x0, x1) pairs appended to out.
void scanPolygon(const std::vector<Ring>& rings, int y, bool winding, std::vector<std::pair<double, int>>& xs,
                 std::vector<std::pair<int, int>>& out) {
  // Every non-horizontal edge is intersected with the line through the row's pixel centres. Each
  // crossing is tagged +1 for a downward edge and -1 for an upward one, and the crossings are
  // sorted by x. Even-odd pairs them; winding emits the stretch after every crossing where the
  // running sum is nonzero. `xs` is caller-owned scratch, reused across rows.
  xs.clear();
  double yc = y;
  for (const Ring& r : rings) {
    for (int i = 0; i < r.n; ++i) {
      const PointD& a = r.p[i];
      const PointD& b = r.p[(i + 1) % r.n];
      // Horizontal edges never cross a row under the half-open test below, and skipping them also
      // avoids dividing by a zero height.
      if (a.y == b.y) continue;
      bool down = a.y < b.y;
      double ymin = down ? a.y : b.y, ymax = down ? b.y : a.y;
      // The y range is half-open, [ymin, ymax). A vertex shared by two edges therefore counts
      // once: for the edge it starts when going down, and for none at a local peak.
      if (yc < ymin || yc >= ymax) continue;
      double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
      xs.push_back({x, down ? 1 : -1});
    }
  }
  // Sorting the pairs orders crossings by x, and ties by direction.
  std::sort(xs.begin(), xs.end());
  if (!winding) {
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Taking the ceiling of both crossings keeps the pixels whose integer x lies in [x0, x1).
      // For example, crossings at 1.5 and 4.2 give [2,5), that is, pixels 2, 3 and 4.
      int x0 = int(std::ceil(xs[i].first)), x1 = int(std::ceil(xs[i + 1].first));
      if (x1 > x0) out.push_back({x0, x1});
    }
  } else {
    // After adding crossing i, `w` is the winding number of the stretch up to crossing i+1. Two
    // overlapping same-direction squares give 1 and then 2 inside the overlap, so both stretches
    // are filled.
    int w = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      w += xs[i].second;
      if (w != 0) {
        int x0 = int(std::ceil(xs[i].first)), x1 = int(std::ceil(xs[i + 1].first));
        if (x1 > x0) out.push_back({x0, x1});
      }
    }
  }
}

// Pieces a wide pen covers: disks (round caps and joins) and convex hulls of
// up to five points (segment bodies, square caps, bevel and miter joins).
struct Piece {
  // `[ylo, yhi]` is the vertical extent. `pieceRows` sorts pieces by it and uses it to add and
  // drop them, and `markPiece` uses it to choose its rows. A disk uses `c` and `r`; a hull uses
  // `p[0..n)`.
  double ylo, yhi;
  bool disk;
  PointD c;
  double r;
  PointD p[5];
  int n;
};

void addDisk(std::vector<Piece>& out, PointD c, double r) {
  Piece q{};
  q.disk = true;
  q.c = c;
  q.r = r;
  q.ylo = c.y - r;
  q.yhi = c.y + r;
  out.push_back(q);
}
// A hull holds at most five points, since `p` has room for five. `ylo` and `yhi` start at opposite
// extremes so that the first point sets both.
void addHull(std::vector<Piece>& out, std::initializer_list<PointD> pts) {
  Piece q{};
  q.disk = false;
  q.n = 0;
  q.ylo = 1e300;
  q.yhi = -1e300;
  for (const PointD& p : pts) {
    q.p[q.n++] = p;
    q.ylo = std::min(q.ylo, p.y);
    q.yhi = std::max(q.yhi, p.y);
  }
  out.push_back(q);
}

// x range of a piece on the line y = yc. For hulls the extremes of all
// point-to-point segments crossing the line are the hull's chord.
bool pieceChord(const Piece& q, double yc, double& lo, double& hi) {
  // The half chord is the square root of r² − d²; `max(0, …)` keeps rounding from taking the root
  // of a tiny negative value when |d| ≈ r.
  if (q.disk) {
    double d = yc - q.c.y;
    if (std::fabs(d) > q.r) return false;
    double h = std::sqrt(std::max(0.0, q.r * q.r - d * d));
    lo = q.c.x - h;
    hi = q.c.x + h;
    return true;
  }
  // For a convex hull, the pairs of points cover every edge and every diagonal. The extremes of
  // their crossings, together with any points lying on the line, are the chord's ends. With at
  // most five points this is at most ten pairs.
  bool any = false;
  auto add = [&](double x) {
    if (!any) {
      lo = hi = x;
      any = true;
    } else {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  };
  for (int i = 0; i < q.n; ++i) {
    const PointD& u = q.p[i];
    if (u.y == yc) add(u.x);
    for (int j = i + 1; j < q.n; ++j) {
      const PointD& v = q.p[j];
      // Only strict crossings count here; a point exactly on the line was already added just
      // above, which also avoids dividing by a zero height.
      if ((u.y < yc && v.y > yc) || (v.y < yc && u.y > yc)) add(u.x + (yc - u.y) * (v.x - u.x) / (v.y - u.y));
    }
  }
  return any;
}

// The pieces of one figure of a wide pen.
void strokePieces(const std::vector<PointD>& in, bool closed, double r, UINT cap, UINT join,
                  std::vector<Piece>& out) {
  // Consecutive duplicate points are dropped so that no segment has zero length, since `len`
  // divides below. A closed path whose last point repeats its first loses that copy, because the
  // closing segment is implied.
  static thread_local std::vector<PointD> q;
  q.clear();
  for (const PointD& p : in)
    if (q.empty() || p.x != q.back().x || p.y != q.back().y) q.push_back(p);
  if (closed && q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y) q.pop_back();
  size_t n = q.size();
  if (n == 0) return;
  // A lone point gets a disk for a round cap and a 2r square for a square cap. With a flat cap it
  // adds nothing.
  if (n == 1) {
    if (cap == PS_ENDCAP_ROUND) addDisk(out, q[0], r);
    else if (cap == PS_ENDCAP_SQUARE)
      addHull(out, {{q[0].x - r, q[0].y - r}, {q[0].x + r, q[0].y - r}, {q[0].x + r, q[0].y + r}, {q[0].x - r, q[0].y + r}});
    return;
  }
  // Closing two distinct points would give two opposite segments over the same line, so the figure
  // is stroked as an open one.
  if (n == 2) closed = false;
  size_t segs = closed ? n : n - 1;
  static thread_local std::vector<PointD> dir, nrm;
  dir.resize(segs);
  nrm.resize(segs);
  for (size_t i = 0; i < segs; ++i) {
    const PointD& a = q[i];
    const PointD& b = q[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    dir[i] = PointD{dx / len, dy / len};
    // `nrm` is the left normal scaled to the half width. For example, segment (0,0)→(10,0) with r
    // = 2 gives `dir` (1,0) and `nrm` (0,2).
    nrm[i] = PointD{-dy / len * r, dx / len * r};
  }
  for (size_t i = 0; i < segs; ++i) {
    PointD a = q[i], b = q[(i + 1) % n];
    // Square caps lengthen the first segment backward and the last segment forward by r along
    // their directions; round caps instead add disks after the bodies.
    if (!closed && cap == PS_ENDCAP_SQUARE) {
      if (i == 0) a = PointD{a.x - dir[i].x * r, a.y - dir[i].y * r};
      if (i + 1 == segs) b = PointD{b.x + dir[i].x * r, b.y + dir[i].y * r};
    }
    const PointD& m = nrm[i];
    // The body is the segment's rectangle. For the example above it is (0,2), (10,2), (10,-2),
    // (0,-2).
    addHull(out, {{a.x + m.x, a.y + m.y}, {b.x + m.x, b.y + m.y}, {b.x - m.x, b.y - m.y}, {a.x - m.x, a.y - m.y}});
  }
  if (!closed && cap == PS_ENDCAP_ROUND) {
    addDisk(out, q[0], r);
    addDisk(out, q[n - 1], r);
  }
  // An open path gets joins at its interior vertices 1..n-2. A closed path gets a join at every
  // vertex, including the first, where the closing segment meets segment 0.
  size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? n : n - 1;
  for (size_t v = firstJoin; v < lastJoin; ++v) {
    // `in1` is the segment that ends at vertex v and `out2` the one that starts there. For v = 0
    // on a closed path, `in1` is the closing segment.
    size_t in1 = (v + segs - 1) % segs, out2 = v % segs;
    const PointD& c = q[v];
    if (join == PS_JOIN_ROUND) {
      addDisk(out, c, r);
      continue;
    }
    const PointD &n1 = nrm[in1], &n2 = nrm[out2];
    // The cross product of the two directions. It is zero when the path runs straight on, or
    // doubles straight back, and then no join piece is added.
    double turn = dir[in1].x * dir[out2].y - dir[in1].y * dir[out2].x;
    if (turn == 0) continue;
    double s = turn > 0 ? -1 : 1;  // the outer side
    PointD o1{c.x + s * n1.x, c.y + s * n1.y}, o2{c.x + s * n2.x, c.y + s * n2.y};
    if (join == PS_JOIN_MITER) {
      // `n1 + n2` points along the bisector of the outer corner, and its length is 2r·cos(half the
      // angle between the normals). The miter tip lies r / cosHalf out along it, and `k` scales
      // the bisector to that length. For a right angle with r = 2: `ml` ≈ 2.83, `cosHalf` ≈ 0.707
      // and `k` ≈ 1, so the tip is at c + s·(n1 + n2).
      double mx = n1.x + n2.x, my = n1.y + n2.y, ml = std::sqrt(mx * mx + my * my);
      double cosHalf = ml / (2 * r);
      // A tip farther than ten half widths from the vertex falls through to the bevel below.
      if (cosHalf > 0.1) {  // miter limit 10
        double k = r / cosHalf / ml;
        addHull(out, {c, o1, {c.x + s * mx * k, c.y + s * my * k}, o2});
        continue;
      }
    }
    // The bevel is the triangle formed by the vertex and the two outer body corners; it fills the
    // notch between the bodies.
    addHull(out, {c, o1, o2});
  }
}

// Splits a path into the dashes of a geometric pen (device lengths, on first),
// the pattern begun phase into its period at the path's first point; each
// dash goes to dash(points) as it is made.
template <class DashF>
void dashPath(const std::vector<PointD>& pts, bool closed, const std::vector<double>& runs,
              double phase, DashF dash) {
  // `runs` alternate between on and off lengths, starting with on. `left` is what remains of the
  // current run and `ri` is its index.
  size_t n = pts.size();
  if (n < 2 || runs.empty()) return;
  size_t ri = 0;
  double left = runs[0];
  bool on = true;
  // For example, with runs {3,2} and phase 4: the period is 5 and `into` is 4. The first run is
  // skipped, leaving `into` at 1 with the gap run current, so the path starts with 1 unit of gap
  // and then a 3-unit dash.
  if (phase > 0) {
    double period = 0;
    for (double r : runs) period += r;
    double into = std::fmod(phase, period);
    // The loop is bounded by the number of runs, so an `fmod` result that rounds to the full
    // period cannot make it cycle without end.
    for (size_t k = 0; k < runs.size() && into >= left; ++k) {
      into -= left;
      ri = (ri + 1) % runs.size();
      left = runs[ri];
      on = !on;
    }
    left = std::max(left - into, 0.0);
  }
  std::vector<PointD> cur{pts[0]};
  size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    PointD a = pts[i], b = pts[(i + 1) % n];
    double len = std::hypot(b.x - a.x, b.y - a.y), pos = 0;
    // While the rest of the segment is longer than the current run, the run ends inside the
    // segment. An on run hands its polyline to `dash`, and every boundary starts the next polyline
    // at the cut point.
    while (len - pos > left) {
      pos += left;
      PointD p{a.x + (b.x - a.x) * pos / len, a.y + (b.y - a.y) * pos / len};
      if (on) {
        cur.push_back(p);
        dash(cur);
      }
      cur.assign(1, p);
      on = !on;
      ri = (ri + 1) % runs.size();
      left = runs[ri];
    }
    // A run carries over past a vertex into the next segment, so a dash that crosses a corner
    // reaches `dash` as one polyline with that corner inside it.
    left -= len - pos;
    if (on) cur.push_back(b);
    else cur.assign(1, b);
  }
  // The final on run is handed over only if it has length along the path; a single point is
  // dropped.
  if (on && cur.size() > 1) dash(cur);
}

// ---- What of a wide stroke can show ---------------------------------------------------------
// A wide pen's pieces reach at most a miter (ten half widths) from the path,
// a cap or bevel a diagonal of one, so the parts of a path farther than that
// from the clip cannot show: they are cut off before any dash or piece is
// made, and a path of any length costs what its visible part does.

struct BoxD {
  double l, t, r, b;
  // Inclusive on all four sides, so a point on the box's edge still counts as inside.
  bool holds(const PointD& p) const { return p.x >= l && p.x <= r && p.y >= t && p.y <= b; }
};

// `t0` and `t1` are used below as the fractions of a→b where the segment enters and leaves the
// box: 0 and 1 mean an end lies inside.
bool clipSegment(const PointD& a, const PointD& b, const BoxD& box, double& t0, double& t1) {
  return ClipSegment(a.x, a.y, b.x, b.y, box.l, box.t, box.r, box.b, t0, t1);
}

// A part of a path, open, and how far along the path it begins.
struct PathPart {
  std::vector<PointD> pts;
  // Distance along the whole path to the part's first point. `wideStroke` passes it as the dash
  // phase, so dashes fall where they would on the unclipped path.
  double along = 0;
};

// The parts of a path (with its closing segment when closed) inside box.
// keepJoin: a closed path's last part and first part, when they meet at its
// first point, become one part, so that the join there stays.
void partsInside(const std::vector<PointD>& pts, bool closed, const BoxD& box, bool keepJoin,
                 std::vector<PathPart>& out) {
  // A part stays open while consecutive segments run inside the box end to end. It ends when a
  // segment leaves the box or misses it, and the next visible segment starts a new part at its
  // entry point.
  out.clear();
  const size_t n = pts.size();
  const size_t segs = closed ? n : n - 1;
  double along = 0;
  bool open = false;
  bool firstAtStart = false, lastAtStart = false;
  for (size_t i = 0; i < segs; ++i) {
    const PointD& a = pts[i];
    const PointD& b = pts[(i + 1) % n];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    double t0, t1;
    if (clipSegment(a, b, box, t0, t1)) {
      PointD p0 = t0 > 0 ? PointD{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0} : a;
      PointD p1 = t1 < 1 ? PointD{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1} : b;
      // A segment opens a new part when no part is open, or when it enters the box partway along
      // (`t0 > 0`); otherwise it extends the open part.
      if (!open || t0 > 0) {
        if (i == 0 && t0 == 0) firstAtStart = true;
        out.push_back(PathPart{{p0}, along + t0 * len});
      }
      out.back().pts.push_back(p1);
      open = t1 == 1;
      // Records that the closing segment ended inside the box at `pts[0]`, still joined to its
      // predecessors.
      lastAtStart = open && i + 1 == segs && closed;
    } else {
      open = false;
    }
    along += len;
  }
  // The closing part and the first part share `pts[0]`. The first part's points after that shared
  // point are appended to the last part, and the joined part replaces the first: for example,
  // [A…P0] and [P0…B] become [A…P0…B].
  if (keepJoin && closed && firstAtStart && lastAtStart && out.size() > 1) {
    PathPart& last = out.back();
    last.pts.insert(last.pts.end(), out.front().pts.begin() + 1, out.front().pts.end());
    out.front() = std::move(last);
    out.pop_back();
  }
}

// Sorts half-open spans and unions those that overlap or touch: {5,8}, {1,3}, {3,4} become {1,4},
// {5,8}.
void mergeSpans(std::vector<std::pair<int, int>>& s) {
  if (s.size() < 2) return;
  std::sort(s.begin(), s.end());
  size_t k = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].first <= s[k].second) s[k].second = std::max(s[k].second, s[i].second);
    else s[++k] = s[i];
  }
  s.resize(k + 1);
}

// Calls span(y, x0, x1) for the merged spans the pieces cover on each row
// of [y0, y1) (not yet clipped in x); the pieces are sorted by their tops.
template <class SpanF>
void pieceRows(std::vector<Piece>& pieces, int y0, int y1, SpanF span) {
  // The sort reorders the caller's vector. Pieces enter the active list once `ylo <= yc` and leave
  // once `yhi < yc`. The list is compacted in place while it is scanned, so each row only looks at
  // pieces that can reach it.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& u, const Piece& v) { return u.ylo < v.ylo; });
  static thread_local std::vector<std::pair<int, int>> stroke;
  static thread_local std::vector<size_t> active;
  active.clear();
  size_t next = 0;
  for (int y = y0; y < y1; ++y) {
    double yc = y + kEps;
    while (next < pieces.size() && pieces[next].ylo <= yc) active.push_back(next++);
    stroke.clear();
    size_t k = 0;
    for (size_t idx : active) {
      const Piece& pc = pieces[idx];
      if (pc.yhi < yc) continue;
      active[k++] = idx;
      double lo, hi;
      if (pieceChord(pc, yc, lo, hi)) {
        // A pixel is covered when its integer x lies in the chord pulled in by `kEps`. For
        // example, lo = 2.0 and hi = 5.0 give [2,5). The ±2e9 limits keep a huge chord within
        // `int` before the conversion.
        int x0 = int(std::max(-2e9, std::ceil(lo - kEps))), x1 = int(std::min(2e9, std::floor(hi - kEps) + 1));
        if (x1 > x0) stroke.push_back({x0, x1});
      }
    }
    active.resize(k);
    mergeSpans(stroke);
    // `span` is called for every row, even one with no stroke, so the caller can still fill the
    // interior there.
    span(y, stroke);
  }
}

// Marks in the mask the pixels of its rows and columns a piece covers: the
// pixels pieceRows gives for it alone.
void markPiece(const Piece& pc, Mask& m) {
  // Uses the same sample point and rounding as `pieceRows`, clamped to the mask's box. The masked
  // path therefore marks exactly the pixels the unmasked path would paint.
  int ya = int(std::max<double>(m.box.top, std::ceil(pc.ylo - kEps)));
  int yb = int(std::min<double>(m.box.bottom - 1, std::floor(pc.yhi - kEps)));
  for (int y = ya; y <= yb; ++y) {
    double lo, hi;
    if (!pieceChord(pc, y + kEps, lo, hi)) continue;
    int x0 = int(std::max<double>(m.box.left, std::ceil(lo - kEps)));
    int x1 = int(std::min<double>(m.box.right, std::floor(hi - kEps) + 1));
    if (x1 > x0) std::fill_n(m.at(x0, y), x1 - x0, uint8_t(1));
  }
}

// Pieces held at once. A stroke of more (a long visible path of short
// dashes) marks them in a mask of its rows of the clip as they come, each
// piece on its own, and paints the mask once.
constexpr size_t kMaxPieces = size_t(1) << 16;

// A wide pen along a path with the pen's caps, joins and dashes, and for
// closed paths the interior with the brush; each pixel painted once.
void wideStroke(Dc& dc, const RECT& clip, const std::vector<PointD>& pts, bool closed, double width,
                const Paint& pen, const BrushPainter* fill, bool winding) {
  // The pen's half width is `r`. The rows that can be touched are the points' vertical extent
  // widened by 2r plus a margin, then limited to the clip.
  if (pts.empty()) return;
  double r = width / 2;
  double ymin = pts[0].y, ymax = pts[0].y;
  for (const PointD& p : pts) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  int y0 = int(std::max<double>(clip.top, std::floor(ymin - 2 * r - 1)));
  int y1 = int(std::min<double>(clip.bottom, std::ceil(ymax + 2 * r + 2)));
  if (y0 >= y1) return;
  static thread_local std::vector<Piece> pieces;
  pieces.clear();
  UINT cap = dc.pen.endCap, join = dc.pen.join;
  Surface& s = *dc.target;

  static thread_local Mask mask;
  bool masked = false;
  // Adds the pieces of one figure and counts them. Below the limit, pieces are kept for
  // `pieceRows`. At the limit, and for every figure after, the mask spanning the clip's columns
  // and rows y0..y1 is reset once, then every held piece is marked into it and the list is
  // emptied.
  auto piecesOf = [&](const std::vector<PointD>& path, bool closedPath) {
    size_t before = pieces.size();
    strokePieces(path, closedPath, r, cap, join, pieces);
    t_wideStrokePieces += pieces.size() - before;
    if (pieces.size() < kMaxPieces && !masked) return;
    if (!masked) {
      mask.reset(RECT{clip.left, y0, clip.right, y1});
      masked = true;
    }
    for (const Piece& pc : pieces) markPiece(pc, mask);
    pieces.clear();
  };
  // Every dash becomes an open figure of its own, so dashes get end caps, and joins only at
  // corners inside a dash.
  auto dashesOf = [&](const std::vector<PointD>& path, bool closedPath, double phase) {
    dashPath(path, closedPath, dc.pen.geoDash, phase,
             [&](const std::vector<PointD>& dash) { piecesOf(dash, false); });
  };

  // How far a piece can reach from the path: ten half widths for miters, 1.5r otherwise (more than
  // the r·√2 diagonal of a cap or bevel), plus four pixels.
  const double reach = (join == PS_JOIN_MITER ? 10 : 1.5) * r + 4;
  const BoxD box{clip.left - reach, clip.top - reach, clip.right + reach, clip.bottom + reach};
  bool whole = true;
  // When every point lies in the widened box, the path is used whole; a closed path then keeps its
  // closing join and dashes start at phase 0.
  for (const PointD& p : pts) whole = whole && box.holds(p);
  if (whole) {
    if (!dc.pen.geoDash.empty()) dashesOf(pts, closed, 0);
    else piecesOf(pts, closed);
  } else {
    static thread_local std::vector<PathPart> parts;
    // The closing join is kept only for undashed pens, since dashes restart their phase from each
    // part's `along`.
    partsInside(pts, closed, box, dc.pen.geoDash.empty(), parts);
    for (const PathPart& part : parts) {
      if (!dc.pen.geoDash.empty()) dashesOf(part.pts, false, part.along);
      else piecesOf(part.pts, false);
    }
  }

  static thread_local std::vector<Ring> rings;
  rings.clear();
  int n = int(pts.size());
  // The interior is filled only for a closed path with a brush and at least three points. The ring
  // points into `pts`, which outlives both fills below.
  if (closed && fill && n >= 3) rings.push_back(Ring{pts.data(), n});
  static thread_local std::vector<std::pair<int, int>> inner;
  static thread_local std::vector<std::pair<double, int>> xs;
  if (masked) {
    // The interior where no pen is, then the mask's pixels each painted once.
    if (!rings.empty()) {
      for (int y = y0; y < y1; ++y) {
        inner.clear();
        scanPolygon(rings, y, winding, xs, inner);
        for (auto& sp : inner) {
          int a = std::max<int>(sp.first, clip.left), b = std::min<int>(sp.second, clip.right);
          for (int x = a; x < b; ++x)
            if (uint8_t& v = *mask.at(x, y); !v) v = 3;
        }
      }
    }
    PenPaints pp;
    // `hasOff` stays false here, so only the values 1 (pen) and 3 (brush) are painted.
    pp.on = pen;
    flushMask(dc, mask, pp, fill);
    return;
  }
  // Without a mask, each row's merged pen spans are painted first. Then the interior spans, minus
  // those pen spans, go to the brush, so no pixel is painted twice.
  pieceRows(pieces, y0, y1, [&](int y, const std::vector<std::pair<int, int>>& stroke) {
    for (auto& sp : stroke) {
      int a = std::max<int>(sp.first, clip.left), b = std::min<int>(sp.second, clip.right);
      if (a < b) paintSpan(s, y, a, b, pen);
    }
    if (!rings.empty()) {
      inner.clear();
      scanPolygon(rings, y, winding, xs, inner);
      for (auto& sp : inner) {
        int a = std::max<int>(sp.first, clip.left), b = std::min<int>(sp.second, clip.right);
        // `stroke` is sorted and merged, so one left-to-right walk is enough. For example,
        // interior [0,10) with stroke [3,5) fills [0,3) and then [5,10).
        for (auto& st : stroke) {  // minus the stroke
          if (a >= b) break;
          if (st.second <= a || st.first >= b) continue;
          if (st.first > a) fill->span(s, y, a, st.first);
          a = std::max(a, st.second);
        }
        if (a < b) fill->span(s, y, a, b);
      }
    }
  });
}

// ---- Convex shapes row by row ----------------------------------------------------------------

struct RowSpan {
  // Inclusive bounds; the default {1,0} is empty.
  int l = 1, r = 0;  // inclusive; empty when l > r
  bool empty() const { return l > r; }
};

RowSpan ellipseRow(double l, double t, double r, double b, int y) {
  // The box is [l,r)×[t,b). The centre sits at pixel centres and the half axes are half the box
  // size. For example, box 0..10 gives cx = cy = 4.5 and A = B = 5.
  double cx = (l + r - 1) / 2, cy = (t + b - 1) / 2, A = (r - l) / 2, B = (b - t) / 2;
  RowSpan s;
  if (A <= 0 || B <= 0) return s;
  double dy = y - cy;
  if (std::fabs(dy) >= B) return s;
  // For the 0..10 box, row 4 gives dy = -0.5 and half ≈ 4.975. That yields l = floor(-0.475) + 1 =
  // 0 and r = ceil(9.475) - 1 = 9, so the whole row is covered.
  double half = A * std::sqrt(1 - (dy / B) * (dy / B));
  s.l = int(std::floor(cx - half)) + 1;
  s.r = int(std::ceil(cx + half)) - 1;
  return s;
}

// Walks a convex shape given per-row spans over rows [top, bottom): outline
// pixels (those with a 4-neighbour outside) go to outline(y, x0, x1), the
// rest to inside(y, x0, x1); both half-open. Rows are limited to [ry0, ry1).
template <class SpanF, class OutF, class InF>
void convexRows(int top, int bottom, int ry0, int ry1, SpanF span, OutF outline, InF inside) {
  // A pixel is inside only if the rows above and below both reach it and it is not at either end
  // of its row. Outline pixels are the rest, so the outline is the 4-connected border of the
  // shape. Rows are visited only in [ry0, ry1) but classified against the full shape.
  int y0 = std::max(top, ry0), y1 = std::min(bottom, ry1);
  if (y0 >= y1) return;
  // The row above the first visited row is read from the shape even when it is outside [ry0, ry1).
  // The first visible row is therefore classified as it would be with no row limit.
  RowSpan prev = y0 - 1 >= top ? span(y0 - 1) : RowSpan{};
  RowSpan cur = span(y0);
  for (int y = y0; y < y1; ++y) {
    RowSpan nxt = y + 1 < bottom ? span(y + 1) : RowSpan{};
    if (!cur.empty()) {
      int il = cur.l + 1, ir = cur.r - 1;
      if (prev.empty() || nxt.empty()) {
        // The first and last rows of the shape are entirely outline.
        il = cur.r + 1;
        ir = cur.r;
      } else {
        // For example, cur 2..8 with prev 3..7 and next 2..8 gives il = 3 and ir = 7: outline
        // [2,3), inside [3,8), outline [8,9).
        il = std::max({il, prev.l, nxt.l});
        ir = std::min({ir, prev.r, nxt.r});
      }
      if (il > ir) {
        outline(y, cur.l, cur.r + 1);
      } else {
        outline(y, cur.l, il);
        inside(y, il, ir + 1);
        outline(y, ir + 1, cur.r + 1);
      }
    }
    prev = cur;
    cur = nxt;
  }
}

// Angle of a device point around (cx, cy), counterclockwise on screen.
inline double screenAngle(double x, double y, double cx, double cy) {
  // Device y grows downward, so y is negated. A point straight above the centre gives π/2.
  return std::atan2(-(y - cy), x - cx);
}
inline double wrap2pi(double a) {
  // The result lies in [0, 2π); a negative remainder is shifted up by one turn.
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}

struct ArcRange {
  // The default range is a full turn. For a partial one, an angle is inside when its distance from
  // `start`, measured in the arc's direction, is at most `sweep`. `order` gives that same
  // distance, used to sort pixels along the arc.
  bool full = true;
  double start = 0, sweep = 2 * kPi;
  bool ccw = true;
  bool contains(double ang) const {
    if (full) return true;
    double rel = ccw ? wrap2pi(ang - start) : wrap2pi(start - ang);
    return rel <= sweep;
  }
  double order(double ang) const { return ccw ? wrap2pi(ang - start) : wrap2pi(start - ang); }
};

// Styled outline: the pixels sorted along the curve from the arc start, the
// pattern walked over them.
void paintStyledOutline(Dc& dc, const RECT& clip, std::vector<std::pair<double, POINT>>& px,
                        const PenPaints& pp, Mask* mask) {
  // Clipped pixels still advance the pattern before being skipped. A pixel's dash state therefore
  // depends only on its place along the curve, not on the clip. The final position is stored in
  // `dc.dashPos`.
  std::sort(px.begin(), px.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  int period = dc.pen.dashPeriod;
  // Callers reach this only with a dashed pen, so `period` is nonzero.
  int pos = dc.dashPos % period;
  Surface* s = dc.target;
  for (auto& e : px) {
    bool on = dc.pen.dashBits[size_t(pos)];
    if (++pos == period) pos = 0;
    int x = e.second.x, y = e.second.y;
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    if (mask) {
      if (x < mask->box.left || x >= mask->box.right || y < mask->box.top || y >= mask->box.bottom) continue;
      if (on) *mask->at(x, y) = 1;
      else if (pp.hasOff) *mask->at(x, y) = 2;
    } else if (on) {
      Pixel& d = s->at(x, y);
      // The pixel is painted as (d & a) ^ x, the same rule the other direct writes in this file
      // use.
      d = (d & pp.on.a) ^ pp.on.x;
    } else if (pp.hasOff) {
      Pixel& d = s->at(x, y);
      d = (d & pp.off.a) ^ pp.off.x;
    }
  }
  dc.dashPos = pos;
}

// A convex shape with a cosmetic pen and a brush; `range` limits the outline
// to an arc (then nothing is filled here).
template <class SpanF>
void drawConvexCosmetic(Dc& dc, const RECT& clip, int top, int bottom, SpanF span, double cx, double cy,
                        const PenPaints* pp, const BrushPainter* fill, const ArcRange* range,
                        Mask* mask) {
  Surface& s = *dc.target;
  // Styled pixels are gathered during the row walk and painted only afterwards, in curve order.
  bool styled = pp && dc.pen.dashPeriod;
  std::vector<std::pair<double, POINT>> styledPx;
  int ry0 = clip.top, ry1 = clip.bottom;
  // For a styled outline shorter than 8192 rows, every row of the shape is walked, not just the
  // clip's. The pattern is then counted from the same starting pixel whatever the clip. Taller
  // shapes keep to the clip rows to bound the work.
  if (styled && (long long)bottom - top < 8192) {
    ry0 = top;
    ry1 = bottom;
  }
  auto outline = [&](int y, int x0, int x1) {
    if (!pp) {
      if (fill) {  // no pen: the outline pixels belong to the fill
        int a = std::max<int>(x0, clip.left), b = std::min<int>(x1, clip.right);
        if (a < b && y >= clip.top && y < clip.bottom) fill->span(s, y, a, b);
      }
      return;
    }
    // Dashed outlines and arcs need each pixel's angle, so they go pixel by pixel. Unstyled arcs
    // are clipped first; styled ones keep clipped pixels, which still count in the pattern.
    if (styled || range) {
      int a = x0, b = x1;
      if (!styled) {
        a = std::max<int>(x0, clip.left);
        b = std::min<int>(x1, clip.right);
        if (y < clip.top || y >= clip.bottom) return;
      } else if ((long long)b - a > 100000) {
        a = std::max<int>(x0, clip.left - 1);
        b = std::min<int>(x1, clip.right + 1);
      }
      for (int x = a; x < b; ++x) {
        double ang = screenAngle(x, y, cx, cy);
        if (range && !range->contains(ang)) continue;
        if (styled) {
          // The sort key is the position along the arc, or for a whole shape the angle from the
          // east, increasing counterclockwise on screen, so the pattern starts there.
          styledPx.push_back({range ? range->order(ang) : wrap2pi(ang), POINT{x, y}});
        } else if (mask) {
          if (x >= mask->box.left && x < mask->box.right && y >= mask->box.top && y < mask->box.bottom)
            *mask->at(x, y) = 1;
        } else {
          Pixel& d = s.at(x, y);
          d = (d & pp->on.a) ^ pp->on.x;
        }
      }
      return;
    }
    if (y < clip.top || y >= clip.bottom) return;
    int a = std::max<int>(x0, clip.left), b = std::min<int>(x1, clip.right);
    if (a >= b) return;
    if (mask) {
      // Mask cells are written directly, so with a mask, pixels met more than once are still
      // painted once at flush.
      for (int x = a; x < b; ++x) *mask->at(x, y) = 1;
    } else {
      paintSpan(s, y, a, b, pp->on);
    }
  };
  auto inside = [&](int y, int x0, int x1) {
    if (!fill || y < clip.top || y >= clip.bottom) return;
    int a = std::max<int>(x0, clip.left), b = std::min<int>(x1, clip.right);
    if (a < b) fill->span(s, y, a, b);
  };
  convexRows(top, bottom, ry0, ry1, span, outline, inside);
  // Runs after the row walk, once every outline pixel has been collected.
  if (styled) paintStyledOutline(dc, clip, styledPx, *pp, mask);
}

std::vector<PointD> ellipsePath(double cx, double cy, double a, double b, double a0, double sweep, bool ccw,
                                bool closedFull) {
  std::vector<PointD> out;
  double rmax = std::max(a, b);
  // Clamped as a double first: a huge radius must not overflow the int.
  double steps = std::ceil(std::fabs(sweep) * rmax / 2);
  int n = std::isfinite(steps) ? int(std::clamp(steps, 8.0, 4096.0)) : 8;
  for (int i = 0; i <= n; ++i) {
    // For a closed full ellipse, the last point equals the first, so it is left out and the
    // closing segment supplies it.
    if (closedFull && i == n) break;
    double t = a0 + (ccw ? 1 : -1) * sweep * i / n;
    out.push_back(PointD{cx + a * std::cos(t), cy - b * std::sin(t)});
  }
  return out;
}

// Parameter angle of the ellipse point on the ray at screen angle `ang`.
double ellipseParam(double ang, double a, double b) {
  if (a <= 0 || b <= 0) return ang;
  // A point (a·cos t, b·sin t) lies on the ray at angle `ang` when tan t = (a/b)·tan(ang); `atan2`
  // of the scaled sine and cosine keeps the quadrant. A flat ellipse keeps the screen angle
  // unchanged.
  return std::atan2(std::sin(ang) / b, std::cos(ang) / a);
}

RECT deviceBox(const Dc& dc, int l, int t, int r, int b) {
  POINT a = toDevice(dc, l, t), c = toDevice(dc, r, b);
  // Normalised after the transform, so a flipping mapping still gives left <= right and top <=
  // bottom.
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

void toDevicePoints(const Dc& dc, const POINT* p, int n, std::vector<POINT>& out) {
  out.resize(size_t(n));
  // For an offset-only mapping, the offset is added in `long long` and clamped to `int`; any other
  // mapping goes through `toDevice` point by point.
  if (dc.xf.offsetOnly) {
    for (int i = 0; i < n; ++i)
      out[size_t(i)] = POINT{clampToInt((long long)p[i].x + dc.xf.ox), clampToInt((long long)p[i].y + dc.xf.oy)};
  } else {
    for (int i = 0; i < n; ++i) out[size_t(i)] = toDevice(dc, p[i].x, p[i].y);
  }
}

// Polyline / polygon outlines of several rings in device points.
void drawPolys(Dc& dc, const RECT& clip, const POINT* pts, const int* counts, int polys, bool closed,
               const GdiObject* brushObj) {
  const PenCache& pen = dc.pen;
  BrushPainter* brush = nullptr;
  // Only closed figures are filled; a brush that paints nothing leaves `brush` null.
  if (closed && brushObj) {
    makeBrushPainter(dc, brushObj, dc.st.rop2, t_brush);
    if (!t_brush.null) brush = &t_brush;
  }
  int total = 0;
  for (int i = 0; i < polys; ++i) total += counts[i];
  if (total <= 0) return;
  bool winding = dc.st.polyFill == WINDING;
  // Each ring of a wide pen is stroked on its own with `wideStroke`. With a single ring the brush
  // goes in too, so stroke and interior share one pass that paints each pixel once; with several
  // rings the strokes get no brush.
  if (!pen.null && pen.geometric) {
    // Wide pens: each ring as its own stroke, interior of all rings once.
    std::vector<PointD> d;
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
      d.clear();
      for (int k = 0; k < counts[i]; ++k) d.push_back(PointD{double(p[k].x), double(p[k].y)});
      if (!d.empty())
        wideStroke(dc, clip, d, closed, pen.width, makePaint(dc.st.rop2, pen.color),
                   polys == 1 ? brush : nullptr, winding);
      p += counts[i];
    }
    if (polys == 1 || !brush) return;
    // Several rings with a wide pen: fill first under the pens' pixels' exclusion
    // is not tracked across rings; the interior is filled, then strokes drawn.
  }
  PenPaints pp;
  if (!pen.null) pp = penPaints(dc);
  // A mask is needed whenever there is a brush, so the interior does not cover the pen. It is also
  // needed for a cosmetic pen whose paint is not idempotent on a path with shared vertices (more
  // than two points, or closed), so each pixel is painted once.
  bool needMask = brush || (!pen.null && !pen.geometric && !pp.idempotent && (total > 2 || closed));
  if (!needMask) {
    if (pen.null || pen.geometric) return;
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
      if (counts[i] >= 2) cosmeticPath(dc, clip, p, counts[i], closed, pp, nullptr);
      p += counts[i];
    }
    return;
  }
  // The mask covers only the points' bounds within the clip, which limits both its size and the
  // fill scan.
  RECT box = intersectRect(boundsOf(pts, total), clip);
  if (box.right <= box.left || box.bottom <= box.top) return;
  Mask& m = t_mask;
  m.reset(box);
  if (!pen.null && !pen.geometric) {
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
      if (counts[i] >= 2) cosmeticPath(dc, clip, p, counts[i], closed, pp, &m);
      p += counts[i];
    }
  }
  // Skipped for a single ring with a wide pen, whose interior `wideStroke` already filled.
  // Interior cells take the brush only where the pen left nothing.
  if (brush && !(pen.geometric && polys == 1)) {
    // `rd` holds each ring's points as doubles and is not resized after the rings point into it,
    // so those pointers stay valid for the scan.
    std::vector<std::vector<PointD>> rd(static_cast<size_t>(polys));
    std::vector<Ring> rings;
    const POINT* p = pts;
    for (int i = 0; i < polys; ++i) {
      for (int k = 0; k < counts[i]; ++k) rd[size_t(i)].push_back(PointD{double(p[k].x), double(p[k].y)});
      // Rings with fewer than three points enclose nothing, so they are left out of the fill.
      if (counts[i] >= 3) rings.push_back(Ring{rd[size_t(i)].data(), counts[i]});
      p += counts[i];
    }
    std::vector<std::pair<double, int>> xs;
    std::vector<std::pair<int, int>> spans;
    for (int y = box.top; y < box.bottom; ++y) {
      spans.clear();
      scanPolygon(rings, y, winding, xs, spans);
      for (auto& sp : spans) {
        int a = std::max<int>(sp.first, box.left), b = std::min<int>(sp.second, box.right);
        for (int x = a; x < b; ++x) {
          uint8_t& v = *m.at(x, y);
          if (!v) v = 3;
        }
      }
    }
  }
  flushMask(dc, m, pp, brush);
}

}  // namespace

// Total pieces built on the calling thread since it started.
uint64_t WideStrokePieces() { return t_wideStrokePieces; }

}  // namespace w32::gdi

namespace w32 {
using namespace gdi;

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  // The recorder sees the call before anything is drawn. The current position moves even when
  // there is no surface or the pen is null.
  if (dc->rec) dc->rec->onLineTo(x, y);
  POINT from = dc->st.cur;
  dc->st.cur = POINT{x, y};
  if (!dc->target || dc->pen.null) return TRUE;
  RECT clip = clipRect(*dc);
  POINT a = toDevice(*dc, from.x, from.y), b = toDevice(*dc, x, y);
  if (!dc->pen.geometric) {
    Paint p = makePaint(dc->st.rop2, dc->pen.color);
    if (!dc->pen.dashPeriod) {
      drawLine(*dc, clip, a.x, a.y, b.x, b.y, p, nullptr);
    } else {
      Paint off = makePaint(dc->st.rop2, toPixel(dc->st.bkColor));
      // The gap paint is passed only for an opaque background, so a transparent background leaves
      // gaps untouched.
      drawStyledLine(*dc, clip, a.x, a.y, b.x, b.y, p, dc->st.bkMode == OPAQUE ? &off : nullptr, nullptr);
    }
    return TRUE;
  }
  // Reused per thread; a wide line is an open two-point path stroked with its caps.
  static thread_local std::vector<PointD> d(2);
  d.assign({{double(a.x), double(a.y)}, {double(b.x), double(b.y)}});
  wideStroke(*dc, clip, d, false, dc->pen.width, makePaint(dc->st.rop2, dc->pen.color), nullptr, false);
  return TRUE;
}

BOOL LineSegments(HDC hdc, const POINT* pts, int segments) {
  Dc* dc = getDc(hdc);
  // `pts` holds two points per segment: start and end.
  if (!dc || segments < 0 || (segments > 0 && !pts)) return FALSE;
  if (segments == 0) return TRUE;
  if (dc->target) {
    // With a surface, each pair goes through `MoveToEx` and `LineTo`, and `LineTo` records each
    // line itself.
    for (int i = 0; i < segments; ++i) {
      MoveToEx(hdc, pts[2 * i].x, pts[2 * i].y, nullptr);
      LineTo(hdc, pts[2 * i + 1].x, pts[2 * i + 1].y);
    }
    return TRUE;
  }
  if (dc->rec) dc->rec->onLineSegments(pts, size_t(segments));
  // Without a surface the batch is only recorded. The current position ends at the last segment's
  // end and the dash position restarts.
  dc->st.cur = pts[2 * size_t(segments) - 1];
  dc->dashPos = 0;
  return TRUE;
}

namespace {
// One entry of DrawLineSegments through the public calls.
void segmentOneByOne(HDC hdc, const LineSegment& s) {
  if (s.select) SelectObject(hdc, s.select);
  if (s.pixel != CLR_INVALID) {
    SetPixel(hdc, s.x1, s.y1, s.pixel);
  } else {
    MoveToEx(hdc, s.x1, s.y1, nullptr);
    LineTo(hdc, s.x2, s.y2);
  }
}
// A pen whose selection gives a solid one-pixel pen of its colour (the
// common pen of updatePen).
inline const GdiObject* plainPen(HPEN h) {
  const GdiObject* o = getObj(h);
  return o && o->type == OBJ_PEN && !o->extended && o->pen.lopnWidth.x == 0 &&
                 (o->pen.lopnStyle & PS_STYLE_MASK) == PS_SOLID
             ? o
             : nullptr;
}
}  // namespace

BOOL DrawLineSegments(HDC hdc, const LineSegment* segs, size_t count) {
  Dc* dc = getDc(hdc);
  if (!dc || (!segs && count)) return FALSE;
  // A recording DC, or one without a surface, takes the public calls one by one, so the recorder
  // sees every step.
  if (dc->rec || !dc->target) {
    for (size_t i = 0; i < count; ++i) segmentOneByOne(hdc, segs[i]);
    return TRUE;
  }
  // A plain pen selected here is only noted (pending) and put in the DC when
  // a line needs the DC's whole pen, or at the end.
  HPEN pending = 0;
  RECT clip = clipRect(*dc);
  const int rop = dc->st.rop2;
  // Under R2_COPYPEN the paint is built directly: with (d & a) ^ x and a = 0, the result is the
  // colour itself.
  auto paintOf = [rop](Pixel c) { return rop == R2_COPYPEN ? Paint{0, c} : makePaint(rop, c); };
  // The paints of the plain pens met in this batch, by handle.
  struct Known {
    HPEN pen = 0;
    Paint paint;
  } known[16];
  bool fast = false;
  Paint paint;
  auto fromDc = [&] {
    // Only a non-null, cosmetic, undashed pen takes the direct path below; anything else goes
    // through `MoveToEx` and `LineTo`.
    fast = !dc->pen.null && !dc->pen.geometric && dc->pen.dashPeriod == 0;
    paint = paintOf(dc->pen.color);
    clip = clipRect(*dc);  // a region or bitmap selected changes it
  };
  auto settle = [&] {
    // Puts the last plain pen noted into the DC, so its state matches the batch so far.
    if (pending) SelectObject(hdc, pending);
    pending = 0;
  };
  fromDc();
  // The mapping is read once for the whole batch.
  const bool plainOffsets = dc->xf.offsetOnly;
  const int ox = dc->xf.ox, oy = dc->xf.oy;
  const bool identity = plainOffsets && ox == 0 && oy == 0;
  for (size_t i = 0; i < count; ++i) {
    const LineSegment& s = segs[i];
    if (s.select) {
      Known& k = known[s.select & 15];
      if (k.pen == s.select) {
        pending = s.select;
        fast = true;
        paint = k.paint;
      } else if (const GdiObject* o = plainPen(s.select)) {
        pending = s.select;
        fast = true;
        paint = paintOf(toPixel(o->pen.lopnColor));
        k = Known{s.select, paint};
      } else {
        // The noted pen is selected before the new one, so the DC's selections happen in the
        // batch's order.
        settle();
        SelectObject(hdc, s.select);
        // Selecting an object can leave the DC without a surface. The rest of the batch then goes
        // through the public calls, with this entry's selection already done.
        if (!dc->target) {  // no surface left to draw on: the calls one by one
          LineSegment rest = s;
          rest.select = 0;
          segmentOneByOne(hdc, rest);
          while (++i < count) segmentOneByOne(hdc, segs[i]);
          return TRUE;
        }
        fromDc();
      }
    }
    if (s.pixel != CLR_INVALID) {
      POINT p = toDevice(*dc, s.x1, s.y1);
      // A pixel entry writes the colour directly, within the clip, without the ROP.
      if (p.x >= clip.left && p.x < clip.right && p.y >= clip.top && p.y < clip.bottom)
        dc->target->at(p.x, p.y) = toPixel(s.pixel);
      continue;
    }
    if (!fast) {
      // A pen that is not plain needs the DC's own pen state, so any pending selection is made
      // first.
      settle();
      MoveToEx(hdc, s.x1, s.y1, nullptr);
      LineTo(hdc, s.x2, s.y2);
      continue;
    }
    // Mirrors `LineTo`: the current position moves to the end point and the dash position
    // restarts.
    dc->st.cur = POINT{s.x2, s.y2};
    dc->dashPos = 0;
    POINT a, b;
    if (identity) {
      a = POINT{s.x1, s.y1}, b = POINT{s.x2, s.y2};
    } else if (plainOffsets) {
      a = POINT{clampToInt((long long)s.x1 + ox), clampToInt((long long)s.y1 + oy)};
      b = POINT{clampToInt((long long)s.x2 + ox), clampToInt((long long)s.y2 + oy)};
    } else {
      a = toDevice(*dc, s.x1, s.y1), b = toDevice(*dc, s.x2, s.y2);
    }
    if (!lineInside(*dc->target, clip, a.x, a.y, b.x, b.y, paint))
      drawClippedLine(*dc, clip, a.x, a.y, b.x, b.y, paint);
  }
  // The last plain pen noted stays selected when the batch ends.
  settle();
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  Dc* dc = getDc(hdc);
  // Fewer than two points fails before anything is recorded.
  if (!dc || count < 2 || !pts) return FALSE;
  if (dc->rec) dc->rec->onPolyline(pts, count);
  if (!dc->target) return TRUE;
  toDevicePoints(*dc, pts, count, t_pts);
  // Every call restarts the dash pattern at its first point.
  dc->dashPos = 0;
  int c = count;
  drawPolys(*dc, clipRect(*dc), t_pts.data(), &c, 1, false, nullptr);
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  Dc* dc = getDc(hdc);
  if (!dc || !pts || count == 0 || count > 0x7FFFFFF) return FALSE;
  if (dc->rec) dc->rec->onPolylineTo(pts, int(count));
  if (dc->target) {
    std::vector<POINT> all;
    // The line starts at the current position, so that position is placed ahead of the given
    // points as one open figure.
    all.reserve(count + 1);
    all.push_back(dc->st.cur);
    all.insert(all.end(), pts, pts + count);
    toDevicePoints(*dc, all.data(), int(all.size()), t_pts);
    int c = int(all.size());
    drawPolys(*dc, clipRect(*dc), t_pts.data(), &c, 1, false, nullptr);
  }
  // The current position moves to the last given point, even without a surface.
  dc->st.cur = pts[count - 1];
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys) {
  Dc* dc = getDc(hdc);
  if (!dc || !pts || !counts || polys == 0 || polys > 0x7FFFFFF) return FALSE;
  long long total = 0;
  for (DWORD i = 0; i < polys; ++i) {
    // Every polyline needs at least two points; otherwise the whole call fails before anything is
    // recorded or drawn.
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  if (total > 0x7FFFFFF) return FALSE;
  if (dc->rec) dc->rec->onPolyPolyline(pts, counts, int(polys));
  if (!dc->target) return TRUE;
  toDevicePoints(*dc, pts, int(total), t_pts);
  std::vector<int> c(counts, counts + polys);
  const POINT* p = t_pts.data();
  RECT clip = clipRect(*dc);
  for (DWORD i = 0; i < polys; ++i) {  // each polyline its own figure
    // Each polyline is its own figure: its dashes restart, and its pixels are painted once within
    // it only.
    dc->dashPos = 0;
    drawPolys(*dc, clip, p, &c[i], 1, false, nullptr);
    p += c[i];
  }
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  Dc* dc = getDc(hdc);
  // Two points are accepted; such a polygon has no interior to fill.
  if (!dc || !pts || count < 2) return FALSE;
  if (dc->rec) dc->rec->onPolygon(pts, count);
  if (!dc->target) return TRUE;
  toDevicePoints(*dc, pts, count, t_pts);
  dc->dashPos = 0;
  drawPolys(*dc, clipRect(*dc), t_pts.data(), &count, 1, true, dc->st.brush.get());
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  Dc* dc = getDc(hdc);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  long long total = 0;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  if (total > 0x7FFFFFF) return FALSE;
  if (dc->rec) dc->rec->onPolyPolygon(pts, counts, polys);
  if (!dc->target) return TRUE;
  toDevicePoints(*dc, pts, int(total), t_pts);
  dc->dashPos = 0;
  // All rings go to one `drawPolys` call, so the interior is taken from all of them together under
  // the fill mode.
  drawPolys(*dc, clipRect(*dc), t_pts.data(), counts, polys, true, dc->st.brush.get());
  return TRUE;
}

// Rectangles, rounded rectangles and ellipses share this: a convex shape in a
// device box [l, r) x [t, b).
enum class Shape { Rect, Round, Ellipse };

static void drawShape(Dc& dc, Shape kind, RECT bx, int rw, int rh) {
  RECT clip = clipRect(dc);
  const PenCache& pen = dc.pen;
  // The brush painter is built before the emptiness check, which returns without drawing.
  makeBrushPainter(dc, dc.st.brush.get(), dc.st.rop2, t_brush);
  BrushPainter* brush = t_brush.null ? nullptr : &t_brush;
  if (bx.right <= bx.left || bx.bottom <= bx.top) return;
  if (pen.null) {
    // Without a pen the filled area is one pixel smaller to the right and bottom.
    bx.right -= 1;
    bx.bottom -= 1;
  }
  if (bx.right <= bx.left || bx.bottom <= bx.top) return;
  double l = bx.left, t = bx.top, r = bx.right, b = bx.bottom;
  double cx = (l + r - 1) / 2, cy = (t + b - 1) / 2;
  // Corner sizes are made positive and held within the box's width and height.
  rw = int(std::min<long long>(std::abs(rw), (long long)bx.right - bx.left));
  rh = int(std::min<long long>(std::abs(rh), (long long)bx.bottom - bx.top));
  if (pen.geometric) {
    double w = pen.width;
    // For an inside-frame pen, the path is inset so the stroke stays in the box. With width 5 on
    // box 0..10, the inset is 2, the path runs at 2 and 7, and the stroke reaches pixels 0..9.
    double inset = pen.insideFrame ? w / 2 - 0.5 : 0;
    std::vector<PointD> path;
    // The path runs through pixel centres, so the right and bottom edges are at r-1 and b-1.
    double pl = l + inset, pt = t + inset, pr = r - 1 - inset, pb = b - 1 - inset;
    // An inset larger than the box collapses the path onto the centre line of that axis.
    if (pr < pl) pl = pr = (l + r - 1) / 2;
    if (pb < pt) pt = pb = (t + b - 1) / 2;
    if (kind == Shape::Rect) {
      path = {{pl, pt}, {pr, pt}, {pr, pb}, {pl, pb}};
    } else if (kind == Shape::Ellipse) {
      path = ellipsePath(cx, cy, (pr - pl) / 2, (pb - pt) / 2, 0, 2 * kPi, true, true);
    } else {
      double ea = std::max(0.0, rw / 2.0 - 0.5 - inset), eb = std::max(0.0, rh / 2.0 - 0.5 - inset);
      auto corner = [&](double ccx, double ccy, double a0) {
        auto arc = ellipsePath(ccx, ccy, ea, eb, a0, kPi / 2, true, false);
        path.insert(path.end(), arc.begin(), arc.end());
      };
      // Quarter arcs from the top right corner around counterclockwise on screen. Each arc's end
      // and the next arc's start bound a straight edge, and the closed path joins the last corner
      // back to the first.
      corner(pr - ea, pt + eb, 0);
      corner(pl + ea, pt + eb, kPi / 2);
      corner(pl + ea, pb - eb, kPi);
      corner(pr - ea, pb - eb, 3 * kPi / 2);
    }
    wideStroke(dc, clip, path, true, w, makePaint(dc.st.rop2, pen.color), brush, false);
    return;
  }
  PenPaints pp;
  if (!pen.null) pp = penPaints(dc);
  dc.dashPos = 0;
  // Inclusive columns of a plain rectangle, the same on every row.
  auto rectRow = [&](int) { return RowSpan{bx.left, bx.right - 1}; };
  auto ellRow = [&](int y) { return ellipseRow(l, t, r, b, y); };
  // The top `rh` rows form band 0, the bottom `rh` rows band 1, and the rest band 2 at full width.
  // In a corner band, rows beyond the corner ellipses' centre row span from the left ellipse's
  // left end to the right ellipse's right end, and are empty where either ellipse misses the row.
  auto roundRow = [&](int y) {
    RowSpan s{bx.left, bx.right - 1};
    // A corner size of one pixel or less leaves a plain rectangle.
    if (rw <= 1 || rh <= 1) return s;
    int band = y < bx.top + rh ? 0 : (y >= bx.bottom - rh ? 1 : 2);
    if (band == 2) return s;
    double et = band == 0 ? t : b - rh;
    RowSpan lc = ellipseRow(l, et, l + rw, et + rh, y);
    RowSpan rc = ellipseRow(r - rw, et, r, et + rh, y);
    double ecy = et + (rh - 1) / 2.0;
    if ((band == 0 && y <= ecy) || (band == 1 && y >= ecy)) {
      if (lc.empty() || rc.empty()) return RowSpan{};
      s.l = lc.l;
      s.r = rc.r;
    }
    return s;
  };
  const PenPaints* ppp = pen.null ? nullptr : &pp;
  Mask* mask = nullptr;
  if (ppp && pen.dashPeriod && !pp.idempotent) {
    // Styled outline: sort-ordered pixels may repeat at tiny sizes; keep once.
    RECT box = intersectRect(bx, clip);
    if (box.right <= box.left || box.bottom <= box.top) return;
    t_mask.reset(box);
    mask = &t_mask;
  }
  switch (kind) {
    case Shape::Rect: drawConvexCosmetic(dc, clip, bx.top, bx.bottom, rectRow, cx, cy, ppp, brush, nullptr, mask); break;
    case Shape::Ellipse: drawConvexCosmetic(dc, clip, bx.top, bx.bottom, ellRow, cx, cy, ppp, brush, nullptr, mask); break;
    case Shape::Round: drawConvexCosmetic(dc, clip, bx.top, bx.bottom, roundRow, cx, cy, ppp, brush, nullptr, mask); break;
  }
  if (mask) {
    // The fill was painted directly; the mask holds only outline pixels.
    flushMask(dc, *mask, pp, nullptr);
  }
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->onRectangle(left, top, right, bottom);
  if (!dc->target) return TRUE;
  drawShape(*dc, Shape::Rect, deviceBox(*dc, left, top, right, bottom), 0, 0);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->onRoundRect(left, top, right, bottom, width, height);
  if (!dc->target) return TRUE;
  // The corner size is mapped as a vector, the difference of two mapped points, so an offset
  // cancels out.
  POINT a = toDevice(*dc, 0, 0), c = toDevice(*dc, width, height);
  drawShape(*dc, Shape::Round, deviceBox(*dc, left, top, right, bottom),
            clampToInt(std::llabs((long long)c.x - a.x)), clampToInt(std::llabs((long long)c.y - a.y)));
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->onEllipse(left, top, right, bottom);
  if (!dc->target) return TRUE;
  drawShape(*dc, Shape::Ellipse, deviceBox(*dc, left, top, right, bottom), 0, 0);
  return TRUE;
}

// Arc, ArcTo, Pie and Chord.
static BOOL arcCommon(HDC hdc, ArcKind kind, int left, int top, int right, int bottom, int xs, int ys,
                      int xe, int ye) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->onArc(kind, left, top, right, bottom, xs, ys, xe, ye);
  RECT bx = deviceBox(*dc, left, top, right, bottom);
  double l = bx.left, t = bx.top, r = bx.right, b = bx.bottom;
  double cx = (l + r - 1) / 2, cy = (t + b - 1) / 2;
  // The path runs one pixel inside the box's outer edge, through pixel centres. A box one pixel
  // wide has radius 0.
  double pa = std::max(0.0, (r - l - 1) / 2), pb = std::max(0.0, (b - t - 1) / 2);  // path radii
  PointD s = toDeviceD(*dc, xs, ys), e = toDeviceD(*dc, xe, ye);
  bool ccw = dc->st.arcDir == AD_COUNTERCLOCKWISE;
  const Transform& xf = dc->xf;
  // A mapping with a negative determinant mirrors the picture, so the direction drawn on screen
  // flips.
  if (xf.m11 * xf.m22 - xf.m12 * xf.m21 < 0) ccw = !ccw;
  ArcRange range;
  range.ccw = ccw;
  range.start = screenAngle(s.x, s.y, cx, cy);
  double endAng = screenAngle(e.x, e.y, cx, cy);
  // The sweep runs from the start angle to the end angle in the drawing direction. Equal angles
  // mean a full ellipse.
  range.sweep = ccw ? wrap2pi(endAng - range.start) : wrap2pi(range.start - endAng);
  if (range.sweep == 0) range.sweep = 2 * kPi;
  range.full = false;
  // The radial points' screen angles become ellipse parameters, so the path's ends and the range's
  // ends lie on the same rays.
  double t0 = ellipseParam(range.start, pa, pb);
  double t1 = ellipseParam(endAng, pa, pb);
  PointD ps{cx + pa * std::cos(t0), cy - pb * std::sin(t0)};
  PointD pe{cx + pa * std::cos(t1), cy - pb * std::sin(t1)};
  POINT ips{roundToInt(ps.x), roundToInt(ps.y)}, ipe{roundToInt(pe.x), roundToInt(pe.y)};
  // Logical end point for ArcTo's current position.
  auto toLogical = [&](POINT p) {
    POINT q = p;
    DPtoLP(hdc, &q, 1);
    return q;
  };
  // Without a surface, `ArcTo` still moves the current position to the arc's end.
  if (!dc->target) {
    if (kind == ArcKind::ArcTo) dc->st.cur = toLogical(ipe);
    return TRUE;
  }
  if (bx.right <= bx.left || bx.bottom <= bx.top) return TRUE;
  RECT clip = clipRect(*dc);
  const PenCache& pen = dc->pen;
  // `ArcTo` first draws a line from the current position to the arc's start.
  if (kind == ArcKind::ArcTo && !pen.null) {
    POINT cur = toDevice(*dc, dc->st.cur.x, dc->st.cur.y);
    PenPaints pp = penPaints(*dc);
    if (!pen.geometric) drawLine(*dc, clip, cur.x, cur.y, ips.x, ips.y, pp.on, nullptr);
    else {
      std::vector<PointD> d{{double(cur.x), double(cur.y)}, ps};
      wideStroke(*dc, clip, d, false, pen.width, pp.on, nullptr, false);
    }
  }
  if (kind == ArcKind::ArcTo) dc->st.cur = toLogical(ipe);
  bool filled = kind == ArcKind::Pie || kind == ArcKind::Chord;
  BrushPainter* brush = nullptr;
  if (filled) {
    makeBrushPainter(*dc, dc->st.brush.get(), dc->st.rop2, t_brush);
    if (!t_brush.null) brush = &t_brush;
  }
  // The parameter sweep, in the same direction as the screen sweep.
  double psweep = ccw ? wrap2pi(t1 - t0) : wrap2pi(t0 - t1);
  if (psweep == 0) psweep = 2 * kPi;
  std::vector<PointD> path = ellipsePath(cx, cy, pa, pb, t0, psweep, ccw, false);
  // A pie closes through the centre. A chord closes straight from end to start because the path is
  // treated as closed.
  if (kind == ArcKind::Pie) path.push_back(PointD{cx, cy});
  if (pen.geometric) {
    // A wide pen treats the path as closed only for filled kinds, so a plain arc gets end caps.
    wideStroke(*dc, clip, path, filled, pen.width, makePaint(dc->st.rop2, pen.color), brush, false);
    return TRUE;
  }
  if (pen.null && !brush) return TRUE;
  PenPaints pp;
  if (!pen.null) pp = penPaints(*dc);
  dc->dashPos = 0;
  // The mask spans the box plus one pixel on each side, within the clip.
  RECT box = intersectRect(RECT{bx.left - 1, bx.top - 1, bx.right + 1, bx.bottom + 1}, clip);
  if (box.right <= box.left || box.bottom <= box.top) return TRUE;
  Mask& m = t_mask;
  m.reset(box);
  auto ellRow = [&](int y) { return ellipseRow(l, t, r, b, y); };
  auto nofill = [](int, int, int) {};
  if (!pen.null) {
    // The arc's pixels, into the mask.
    drawConvexCosmetic(*dc, clip, bx.top, bx.bottom, ellRow, cx, cy, &pp, nullptr, &range, &m);
    if (kind == ArcKind::Pie) {
      POINT c{roundToInt(cx), roundToInt(cy)};
      drawLine(*dc, clip, ipe.x, ipe.y, c.x, c.y, pp.on, &m);
      drawLine(*dc, clip, c.x, c.y, ips.x, ips.y, pp.on, &m);
    } else if (kind == ArcKind::Chord) {
      drawLine(*dc, clip, ipe.x, ipe.y, ips.x, ips.y, pp.on, &m);
    }
  }
  (void)nofill;
  if (brush) {
    // The interior comes from the path polygon under even-odd rules and fills only the cells the
    // outline left empty.
    std::vector<Ring> rings{Ring{path.data(), int(path.size())}};
    std::vector<std::pair<double, int>> xs;
    std::vector<std::pair<int, int>> spans;
    for (int y = box.top; y < box.bottom; ++y) {
      spans.clear();
      scanPolygon(rings, y, false, xs, spans);
      for (auto& sp : spans) {
        int a = std::max<int>(sp.first, box.left), c = std::min<int>(sp.second, box.right);
        for (int x = a; x < c; ++x) {
          uint8_t& v = *m.at(x, y);
          if (!v) v = 3;
        }
      }
    }
  }
  // With a null pen, `pp` stays default and the mask holds only brush cells.
  flushMask(*dc, m, pp, brush);
  return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcCommon(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcCommon(hdc, ArcKind::ArcTo, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcCommon(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcCommon(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* dc = getDc(hdc);
  if (!dc) return CLR_INVALID;
  if (dc->rec) dc->rec->onSetPixel(x, y, color);
  // Returns the colour's low 24 bits; without a surface, that is all it does after recording.
  if (!dc->target) return color & 0x00FFFFFF;
  POINT p = toDevice(*dc, x, y);
  RECT c = clipRect(*dc);
  // A point outside the clip changes nothing and returns CLR_INVALID.
  if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  dc->target->at(p.x, p.y) = toPixel(color);
  return color & 0x00FFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = getDc(hdc);
  if (!dc || !dc->target) return CLR_INVALID;
  POINT p = toDevice(*dc, x, y);
  RECT c = clipRect(*dc);
  if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return CLR_INVALID;
  // Returns CLR_INVALID for a missing DC, no surface, or a point outside the clip.
  return toColorRef(dc->target->at(p.x, p.y));
}

static void fillBox(Dc& dc, RECT bx, const BrushPainter& bp) {
  // Clipped first; an empty result leaves every loop at zero rows.
  RECT c = intersectRect(bx, clipRect(dc));
  for (int y = c.top; y < c.bottom; ++y) bp.span(*dc.target, y, c.left, c.right);
}

int FillRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  Dc* dc = getDc(hdc);
  if (!dc || !r) return 0;
  GdiObject* o = getObj(hbr);
  if (!o || o->type != OBJ_BRUSH) return 0;
  if (dc->rec) dc->rec->onFillRect(*r, describe(hbr, *o));
  if (!dc->target) return 1;
  BrushPainter bp;
  // Here -1 is passed where the shape calls pass the DC's `rop2`.
  makeBrushPainter(*dc, o, -1, bp);
  if (!bp.null) fillBox(*dc, deviceBox(*dc, r->left, r->top, r->right, r->bottom), bp);
  return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  Dc* dc = getDc(hdc);
  if (!dc || !r) return 0;
  GdiObject* o = getObj(hbr);
  if (!o || o->type != OBJ_BRUSH) return 0;
  if (dc->rec) dc->rec->onFrameRect(*r, describe(hbr, *o));
  if (!dc->target) return 1;
  BrushPainter bp;
  makeBrushPainter(*dc, o, -1, bp);
  if (bp.null) return 1;
  RECT b = deviceBox(*dc, r->left, r->top, r->right, r->bottom);
  // An empty box draws nothing but still counts as success.
  if (b.right <= b.left || b.bottom <= b.top) return 1;
  // Top row, bottom row when the box is taller than one, and the side columns only between them
  // when it is taller than two. A 5×4 box gets its full first and last rows and columns 0 and 4 on
  // rows 1 and 2.
  fillBox(*dc, RECT{b.left, b.top, b.right, b.top + 1}, bp);
  if (b.bottom - 1 > b.top) fillBox(*dc, RECT{b.left, b.bottom - 1, b.right, b.bottom}, bp);
  if ((long long)b.bottom - b.top > 2) {
    fillBox(*dc, RECT{b.left, b.top + 1, b.left + 1, b.bottom - 1}, bp);
    if (b.right - 1 > b.left) fillBox(*dc, RECT{b.right - 1, b.top + 1, b.right, b.bottom - 1}, bp);
  }
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
  Dc* dc = getDc(hdc);
  if (!dc || !r) return FALSE;
  if (dc->rec) dc->rec->onInvertRect(*r);
  if (!dc->target) return TRUE;
  RECT c = intersectRect(deviceBox(*dc, r->left, r->top, r->right, r->bottom), clipRect(*dc));
  // With (d & a) ^ x, this paint inverts the low 24 bits of each pixel and clears the bits above
  // them.
  Paint p{0x00FFFFFF, 0x00FFFFFF};
  for (int y = c.top; y < c.bottom; ++y) paintSpan(*dc->target, y, c.left, c.right, p);
  return TRUE;
}

// ROP3 codes that do not use the source are ROP2 codes of the brush.
int rop3ToRop2(DWORD rop) {
  // The ROP3's function byte, one bit per combination of pattern, source and destination.
  unsigned b = (rop >> 16) & 0xFF;
  // Independent of S when bits for S=0 and S=1 agree.
  if (((b >> 2) & 0x33) != (b & 0x33)) return 0;
  // Bits 0, 1, 4 and 5 of the byte are packed into a four-bit index; adding 1 keeps 0 free to mean
  // "uses the source".
  unsigned t = (b & 1) | ((b >> 1) & 1) << 1 | ((b >> 4) & 1) << 2 | ((b >> 5) & 1) << 3;
  return int(t) + 1;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  // A code that depends on the source fails without recording anything.
  int r2 = rop3ToRop2(rop);
  if (!r2) return FALSE;
  if (dc->rec) dc->rec->onPatBlt(x, y, w, h, rop);
  if (!dc->target) return TRUE;
  BrushPainter bp;
  const GdiObject* brush = dc->st.brush.get();
  // When the byte's high and low halves match, the result does not depend on the pattern, so a
  // single paint is used in place of the brush.
  bool usesPattern = (((rop >> 16) & 0xF0) >> 4) != (((rop >> 16) & 0x0F));
  if (usesPattern) {
    makeBrushPainter(*dc, brush, r2, bp);
    if (bp.null) return TRUE;
  } else {
    bp.null = false;
    bp.tile.assign(1, makePaint(r2, 0));
  }
  // The far corner is summed in `long long` and clamped, so a large width or height cannot
  // overflow.
  fillBox(*dc, deviceBox(*dc, x, y, clampToInt((long long)x + w), clampToInt((long long)y + h)), bp);
  return TRUE;
}

// ---- Flood fill ----------------------------------------------------------------------------------

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
  Dc* dc = getDc(hdc);
  if (!dc || (type != FLOODFILLBORDER && type != FLOODFILLSURFACE)) return FALSE;
  if (dc->rec) dc->rec->onFloodFill(x, y, color, type);
  if (!dc->target) return TRUE;
  Surface& s = *dc->target;
  RECT c = clipRect(*dc);
  POINT p = toDevice(*dc, x, y);
  if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return FALSE;
  Pixel target = toPixel(color);
  bool surface = type == FLOODFILLSURFACE;
  // In surface mode, pixels of the given colour are filled. In border mode, every pixel that is
  // not the border colour is filled. Only the low 24 bits are compared.
  auto inside = [&](Pixel v) { return surface ? (v & 0x00FFFFFF) == target : (v & 0x00FFFFFF) != target; };
  // A start outside the clip, or on a pixel that does not qualify, returns FALSE and paints
  // nothing.
  if (!inside(s.at(p.x, p.y))) return FALSE;
  makeBrushPainter(*dc, dc->st.brush.get(), -1, t_brush);
  int w = c.right - c.left, h = c.bottom - c.top;
  // One flag per clip pixel, so each pixel joins at most one span, and the search cannot leave the
  // clip.
  std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
  struct Span {
    int y, x0, x1;
  };
  std::vector<Span> spans;
  std::vector<POINT> stack{p};
  // A scanline fill: each seed grows into the longest run of unseen qualifying pixels on its row.
  // The run is marked and recorded, and the rows above and below are searched for new seeds along
  // it.
  while (!stack.empty()) {
    POINT q = stack.back();
    stack.pop_back();
    uint8_t* srow = &seen[size_t(q.y - c.top) * size_t(w)];
    const Pixel* row = s.row(q.y);
    if (srow[q.x - c.left] || !inside(row[q.x])) continue;
    int x0 = q.x, x1 = q.x + 1;
    while (x0 > c.left && !srow[x0 - 1 - c.left] && inside(row[x0 - 1])) --x0;
    while (x1 < c.right && !srow[x1 - c.left] && inside(row[x1])) ++x1;
    for (int i = x0; i < x1; ++i) srow[i - c.left] = 1;
    spans.push_back({q.y, x0, x1});
    for (int ny : {q.y - 1, q.y + 1}) {
      if (ny < c.top || ny >= c.bottom) continue;
      const uint8_t* nseen = &seen[size_t(ny - c.top) * size_t(w)];
      const Pixel* nrow = s.row(ny);
      bool inRun = false;
      for (int i = x0; i < x1; ++i) {
        bool ok = !nseen[i - c.left] && inside(nrow[i]);
        // Each run of candidates in a neighbouring row gets one seed, at its left end; the pop
        // later widens it to the full run.
        if (ok && !inRun) stack.push_back(POINT{i, ny});
        inRun = ok;
      }
    }
  }
  // The spans are painted only after the search, so the brush cannot change the colours the search
  // tests.
  if (!t_brush.null)
    for (const Span& sp : spans) t_brush.span(s, sp.y, sp.x0, sp.x1);
  return TRUE;
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) {
  // `FloodFill` fills up to the given border colour.
  return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER);
}

}  // namespace w32
