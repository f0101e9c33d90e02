// Circles, arcs, ellipses and elliptical arcs as chains of short chords.
#include <algorithm>
#include <cmath>

#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"

namespace kd {
namespace {

constexpr double kDegToRad = M_PI / 180.0;

double reduce(double deg) {
  if (!std::isfinite(deg)) return 0.0;
  if (deg > 360.0) deg = 360.0 + std::fmod(deg - 360.0, 360.0);
  while (deg > 360.0) deg -= 360.0;
  return deg;
}

struct ArcGeometry {
  double cx, cy, r, ratio, cosT, sinT;
  void at(double deg, double& x, double& y) const {
    double a = reduce(deg) * kDegToRad;
    double u = r * std::cos(a), v = r * ratio * std::sin(a);
    x = cx + u * cosT - v * sinT;
    y = cy + u * sinT + v * cosT;
  }
};

ArcGeometry geometry(const CircleRec& c) {
  double t = reduce(c.tilt / 65536.0) * kDegToRad;
  return {c.cx, c.cy, c.r, c.flat * 0.0001, std::cos(t), std::sin(t)};
}

// Start and end angles in degrees, the end after the start.
void sweep(const CircleRec& c, double& s, double& e) {
  s = reduce(c.start / 65536.0);
  e = reduce(c.end / 65536.0);
  if (s >= e) e += 360.0;
}

inline int trunc(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return int(v);
}

}  // namespace

DrawWindow visibleWindow(const ClientRectF& client, const View& v) {
  if (v.scale == 0) return {-INFINITY, INFINITY, INFINITY, -INFINITY};
  return {client.left / v.scale + v.originX, client.right / v.scale + v.originX,
          (v.height - client.top) / v.scale + v.originY,
          (v.height - client.bottom) / v.scale + v.originY};
}

Box arcBox(const CircleRec& c, float scale) {
  double minX, maxX, minY, maxY;
  if (c.start == 0 && c.end == 0 && c.tilt == 0) {
    double ry = std::fabs(double(c.r) * c.flat * 0.0001);
    minX = c.cx - std::fabs(c.r), maxX = c.cx + std::fabs(c.r);
    minY = c.cy - ry, maxY = c.cy + ry;
  } else if (c.flat == 10000) {
    double s, e;
    sweep(c, s, e);
    double t = reduce(c.tilt / 65536.0);
    double a0 = s + t, a1 = e + t;  // counter-clockwise from a0 to a1
    double r = c.r;
    minX = maxX = c.cx + r * std::cos(a0 * kDegToRad);
    minY = maxY = c.cy + r * std::sin(a0 * kDegToRad);
    auto take = [&](double x, double y) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    take(c.cx + r * std::cos(a1 * kDegToRad), c.cy + r * std::sin(a1 * kDegToRad));
    if (a1 - a0 >= 360.0) {
      take(c.cx + r, c.cy), take(c.cx - r, c.cy), take(c.cx, c.cy + r), take(c.cx, c.cy - r);
    } else {
      // Axis directions 0, 90, 180, 270 (and their turns) passed by the sweep.
      for (int k = int(std::floor(a0 / 90.0)) + 1; k * 90.0 <= a1; ++k) {
        switch (((k % 4) + 4) % 4) {
          case 0: take(c.cx + r, c.cy); break;
          case 1: take(c.cx, c.cy + r); break;
          case 2: take(c.cx - r, c.cy); break;
          case 3: take(c.cx, c.cy - r); break;
        }
      }
    }
  } else {
    double s, e;
    sweep(c, s, e);
    ArcGeometry g = geometry(c);
    double px = std::fabs(double(scale) * c.r);
    // A radius of 0 (or no scale) has no sampling step: the box is the centre.
    if (!(px > 0)) return {c.cx, c.cy, c.cx, c.cy};
    double step = 720.0 / (px * 3.14);
    if (!(step > 0.01)) step = 0.01;  // bounded sampling for huge arcs
    double x, y;
    g.at(s, x, y);
    minX = maxX = x, minY = maxY = y;
    for (double a = s + step; a < e; a += step) {
      g.at(a, x, y);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    g.at(e, x, y);
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  return {float(minX), float(minY), float(maxX), float(maxY)};
}

bool arcInSight(const CircleRec& c, const ClientRectF& client, const View& v) {
  if (c.r == 0.0f) return false;
  DrawWindow w = visibleWindow(client, v);
  Box b = arcBox(c, v.scale);
  return !(b.maxX < w.left || b.minX > w.right || b.maxY < w.bottom || b.minY > w.top);
}

void drawArc(w32::HDC dc, const CircleRec& c, const ClientRectF& client, const View& v,
             const PenSet& pens, LineTypeState& lt, int slot) {
  if (!arcInSight(c, client, v)) return;
  w32::SelectObject(dc, pens.pens[slot]);
  double px = double(v.scale) * c.r;
  if (px < 1.0) {
    w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
    return;
  }
  double delta = 360.0 / (px * 2 * 3.14) * 3.0;
  // Chords of about 3 pixels, but at most 65536 to a turn: for radii beyond
  // some 30 000 pixels the chords grow longer, still within half a pixel of
  // the curve up to radii of 10^8 pixels.
  if (!(delta >= 360.0 / 65536)) delta = 360.0 / 65536;
  double s, e;
  sweep(c, s, e);
  int type = c.type;
  if (type > 31) type = 1;  // no pattern of their own: drawn solid
  loadPattern(lt, type);
  lt.step = 1;
  ArcGeometry g = geometry(c);
  auto toPixel = [&](double a, int& X, int& Y) {
    double x, y;
    g.at(a, x, y);
    X = trunc(x * v.scale - double(v.originX) * v.scale);
    Y = trunc(double(v.height) - (y * v.scale - double(v.originY) * v.scale));
  };
  // The chord ends: vertex 0 at s, vertex j at s + j * delta while that is
  // before e (j = 1 .. last), and vertex last + 1 at e. Chord j (from vertex
  // j - 1 to j) is drawn when the pattern has bit j; the chord to e always.
  double span = (e - s) / delta;
  long last = span >= 1 ? long(std::min(span, 1e7)) : 0;
  while (last > 0 && !(s + last * delta < e)) --last;
  while (s + (last + 1) * delta < e && last < 10000000) ++last;
  auto angle = [&](long j) { return j <= 0 ? s : j <= last ? s + j * delta : e; };

  // Only chords that can reach the visible part of the window are walked:
  // a run of chords is skipped whole when the box of its end points, grown
  // by how far the curve between them can stray from them, lies outside the
  // window (with a margin of a few pixels). So a huge arc costs its visible
  // chords, not its whole turn.
  const DrawWindow w = visibleWindow(client, v);
  const double margin = 4.0 / double(v.scale);
  const double reach = std::fabs(double(c.r)) * std::max(1.0, std::fabs(g.ratio));
  auto mayShow = [&](double a0, double a1) {
    double x0, y0, x1, y1;
    g.at(a0, x0, y0);
    g.at(a1, x1, y1);
    double half = (a1 - a0) * kDegToRad / 2;
    double grow = half >= M_PI / 2 ? 2 * reach : reach * (1 - std::cos(half));
    grow += margin;
    return !(std::max(x0, x1) + grow < w.left || std::min(x0, x1) - grow > w.right ||
             std::max(y0, y1) + grow < w.bottom || std::min(y0, y1) - grow > w.top);
  };
  bool penAtVertex = false;  // the pen stands at the vertex before the next chord
  int X, Y;
  auto chord = [&](long j) {
    if (!penAtVertex) {
      toPixel(angle(j - 1), X, Y);
      w32::MoveToEx(dc, X, Y, nullptr);
    }
    toPixel(angle(j), X, Y);
    if (j > last || lt.bits[j & 31]) w32::LineTo(dc, X, Y);
    else w32::MoveToEx(dc, X, Y, nullptr);
    penAtVertex = true;
  };
  // Chords j0 .. j1, halved until a run is small or out of sight.
  auto walk = [&](auto& self, long j0, long j1) -> void {
    if (!mayShow(angle(j0 - 1), angle(j1))) {
      penAtVertex = false;
      return;
    }
    if (j1 - j0 < 64) {
      for (long j = j0; j <= j1; ++j) chord(j);
      return;
    }
    long mid = j0 + (j1 - j0) / 2;
    self(self, j0, mid);
    self(self, mid + 1, j1);
  };
  walk(walk, 1, last + 1);
  // The pen ends at e, as after a whole walk.
  toPixel(e, X, Y);
  w32::MoveToEx(dc, X, Y, nullptr);
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
}

}  // namespace kd

using namespace kd;

extern "C" {

#define KD_ARC_ENTRY(name, slotExpr)                                                          \
  KDAPI int32_t name(KDHDC dc, void* circle, void* client, void* view, void* pens, void* lt) { \
    if (!circle || !client || !view || !pens || !lt) return 0;                               \
    CircleRec c;                                                                             \
    std::memcpy(&c, circle, sizeof c);                                                       \
    drawArc(dc, c, *static_cast<ClientRectF*>(client), *static_cast<View*>(view),            \
            *static_cast<PenSet*>(pens), *static_cast<LineTypeState*>(lt), slotExpr);        \
    return 0;                                                                                \
  }
KD_ARC_ENTRY(kd_enko2, penSlot(c.color))
KD_ARC_ENTRY(kd_enko2A, kHighlightSlot)
KD_ARC_ENTRY(kd_enko2B, kBackgroundSlot)
#undef KD_ARC_ENTRY

}  // extern "C"
