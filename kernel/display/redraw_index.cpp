#include "kernel/display/redraw_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/display/draw_common.h"

namespace kd {
namespace {

constexpr double kNaN = NAN;
constexpr IndexBox kAnywhere{kNaN, kNaN, kNaN, kNaN};

bool finite(float a) { return std::isfinite(a); }

// A coordinate that is no number makes a box of no numbers, which the index
// takes for "anywhere" (min and max alone could drop it).
[[gnu::always_inline]] inline IndexBox boxOf(const LineRec& l) {
  const double x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
  const double bad = (x1 - x1) + (y1 - y1) + (x2 - x2) + (y2 - y2);  // 0, or no number
  return {std::min(x1, x2) + bad, std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The whole ellipse, whatever the arc: a turned ellipse stays within its
// larger half axis of the centre on both axes. Grown a little for the float
// rounding of the points the redraw samples on it.
IndexBox boxOf(const CircleRec& c) {
  if (!(finite(c.cx) && finite(c.cy) && finite(c.r))) return kAnywhere;
  const double r = std::fabs(double(c.r)) * std::max(1.0, std::fabs(c.flat * 0.0001));
  const double grow = (std::fabs(double(c.cx)) + std::fabs(double(c.cy)) + r) * 1e-6;
  return {c.cx - r - grow, c.cy - r - grow, c.cx + r + grow, c.cy + r + grow};
}

IndexBox boxOf(const PointRec& p) {
  if (!(finite(p.x) && finite(p.y))) return kAnywhere;
  return {p.x, p.y, p.x, p.y};
}

IndexBox boxOf(const SolidRec& s) {
  IndexBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int k = 0; k < 4; ++k) {
    if (!(finite(s.x[k]) && finite(s.y[k]))) return kAnywhere;
    b.minX = std::min(b.minX, double(s.x[k])), b.maxX = std::max(b.maxX, double(s.x[k]));
    b.minY = std::min(b.minY, double(s.y[k])), b.maxY = std::max(b.maxY, double(s.y[k]));
  }
  return b;
}

template <typename Rec>
void buildOne(HGLOBAL pool, int32_t count, int32_t cap, GridIndex& g) {
  g.clear();
  PoolLock<const Rec> p(pool);
  if (!p) return;
  g.build(uint32_t(counted(count, cap)), [&](uint32_t i) { return boxOf(p[i]); });
}

IndexMode mode = IndexMode::Lazy;

// One drawing's index and what it was built from.
struct Entry {
  HGLOBAL pools[4] = {};
  int32_t counts[8] = {};
  uint64_t edits = 0;
  bool viewed = false, built = false;
  bool wanted = false;  // a walk of every line found most of them out of sight
  View lastView{};
  RedrawIndex index;
};

void keyOf(const DrawingHeader& h, HGLOBAL pools[4], int32_t counts[8]) {
  pools[0] = h.linePool, pools[1] = h.circlePool, pools[2] = h.pointPool, pools[3] = h.solidPool;
  const int32_t c[8] = {h.lineCount,  h.lineCap,  h.circleCount, h.circleCap,
                        h.pointCount, h.pointCap, h.solidCount,  h.solidCap};
  std::memcpy(counts, c, sizeof c);
}

// The drawings redrawn last, the latest first.
std::vector<std::unique_ptr<Entry>>& cache() {
  static auto* entries = new std::vector<std::unique_ptr<Entry>>;
  return *entries;
}
constexpr size_t kCacheSize = 4;

void grow(double w[4]) {
  const double m = std::max({std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2]), std::fabs(w[3])});
  const double e = m * 1e-6 + 1e-30;
  w[0] -= e, w[1] -= e, w[2] += e, w[3] += e;
}

}  // namespace

void setRedrawIndexMode(IndexMode m) {
  mode = m;
  cache().clear();
}

void buildRedrawIndex(const DrawingHeader& h, RedrawIndex& index) {
  buildOne<LineRec>(h.linePool, h.lineCount, h.lineCap, index.lines);
  buildOne<CircleRec>(h.circlePool, h.circleCount, h.circleCap, index.circles);
  buildOne<PointRec>(h.pointPool, h.pointCount, h.pointCap, index.points);
  buildOne<SolidRec>(h.solidPool, h.solidCount, h.solidCap, index.solids);
}

const RedrawIndex* redrawIndexFor(const DrawingHeader& h, const View& v) {
  if (mode == IndexMode::Never) return nullptr;
  HGLOBAL pools[4];
  int32_t counts[8];
  keyOf(h, pools, counts);
  auto& entries = cache();
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
    return std::memcmp(e->pools, pools, sizeof pools) == 0;
  });
  if (it == entries.end()) {
    if (entries.size() >= kCacheSize) entries.pop_back();
    auto e = std::make_unique<Entry>();
    std::memcpy(e->pools, pools, sizeof pools);
    e->edits = entityEdits() - 1;  // differs: set below
    entries.insert(entries.begin(), std::move(e));
  } else {
    std::rotate(entries.begin(), it, it + 1);
  }
  Entry& e = *entries.front();
  if (e.edits != entityEdits() || std::memcmp(e.counts, counts, sizeof counts) != 0) {
    e.edits = entityEdits();
    std::memcpy(e.counts, counts, sizeof counts);
    e.index = RedrawIndex{};
    e.built = e.viewed = e.wanted = false;
  }
  if (!e.built) {
    const bool moved = e.viewed && std::memcmp(&e.lastView, &v, sizeof v) != 0;
    if (mode == IndexMode::Lazy && !moved && !e.wanted) {
      e.viewed = true;
      e.lastView = v;
      return nullptr;
    }
    buildRedrawIndex(h, e.index);
    e.built = true;
  }
  return &e.index;
}

void noteLineWalk(const DrawingHeader& h, int32_t lines, int32_t outside) {
  if (mode != IndexMode::Lazy || int64_t(outside) * 2 < int64_t(lines)) return;
  HGLOBAL pools[4];
  int32_t counts[8];
  keyOf(h, pools, counts);
  for (auto& e : cache())
    if (std::memcmp(e->pools, pools, sizeof pools) == 0 && e->edits == entityEdits() &&
        std::memcmp(e->counts, counts, sizeof counts) == 0)
      e->wanted = true;
}

bool indexWindows(const ClientRectF& client, const View& v, IndexWindows& w) {
  if (!(v.scale > 0) || !std::isfinite(v.scale)) return false;
  const DrawWindow d = visibleWindow(client, v);
  // The redraw's own tests for lines and arcs use this window as it is.
  const double lines[4] = {d.left, d.bottom, d.right, d.top};
  // Points show from 3 pixels outside the client area, solids from 1: a
  // pixel more for rounding.
  const double s = v.scale, ox = v.originX, oy = v.originY, h = v.height;
  auto pixels = [&](double out[4], double margin) {
    out[0] = -margin / s + ox;
    out[2] = (double(client.right) + margin) / s + ox;
    out[1] = (h - double(client.bottom) - margin) / s + oy;
    out[3] = (h + margin) / s + oy;
  };
  std::memcpy(w.lines, lines, sizeof lines);
  std::memcpy(w.arcs, lines, sizeof lines);
  pixels(w.points, 4);
  pixels(w.solids, 2);
  for (double* b : {w.lines, w.arcs, w.points, w.solids}) {
    for (int k = 0; k < 4; ++k)
      if (!std::isfinite(b[k])) return false;
    if (!(b[0] <= b[2] && b[1] <= b[3])) return false;
    grow(b);
  }
  return true;
}

}  // namespace kd
