// MMConverter (units.h) in SSE2 registers, for the x86-64 loops that convert
// runs of line ends (kernel/interaction/*_x86.cpp): four values at once, each
// exactly as MMConverter::operator() gives it. tests/kernel_data/units_vector_test.cpp
// holds the two to it.
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#define OX_UNITS_X86 1
#include <emmintrin.h>

#include <cmath>

#include "kernel/data/units.h"

namespace kd {

// Made once before a loop: MMConverterSse2 f(mm); out = f(in).
class MMConverterSse2 {
 public:
  explicit MMConverterSse2(const MMConverter& c)
      : q_(_mm_set1_pd(c.q_)), s_(_mm_set1_pd(c.s_)),
        keep_(c.zero_ ? _mm_setzero_ps() : _mm_castsi128_ps(_mm_set1_epi32(-1))) {}
  __m128 operator()(__m128 in) const {
    const __m128d inf = _mm_set1_pd(HUGE_VAL), sign = _mm_set1_pd(-0.0);
    __m128d lo = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(in), q_), s_);
    __m128d hi = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(in, in)), q_), s_);
    // Finite: the magnitude below infinity (false for NaN too); else 0.
    lo = _mm_and_pd(lo, _mm_cmplt_pd(_mm_andnot_pd(sign, lo), inf));
    hi = _mm_and_pd(hi, _mm_cmplt_pd(_mm_andnot_pd(sign, hi), inf));
    return _mm_and_ps(keep_, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
  }

 private:
  __m128d q_, s_;
  __m128 keep_;  // all bits, or none for a paper without width (every value 0)
};

}  // namespace kd
#endif
