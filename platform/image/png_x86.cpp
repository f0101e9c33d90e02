// The vector forms of the PNG writer's inner loops (png_vector.h), SSE2 as
// every x86-64 has it and AVX2 where the processor has it. Each does its wide
// steps and leaves the rest to the portable form.
#include "platform/image/png_vector.h"

#if defined(OX_PNG_X86)
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace w32::pngloop {

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// Thirty-two pixels a step. Most steps of line art are background only (the
// first colour): those are told by one comparison and give zero bytes; the
// others compare with both colours, and the second's comparisons, packed to
// a byte a pixel, are read out as 32 bits, bit i for pixel i.
__attribute__((target("avx2"))) bool packRowAvx2(const Pixel* src, size_t w, Pixel first, Pixel second,
                                                 uint8_t* d) {
  const __m256i mask = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i v0 = _mm256_set1_epi32(int(first)), v1 = _mm256_set1_epi32(int(second));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i known = _mm256_set1_epi32(-1);
  size_t x = 0;
  for (; x + 32 <= w; x += 32) {
    const __m256i* p = reinterpret_cast<const __m256i*>(src + x);
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256(p), mask);
    const __m256i b = _mm256_and_si256(_mm256_loadu_si256(p + 1), mask);
    const __m256i c = _mm256_and_si256(_mm256_loadu_si256(p + 2), mask);
    const __m256i e = _mm256_and_si256(_mm256_loadu_si256(p + 3), mask);
    const __m256i a0 = _mm256_cmpeq_epi32(a, v0), b0 = _mm256_cmpeq_epi32(b, v0);
    const __m256i c0 = _mm256_cmpeq_epi32(c, v0), e0 = _mm256_cmpeq_epi32(e, v0);
    const __m256i all0 = _mm256_and_si256(_mm256_and_si256(a0, b0), _mm256_and_si256(c0, e0));
    if (_mm256_movemask_epi8(all0) == -1) {
      std::memset(d + x / 8, 0, 4);
      continue;
    }
    const __m256i a1 = _mm256_cmpeq_epi32(a, v1), b1 = _mm256_cmpeq_epi32(b, v1);
    const __m256i c1 = _mm256_cmpeq_epi32(c, v1), e1 = _mm256_cmpeq_epi32(e, v1);
    known = _mm256_and_si256(known, _mm256_and_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(b0, b1)));
    known = _mm256_and_si256(known, _mm256_and_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(e0, e1)));
    // The packs work within each 128-bit half: the permute puts the pixels
    // back in order.
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packs_epi16(_mm256_packs_epi32(a1, b1), _mm256_packs_epi32(c1, e1)), order);
    const uint32_t bits = uint32_t(_mm256_movemask_epi8(bytes));
    d[x / 8] = kReversed[bits & 0xFF];
    d[x / 8 + 1] = kReversed[(bits >> 8) & 0xFF];
    d[x / 8 + 2] = kReversed[(bits >> 16) & 0xFF];
    d[x / 8 + 3] = kReversed[bits >> 24];
  }
  if (_mm256_movemask_epi8(known) != -1) return false;
  return packRowPortable(src, x, w, first, second, d);
}

// The same sixteen pixels a step.
bool packRowSse2(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* d) {
  size_t x = 0;
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i v0 = _mm_set1_epi32(int(first)), v1 = _mm_set1_epi32(int(second));
  __m128i known = _mm_set1_epi32(-1);
  for (; x + 16 <= w; x += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(src + x);
    const __m128i a = _mm_and_si128(_mm_loadu_si128(p), mask);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(p + 1), mask);
    const __m128i c = _mm_and_si128(_mm_loadu_si128(p + 2), mask);
    const __m128i e = _mm_and_si128(_mm_loadu_si128(p + 3), mask);
    const __m128i a0 = _mm_cmpeq_epi32(a, v0), b0 = _mm_cmpeq_epi32(b, v0);
    const __m128i c0 = _mm_cmpeq_epi32(c, v0), e0 = _mm_cmpeq_epi32(e, v0);
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a0, b0), _mm_and_si128(c0, e0))) == 0xFFFF) {
      d[x / 8] = d[x / 8 + 1] = 0;
      continue;
    }
    const __m128i a1 = _mm_cmpeq_epi32(a, v1), b1 = _mm_cmpeq_epi32(b, v1);
    const __m128i c1 = _mm_cmpeq_epi32(c, v1), e1 = _mm_cmpeq_epi32(e, v1);
    known = _mm_and_si128(known, _mm_and_si128(_mm_or_si128(a0, a1), _mm_or_si128(b0, b1)));
    known = _mm_and_si128(known, _mm_and_si128(_mm_or_si128(c0, c1), _mm_or_si128(e0, e1)));
    const unsigned bits =
        unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a1, b1), _mm_packs_epi32(c1, e1))));
    d[x / 8] = kReversed[bits & 0xFF];
    d[x / 8 + 1] = kReversed[bits >> 8];
  }
  if (_mm_movemask_epi8(known) != 0xFFFF) return false;
  return packRowPortable(src, x, w, first, second, d);
}

uint32_t adler32Sse2(const uint8_t* p, size_t n, uint32_t adler) {
  constexpr uint32_t kMod = 65521;
  uint64_t a = adler & 0xFFFF, b = adler >> 16;
  // Sixteen bytes a step: the sums of the bytes, of the sums before each
  // step and of the bytes weighted by their distance from the step's end,
  // added up in lanes that cannot overflow within 5 536 bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i wFirst = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i wLast = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  auto total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return uint64_t(uint32_t(_mm_cvtsi128_si32(v)));
  };
  while (n >= 16) {
    const size_t steps = std::min<size_t>(n, 5536) / 16;
    __m128i s1 = zero, before = zero, s2 = zero;
    for (size_t k = 0; k < steps; ++k, p += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      before = _mm_add_epi32(before, s1);
      s1 = _mm_add_epi32(s1, _mm_sad_epu8(x, zero));
      s2 = _mm_add_epi32(s2, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x, zero), wFirst),
                                           _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), wLast)));
    }
    n -= steps * 16;
    b = (b + 16 * steps * a + 16 * total(before) + total(s2)) % kMod;
    a = (a + total(s1)) % kMod;
  }
  return adler32Portable(p, n, uint32_t(b << 16 | a));
}

size_t sameBytesSse2(const uint8_t* a, const uint8_t* b, size_t most) {
  size_t k = 0;
  for (; k + 16 <= most; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const unsigned differ = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
    if (differ) return k + size_t(__builtin_ctz(differ));
  }
  return k + sameBytesPortable(a + k, b + k, most - k);
}

size_t byteRunSse2(const uint8_t* a, uint8_t c, size_t most) {
  size_t k = 0;
  const __m128i cv = _mm_set1_epi8(char(c));
  for (; k + 16 <= most; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const unsigned differ = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cv))) ^ 0xFFFFu;
    if (differ) return k + size_t(__builtin_ctz(differ));
  }
  return k + byteRunPortable(a + k, c, most - k);
}

}  // namespace w32::pngloop
#endif
