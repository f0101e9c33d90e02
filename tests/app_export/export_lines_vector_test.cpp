// The metafile builder's line ends: the SSE2 form (metafile_builder_x86.h)
// gives the points the builder's one-by-one rounding gives, and leaves to it
// every line with an end it cannot round.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/core/metafile_builder_x86.h"

#if defined(OX_METAFILE_LINES_X86)

namespace {

// The builder's rounding where the value fits: half to even, as the default
// rounding mode does.
bool fits(double v) { return v > -2147483648.0 && v < 2147483647.0; }

TEST(MetafileLinesVector, EndsAsTheOneByOneRounding) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Halves (to even), values around the 32-bit limits after the division,
  // zeros of both signs, no number, infinities, the largest floats.
  const std::vector<float> values = {0.0f,  -0.0f, 0.5f,  1.5f,   2.5f,   -0.5f, -1.5f,  7.25f,
                                     -3.75f, 1e9f, 2.2e9f, -2.2e9f, 2147483520.0f, -2147483648.0f,
                                     nan,    inf,  -inf,   3.4e38f, -3.4e38f, 1e-40f};
  struct Frame {
    double minx, maxy, h;
  };
  const Frame frames[] = {{0, 0, 1}, {-10.5, 20.25, 0.5}, {1000, -1000, 0.01}, {0, 0, 1e-300},
                          {0, 0, -2}, {std::nan(""), 0, 1}, {0, 0, 3}};
  int vectorCount = 0, leftCount = 0;
  for (const Frame& fr : frames)
    for (size_t i = 0; i < values.size(); ++i)
      for (size_t j = 0; j < values.size(); j += 3) {
        const float xy[4] = {values[i], values[j], values[(i + 5) % values.size()],
                             values[(i + j) % values.size()]};
        uint8_t rec[16];
        std::memcpy(rec, xy, sizeof rec);
        const double v[4] = {(double(xy[0]) - fr.minx) / fr.h, (fr.maxy - double(xy[1])) / fr.h,
                             (double(xy[2]) - fr.minx) / fr.h, (fr.maxy - double(xy[3])) / fr.h};
        const bool allFit = fits(v[0]) && fits(v[1]) && fits(v[2]) && fits(v[3]);
        w32::POINT q[2] = {{-7, -7}, {-7, -7}};
        ASSERT_EQ(ox::mflines::endsSse2(rec, fr.minx, fr.maxy, fr.h, q), allFit)
            << xy[0] << " " << xy[1] << " " << xy[2] << " " << xy[3] << " h " << fr.h;
        if (!allFit) {
          ++leftCount;
          EXPECT_TRUE(q[0].x == -7 && q[0].y == -7 && q[1].x == -7 && q[1].y == -7);
          continue;
        }
        ++vectorCount;
        const int32_t want[4] = {int32_t(std::nearbyint(v[0])), int32_t(std::nearbyint(v[1])),
                                 int32_t(std::nearbyint(v[2])), int32_t(std::nearbyint(v[3]))};
        ASSERT_EQ(q[0].x, want[0]) << v[0];
        ASSERT_EQ(q[0].y, want[1]) << v[1];
        ASSERT_EQ(q[1].x, want[2]) << v[2];
        ASSERT_EQ(q[1].y, want[3]) << v[3];
      }
  EXPECT_GT(vectorCount, 100);
  EXPECT_GT(leftCount, 100);
}

}  // namespace

#endif
