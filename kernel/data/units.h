// The conversion of drawing units to millimetres for runs of values, in
// registers where the processor has SSE2: what the exchange records and the
// selected entities' copies are made with.
#pragma once
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/data/instance.h"

namespace kd {

// toMM for a run of values: the current scale refreshed once, then the same
// arithmetic for every value.
class MMConverter {
 public:
  explicit MMConverter(Instance& in);
  float operator()(float v) const {
    if (zero_) return 0.0f;
    double r = double(v) * q_ * s_;
    return std::isfinite(r) ? float(r) : 0.0f;
  }
  // Four values at once, each exactly as operator() gives it.
  void four(const float* v, float* out) const {
#if defined(__SSE2__)
    _mm_storeu_ps(out, Four(*this)(_mm_loadu_ps(v)));
#else
    for (int i = 0; i < 4; ++i) out[i] = (*this)(v[i]);
#endif
  }
#if defined(__SSE2__)
  // The same in registers, for a loop to keep: Four f(mm); out = f(in).
  class Four {
   public:
    explicit Four(const MMConverter& c)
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
#endif

 private:
  double q_ = 0, s_ = 0;
  bool zero_ = true;
};

}  // namespace kd
