// The vector form of a line's pixel ends against the portable one, on ends
// and views chosen to reach every branch: dots at the 1.2-pixel edge, ends
// far outside the surface, no numbers, infinities.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/display/line_pixels.h"
#include "tests/oracle.h"

namespace {

TEST(LinePixels, VectorFormGivesThePortableResult) {
#if !defined(__SSE2__)
  OX_ORACLE_MISSING("no vector form in this build");
#else
  const std::vector<kd::View> views = {{0, 0, 2.085f, 1080},
                                       {120.5f, -40.25f, 37.3f, 500},
                                       {-1e6f, 3e5f, 1e-3f, 768},
                                       {0, 0, 1e7f, 1080}};
  std::vector<kd::LineRec> lines;
  auto add = [&](float x1, float y1, float x2, float y2) {
    lines.push_back({x1, y1, x2, y2, 1, 2, 0, 0, 0, 0});
  };
  add(10, 10, 10, 10);
  add(10, 10, 10.5f, 10.2f);
  add(0, 0, 1e30f, -1e30f);
  add(NAN, 5, 6, 7);
  add(1, INFINITY, -INFINITY, 2);
  add(-3e38f, 3e38f, 0, 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(-200, 800), near(-1.5f, 1.5f);
  for (int i = 0; i < 20000; ++i) {
    const float x = at(rng), y = at(rng);
    // Every fourth close to the dot edge at the first view's scale.
    const float k = i % 4 == 0 ? 1 / 2.085f : 40;
    add(x, y, x + near(rng) * k, y + near(rng) * k);
  }
  for (const kd::View& v : views) {
    const kd::PixelMap m(v);
    for (const kd::LineRec& l : lines) {
      const kd::LinePixels a = kd::linePixelsPortable(l, m), b = kd::linePixelsSse2(l, m);
      ASSERT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.dot == b.dot)
          << "line " << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2 << " at scale " << v.scale
          << ": portable " << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2 << " " << a.dot
          << ", vector " << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2 << " " << b.dot;
    }
  }
#endif
}

}  // namespace
