// The area selection's search: the SSE2 form finds the same lines as the
// portable form (selection_vector.h), ends that are no number never inside.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "kernel/interaction/selection_vector.h"

#if defined(OX_SELECT_X86)

using namespace kd;

namespace {

TEST(SelectionVector, SearchesFindTheSameLines) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Ends on the box's edges, just off them, far off, no number, infinite.
  const float values[] = {0.0f, -0.0f, 10.0f, 10.000001f, 9.999999f, -10.0f, 5.0f, nan, inf, -inf, 3e38f};
  std::mt19937 rng(21);
  std::vector<LineRec> lines(301);  // odd: no step of the search comes out even
  for (LineRec& l : lines)
    l = {values[rng() % std::size(values)], values[rng() % std::size(values)],
         values[rng() % std::size(values)], values[rng() % std::size(values)],
         0, 0, uint8_t(rng() % 4), 0, uint8_t(rng()), 0};
  uint8_t visible[256] = {1, 1, 0, 1};
  // Boxes: ordinary, a point, one with no number, one turned inside out,
  // the whole plane.
  const float boxes[][4] = {{-10, -10, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5},
                            {nan, 0, 10, 10},   {10, 10, -10, -10}, {-inf, -inf, inf, inf}};
  for (const auto& box : boxes)
    for (int32_t n : {0, 1, 4, 7, 301}) {
      int found = 0;
      for (int32_t i = 0; i <= n; ++i) {
        const int32_t want = selectloop::nextInsidePortable(lines.data(), i, n, visible, box);
        ASSERT_EQ(selectloop::nextInsideSse2(lines.data(), i, n, visible, box), want)
            << box[0] << " " << box[2] << " n " << n << " from " << i;
        found += want < n;
      }
      if (n == 301 && box[0] == -inf) EXPECT_GT(found, 0);
    }
}

}  // namespace

#endif
