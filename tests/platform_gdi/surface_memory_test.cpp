// Pixel buffers: large ones are mapped on their own and the last one freed
// is used again; whatever memory a surface gets, it starts as asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/surface_vector.h"

using namespace w32;

namespace {

bool all(const Surface& s, Pixel p) {
  return std::all_of(s.pixels.begin(), s.pixels.end(), [p](Pixel q) { return q == p; });
}

TEST(SurfaceMemory, LargeBuffersAreReusedAndStartAsAsked) {
  const Pixel* first = nullptr;
  {
    Surface a(2000, 1500, 0x00FFFFFF);  // 12 MB
    ASSERT_TRUE(all(a, 0x00FFFFFF));
#if defined(__linux__)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.pixels.data()) % (2u << 20), 0u) << "on a huge page boundary";
#endif
    std::fill(a.pixels.begin(), a.pixels.end(), 0x00123456);
    first = a.pixels.data();
  }
  {
    // The next picture of about that size gets the same memory, cleared.
    Surface b(1900, 1500, 0x00FFFFFF);
#if defined(__linux__)
    EXPECT_EQ(b.pixels.data(), first);
#endif
    EXPECT_TRUE(all(b, 0x00FFFFFF));
    // Growing and shrinking in place and across the heap's sizes.
    for (auto [w, h] : {std::pair{3000, 2000}, {10, 10}, {1519, 1054}, {0, 0}, {4000, 3000}}) {
      b.resize(w, h, 0x00000000);
      ASSERT_EQ(b.pixels.size(), size_t(w) * size_t(h));
      ASSERT_TRUE(all(b, 0)) << w << "x" << h;
      if (!b.pixels.empty()) b.pixels.back() = 7;
    }
  }
  {
    // Copies and moves of large surfaces keep their pixels.
    Surface c(1600, 1600, 0x000000FF);
    c.at(1599, 1599) = 1;
    Surface d = c;
    EXPECT_EQ(d.pixels, c.pixels);
    Surface e = std::move(c);
    EXPECT_EQ(e.at(1599, 1599), 1u);
    EXPECT_EQ(e.at(0, 0), 0x000000FFu);
  }
  // One larger than what is kept: freed at once, and nothing breaks.
  Surface big(5000, 2000, 0x00ABCDEF);
  EXPECT_TRUE(all(big, 0x00ABCDEF));
}

TEST(SurfaceMemory, FillsExactlyTheGivenPixels) {
  // Lengths around the short loop and the vector steps, from unaligned
  // starts, by the fill the processor gets and by each form of its own; the
  // pixels either side keep their value.
  std::vector<std::pair<const char*, void (*)(Pixel*, size_t, Pixel)>> fills = {
      {"FillPixels", FillPixels}, {"portable", fill::pixelsPortable}};
#if defined(OX_FILL_X86)
  if (fill::hasAvx2()) fills.push_back({"AVX2", fill::pixelsAvx2});
#endif
  for (const auto& [name, f] : fills)
    for (size_t n : {0, 1, 7, 8, 9, 63, 64, 65, 1000, 1003, 70001})
      for (size_t at : {0, 1, 3}) {
        std::vector<Pixel> buf(n + at + 2, 0x00ABCDEF);
        f(buf.data() + at, n, 0x00FFFFFF);
        for (size_t i = 0; i < buf.size(); ++i)
          ASSERT_EQ(buf[i], i >= at && i < at + n ? 0x00FFFFFFu : 0x00ABCDEFu)
              << name << " " << n << " at " << at << ": " << i;
      }
}

}  // namespace
