// A line's ends in pixels as the redraw works them out, in a portable form
// (here) and, with SSE2, in a vector form of its own (line_pixels_sse2.h)
// that gives the same result; tests/kernel_display/line_pixels_test.cpp holds
// the pair to it. linePixels is the widest form the build can use.
#pragma once
#include <cstdint>

#include "kernel/data/instance.h"

namespace kd {

// Drawing units to pixels with a view's products worked out once, for loops
// over many entities (the same float results as pixelX and pixelY).
struct PixelMap {
  double scale, ox, oy, h;
  explicit PixelMap(const View& v)
      : scale(v.scale), ox(double(v.originX) * v.scale), oy(double(v.originY) * v.scale),
        h(v.height) {}
  float x(float x) const { return float(double(x) * scale - ox); }
  float y(float y) const { return float(h - (double(y) * scale - oy)); }
};

// A pixel coordinate truncated toward zero; far outside the surface it stays
// inside int with its direction kept (no number at all: the far negative end).
inline int pixelInt(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  return int(v);
}

// The ends of a line in pixels, and whether it is a dot: its ends, as float
// pixels, no more than 1.2 pixels apart (drawn as the one pixel of its start).
struct LinePixels {
  int32_t x1, y1, x2, y2;
  bool dot;
};

inline LinePixels linePixelsPortable(const LineRec& line, const PixelMap& m) {
  const float x1 = m.x(line.x1), y1 = m.y(line.y1);
  const float x2 = m.x(line.x2), y2 = m.y(line.y2);
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  return {pixelInt(x1), pixelInt(y1), pixelInt(x2), pixelInt(y2), dx * dx + dy * dy <= 1.44};
}

}  // namespace kd

#include "kernel/display/line_pixels_sse2.h"

namespace kd {
inline LinePixels linePixels(const LineRec& line, const PixelMap& m) {
#if defined(__SSE2__)
  return linePixelsSse2(line, m);
#else
  return linePixelsPortable(line, m);
#endif
}
}  // namespace kd
