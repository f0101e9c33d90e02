// The PNG writer's inner loops: each in its portable form (png.cpp) and, on
// x86-64, in vector forms of its own (png_x86.cpp) that give the same result;
// tests/platform_image/png_vector_test.cpp holds each pair to it. The writer
// calls the widest form the processor runs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gdi/surface.h"

namespace w32::pngloop {

// A byte with its bits in the opposite order.
inline constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
    t[i] = uint8_t(r);
  }
  return t;
}();

// --- portable forms -----------------------------------------------------------

// The pixels from x on (x a multiple of 8) at one bit a pixel, eight to a
// byte from the high bit down, 1 for `second` (the upper byte of a pixel is
// not colour); false when a pixel is neither `first` nor `second`.
bool packRowPortable(const Pixel* src, size_t x, size_t w, Pixel first, Pixel second, uint8_t* d);
// The Adler-32 checksum of n bytes, going on from `adler`.
uint32_t adler32Portable(const uint8_t* p, size_t n, uint32_t adler);
// How many of the first `most` bytes of a and b agree.
size_t sameBytesPortable(const uint8_t* a, const uint8_t* b, size_t most);
// How many of the first `most` bytes of a are c.
size_t byteRunPortable(const uint8_t* a, uint8_t c, size_t most);

// --- vector forms, x86-64 -------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__)
#define OX_PNG_X86 1
bool packRowSse2(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* d);
bool packRowAvx2(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* d);  // only where the processor has AVX2
uint32_t adler32Sse2(const uint8_t* p, size_t n, uint32_t adler);
size_t sameBytesSse2(const uint8_t* a, const uint8_t* b, size_t most);
size_t byteRunSse2(const uint8_t* a, uint8_t c, size_t most);
bool hasAvx2();
#endif

}  // namespace w32::pngloop
