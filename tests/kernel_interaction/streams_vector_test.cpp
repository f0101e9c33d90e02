// The exchange copies' line loops: the SSE2 forms write the same bytes and
// find the same box as the portable forms (streams_vector.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "kernel/interaction/streams_vector.h"
#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_records.h"

#if defined(OX_STREAMS_X86)

using namespace kd;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Coordinates with the values that matter to a conversion or a box: no
// numbers, infinities, the largest floats, zeros of both signs.
float someValue(std::mt19937& rng) {
  static const float special[] = {0.0f, -0.0f, kNan, kInf, -kInf, 3.4e38f, -3.4e38f, 1e-40f};
  if (rng() % 4 == 0) return special[rng() % std::size(special)];
  return float(int(rng() % 20001) - 10000) / 8.0f;
}

std::vector<LineRec> someLines(std::mt19937& rng, size_t n) {
  std::vector<LineRec> lines(n);
  for (LineRec& l : lines) {
    l = {someValue(rng), someValue(rng), someValue(rng), someValue(rng), uint8_t(rng()),
         uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  }
  return lines;
}

// A converter for the paper width and scale: made on a kernel instance.
MMConverter converter(float paperWidth, float scale) {
  KDHANDLE h = kdvcl_Create(0, 10, 10, 10, 10);
  std::optional<MMConverter> mm;
  {
    Locked in(h);
    in->hdr.paperSize = 4;
    in->hdr.paperWidth = paperWidth;
    in->hdr.writeLayer = 0;
    in->hdr.floatScales = 1;
    in->floatScales[0] = scale;
    mm.emplace(*in.get());
  }
  kdvcl_free(h, 0);
  return *mm;
}

struct Scale {
  float paperWidth, scale;
};
// Ordinary, negative, a paper without width and a factor that overflows floats.
const Scale kScales[] = {{297, 1}, {420, -50}, {0, 1}, {1e-30f, 1e9f}};

TEST(StreamsVector, LineCopiesWriteTheSameRecords) {
  std::mt19937 rng(11);
  uint8_t layers[256];
  for (uint8_t& b : layers) b = rng() % 3 != 0;
  for (const Scale& s : kScales) {
    const MMConverter mm = converter(s.paperWidth, s.scale);
    for (size_t n : {0, 1, 3, 4, 5, 17, 200}) {
      const std::vector<LineRec> lines = someLines(rng, n);
      // From the start or past it, with room for all, a few or none; every
      // line, or the selected ones on visible layers.
      for (int32_t from : {0, 1, 2})
        for (int32_t max : {INT32_MAX, 3, 0})
          for (const uint8_t* selectedOn : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(layers)}) {
            std::vector<uint8_t> want(n * sizeof(LineX) + 8, 0xAA), got(want.size(), 0xAA);
            int32_t iWant = from, iGot = from;
            const int32_t cWant = streamloop::copyLinesPortable(lines.data(), &iWant, int32_t(n), max,
                                                                selectedOn, mm, want.data());
            const int32_t cGot = streamloop::copyLinesSse2(lines.data(), &iGot, int32_t(n), max,
                                                           selectedOn, mm, got.data());
            ASSERT_EQ(cGot, cWant) << n << " " << from << " " << max;
            ASSERT_EQ(iGot, iWant) << n << " " << from << " " << max;
            ASSERT_EQ(got, want) << n << " " << from << " " << max;
          }
    }
  }
}

TEST(StreamsVector, LineBoxesAgree) {
  std::mt19937 rng(12);
  uint8_t visible[256];
  for (uint8_t& b : visible) b = rng() % 4 != 0;
  auto same = [](const float* a, const float* b) { return std::memcmp(a, b, 4 * sizeof(float)) == 0; };
  for (const Scale& s : kScales) {
    const MMConverter mm = converter(s.paperWidth, s.scale);
    for (size_t n : {0, 1, 2, 3, 7, 64, 301}) {
      const std::vector<LineRec> lines = someLines(rng, n);
      for (int32_t from : {0, 1, 5}) {
        float want[4] = {7, 7, 7, 7}, got[4] = {7, 7, 7, 7};
        const int32_t cWant = streamloop::lineBoxPortable(lines.data(), from, int32_t(n), visible, mm, want);
        const int32_t cGot = streamloop::lineBoxSse2(lines.data(), from, int32_t(n), visible, mm, got);
        ASSERT_EQ(cGot, cWant) << n << " " << from;
        ASSERT_TRUE(same(got, want)) << n << " " << from << ": " << got[0] << " " << want[0];
      }
    }
  }
  // Ends at 0 and -0 in both orders: the box keeps the same zero in both forms.
  const MMConverter mm = converter(297, 1);
  uint8_t all[256];
  std::memset(all, 1, sizeof all);
  for (float a : {0.0f, -0.0f})
    for (float b : {0.0f, -0.0f}) {
      const LineRec l[2] = {{a, b, b, a, 0, 0, 0, 0, 0x02, 0}, {b, a, a, b, 0, 0, 0, 0, 0x02, 0}};
      for (int32_t n : {1, 2}) {
        float want[4], got[4];
        ASSERT_EQ(streamloop::lineBoxPortable(l, 0, n, all, mm, want), n);
        ASSERT_EQ(streamloop::lineBoxSse2(l, 0, n, all, mm, got), n);
        ASSERT_TRUE(same(got, want)) << a << " " << b << " " << n;
      }
    }
}

}  // namespace

#endif
