// The part of a segment inside an axis-aligned box, for the stroke paths that
// cut what cannot show before they make dashes and pieces (the raster's wide
// pens, the PDF/SVG page).
#pragma once
#include <algorithm>

namespace w32 {

// The parameters t0 <= t1 (0 at a, 1 at b) of the part of segment a-b inside
// the box l..r x t..b (Liang-Barsky); false when no part is.
inline bool ClipSegment(double ax, double ay, double bx, double by, double l, double t, double r,
                        double b, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  auto edge = [&](double p, double q) {  // keeps p * t <= q
    if (p == 0) return q >= 0;
    double s = q / p;
    if (p < 0) {
      if (s > t1) return false;
      t0 = std::max(t0, s);
    } else {
      if (s < t0) return false;
      t1 = std::min(t1, s);
    }
    return true;
  };
  return edge(-dx, ax - l) && edge(dx, r - ax) && edge(-dy, ay - t) && edge(dy, b - ay) && t0 <= t1;
}

}  // namespace w32
