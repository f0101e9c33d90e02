// MMConverter's SSE2 form (units_x86.h) gives every value bit for bit as the
// portable operator() does, sign of zero included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/data/units.h"
#include "kernel/data/units_x86.h"
#include "kernel_test_util.h"

#if defined(OX_UNITS_X86)

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(UnitsVector, FourAtOnceAsOneByOne) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float big = std::numeric_limits<float>::max();
  constexpr float tiny = std::numeric_limits<float>::denorm_min();
  // Values that overflow float only after the scale, no numbers, zeros of
  // both signs and the smallest values; a count that is not a multiple of 4.
  const std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -123.456f, 1e20f, -1e20f,
                                     3e38f, big, -big, inf, -inf, nan, -nan, tiny, -tiny,
                                     1e-30f, 65535.5f, -7.0f, 2.5e-20f};
  // Paper widths and group scales: ordinary ones, a paper without width, a
  // width that is no number, a tiny one (a huge factor), a negative one, and
  // scales out of range (read as 0) or negative.
  struct Case {
    float paperWidth, scale;
  };
  const Case cases[] = {{297, 1},      {297, 100},   {420, -2.5f}, {0, 50},    {-0.0f, 1},
                        {nan, 1},      {1e-30f, 1},  {-297, 3},    {297, 1e10f}, {297, nan},
                        {1e30f, 1e9f}, {297, -1e9f}, {tiny, 1e9f}};
  kdtest::Kernel k;
  for (const Case& c : cases) {
    k.with([&](kd::Instance& in) {
      in.hdr.paperSize = 4;  // A4, 297 mm
      in.hdr.paperWidth = c.paperWidth;
      in.hdr.writeLayer = 0;
      in.hdr.floatScales = 1;
      in.floatScales[0] = c.scale;
      const kd::MMConverter mm(in);
      const kd::MMConverterSse2 convert(mm);
      for (size_t at = 0; at < values.size(); ++at) {
        float in4[4], out[4], four[4];
        for (int j = 0; j < 4; ++j) in4[j] = values[(at + j) % values.size()];
        _mm_storeu_ps(out, convert(_mm_loadu_ps(in4)));
        mm.four(in4, four);
        for (int j = 0; j < 4; ++j) {
          ASSERT_EQ(bitsOf(out[j]), bitsOf(mm(in4[j])))
              << "width " << c.paperWidth << " scale " << c.scale << " value " << in4[j];
          ASSERT_EQ(bitsOf(four[j]), bitsOf(mm(in4[j])));
        }
      }
    });
  }
}

}  // namespace

#endif
