// The SSE2 forms of the exchange copies' line loops (streams_vector.h): the
// four ends of a line converted at once (units_x86.h), the record written in
// place.
#include "kernel/interaction/streams_vector.h"

#if defined(OX_STREAMS_X86)
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "kernel/data/units_x86.h"
#include "kernel/kdvcl1_records.h"

namespace kd::streamloop {

int32_t copyLinesSse2(const LineRec* rec, int32_t* i, int32_t n, int32_t max,
                      const uint8_t* selectedOn, const MMConverter& mm, uint8_t* dst) {
  const MMConverterSse2 convert(mm);
  int32_t k = *i, copied = 0;
  for (; k < n && copied < max; ++k) {
    const LineRec& r = rec[k];
    if (selectedOn && !((r.flags & 0x02) && selectedOn[r.layer])) continue;
    const __m128 xy = _mm_loadu_ps(&r.x1);  // x1 y1 x2 y2
    _mm_storeu_ps(reinterpret_cast<float*>(dst), convert(xy));
    // The six bytes widened: four at once, then two.
    uint32_t b4;
    std::memcpy(&b4, &r.type, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b4)), z), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), w);
    const int32_t last[2] = {r.flags, r.attr};
    std::memcpy(dst + 32, last, 8);
    dst += sizeof(LineX);
    ++copied;
  }
  *i = k;
  return copied;
}

int32_t lineBoxSse2(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                    const MMConverter& mm, float* box) {
  // Lanes x1 y1 x2 y2: the least and greatest of each, then of the two ends.
  const MMConverterSse2 convert(mm);
  __m128 lo = _mm_set1_ps(HUGE_VALF), hi = _mm_set1_ps(-HUGE_VALF);
  int32_t count = 0;
  for (; i < n; ++i) {
    const LineRec& r = rec[i];
    if (!((r.flags & 0x02) && visible[r.layer])) continue;
    const __m128 m = convert(_mm_loadu_ps(&r.x1));  // x1 y1 x2 y2
    lo = _mm_min_ps(m, lo);
    hi = _mm_max_ps(m, hi);
    ++count;
  }
  if (count == 0) return 0;
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  float l[4], h[4];
  _mm_storeu_ps(l, lo);
  _mm_storeu_ps(h, hi);
  box[0] = l[0], box[1] = l[1], box[2] = h[0], box[3] = h[1];
  return count;
}

}  // namespace kd::streamloop
#endif
