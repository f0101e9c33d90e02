// The SSE2 form of linePixels (line_pixels.h): both ends at once, in the same
// double operations as PixelMap and the same truncation as pixelInt (no
// number and below -1e9 give -1e9). Included by line_pixels.h after the
// portable form.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>

namespace kd {

inline LinePixels linePixelsSse2(const LineRec& line, const PixelMap& m) {
  const __m128 ends = _mm_loadu_ps(&line.x1);  // x1 y1 x2 y2
  const __m128d scale = _mm_set1_pd(m.scale), origin = _mm_set_pd(m.oy, m.ox);
  const __m128d top = _mm_set_pd(m.h, 0.0);
  __m128d a = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(ends), scale), origin);
  __m128d b = _mm_sub_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(ends, ends)), scale), origin);
  a = _mm_move_sd(_mm_sub_pd(top, a), a);  // x, h - y
  b = _mm_move_sd(_mm_sub_pd(top, b), b);
  const __m128 px = _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));  // pixels as floats
  const __m128d d = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(px, px)), _mm_cvtps_pd(px));
  const __m128d dd = _mm_mul_pd(d, d);
  LinePixels out;
  out.dot = _mm_cvtsd_f64(_mm_add_sd(dd, _mm_unpackhi_pd(dd, dd))) <= 1.44;
  // max takes its second operand for no number: -1e9.
  const __m128 clamped = _mm_min_ps(_mm_max_ps(px, _mm_set1_ps(-1e9f)), _mm_set1_ps(1e9f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&out.x1), _mm_cvttps_epi32(clamped));
  return out;
}

}  // namespace kd
#endif
