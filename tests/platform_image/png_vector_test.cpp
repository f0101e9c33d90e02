// The PNG writer's inner loops: each vector form gives what the portable form
// gives, on the same inputs (png_vector.h).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/image/png_vector.h"

using namespace w32;
using namespace w32::pngloop;

#if defined(OX_PNG_X86)

TEST(PngLoops, RowPackersAgree) {
  // Rows of two colours (upper bytes set here and there) and rows with a third
  // one anywhere, at widths around the steps of 16 and 32.
  std::vector<std::pair<const char*, bool (*)(const Pixel*, size_t, Pixel, Pixel, uint8_t*)>> forms = {
      {"SSE2", packRowSse2}};
  if (hasAvx2()) forms.push_back({"AVX2", packRowAvx2});
  std::mt19937 rng(3);
  const Pixel first = 0x00FFFFFF, second = 0x00102030;
  for (int i = 0; i < 3000; ++i) {
    const size_t w = 1 + rng() % 200;
    std::vector<Pixel> row(w, first | (rng() % 2 ? 0xFF000000u : 0u));
    for (size_t x = 0; x < w; ++x)
      if (rng() % (i % 3 == 0 ? 2 : 40) == 0) row[x] = second | (rng() % 4 == 0 ? 0x7F000000u : 0u);
    if (i % 5 == 0) row[rng() % w] = 0x00FF0000;
    std::vector<uint8_t> want((w + 7) / 8, 0xAA);
    const bool ok = packRowPortable(row.data(), 0, w, first, second, want.data());
    ASSERT_EQ(ok, i % 5 != 0);
    for (const auto& [name, pack] : forms) {
      std::vector<uint8_t> got((w + 7) / 8, 0x55);
      ASSERT_EQ(pack(row.data(), w, first, second, got.data()), ok) << name << " " << w;
      if (ok) ASSERT_EQ(got, want) << name << " " << w;
    }
  }
}

TEST(PngLoops, ChecksumsAgree) {
  // All 0xFF is the largest sum a lane takes; lengths around the steps of 16
  // and the 5 536 bytes between reductions; starts other than 1.
  std::mt19937 rng(5);
  std::vector<uint8_t> random(20000), ones(20000, 0xFF);
  for (uint8_t& b : random) b = uint8_t(rng());
  for (const std::vector<uint8_t>* data : {&random, &ones})
    for (size_t n : {0, 1, 15, 16, 17, 5535, 5536, 5537, 11073, 20000})
      for (uint32_t start : {1u, 0xFFF0FFF0u % 65521u, 0x12345678u % 65521u})
        ASSERT_EQ(adler32Sse2(data->data(), n, start), adler32Portable(data->data(), n, start)) << n;
}

TEST(PngLoops, MatchFindersAgree) {
  // Two buffers that differ at one place, or not at all, for every length.
  std::vector<uint8_t> a(300, 7), b(300, 7);
  for (size_t most = 0; most <= 258; most += (most < 40 ? 1 : 13))
    for (size_t at : {size_t(0), size_t(5), size_t(15), size_t(16), size_t(31), size_t(200), size_t(299)}) {
      b = a;
      b[at] = 8;
      ASSERT_EQ(sameBytesSse2(a.data(), b.data(), most), sameBytesPortable(a.data(), b.data(), most))
          << most << " " << at;
      ASSERT_EQ(byteRunSse2(b.data(), 7, most), byteRunPortable(b.data(), 7, most)) << most << " " << at;
      ASSERT_EQ(byteRunSse2(b.data(), 8, most), byteRunPortable(b.data(), 8, most)) << most << " " << at;
    }
}

#endif
