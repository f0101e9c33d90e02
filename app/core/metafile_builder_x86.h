// The ends of a line as points of the picture, in SSE2 registers: the vector
// form of the metafile builder's line loop (metafile_builder.cpp rounds the
// ends one by one where there is no such form, and for the lines this form
// leaves to it). tests/app_export/export_lines_vector_test.cpp holds the two
// to the same points.
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#define OX_METAFILE_LINES_X86 1
#include <emmintrin.h>

#include <cstdint>

#include "platform/system/w32types.h"

namespace ox::mflines {

// The ends x1 y1 x2 y2 (four floats at r) as ((x - minx) / h, (maxy - y) / h),
// each rounded half to even, into q[0] and q[1]. False, with q untouched,
// when a quotient is outside the 32-bit range or no number: those the caller
// rounds itself.
inline bool endsSse2(const uint8_t* r, double minx, double maxy, double h, w32::POINT* q) {
  // x - minx and maxy - y at once: (x, -y) + (-minx, maxy), which IEEE
  // arithmetic gives exactly as the two subtractions.
  const __m128d flipY = _mm_set_pd(-0.0, 0.0), origin = _mm_set_pd(maxy, -minx);
  const __m128d hh = _mm_set1_pd(h);
  const __m128d lo = _mm_set1_pd(-2147483648.0), hi = _mm_set1_pd(2147483647.0);
  const __m128d shift = _mm_set1_pd(6755399441055744.0);
  const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(r));  // x1 y1 x2 y2
  const __m128d a = _mm_div_pd(_mm_add_pd(_mm_xor_pd(_mm_cvtps_pd(f), flipY), origin), hh);
  const __m128d b =
      _mm_div_pd(_mm_add_pd(_mm_xor_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), flipY), origin), hh);
  // Inside the 32-bit range adding and taking away 1.5 * 2^52 rounds half to even.
  const __m128d in = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(a, lo), _mm_cmplt_pd(a, hi)),
                                _mm_and_pd(_mm_cmpgt_pd(b, lo), _mm_cmplt_pd(b, hi)));
  if (_mm_movemask_pd(in) != 3) return false;
  const __m128i ai = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(a, shift), shift));
  const __m128i bi = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(b, shift), shift));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_unpacklo_epi64(ai, bi));
  return true;
}

}  // namespace ox::mflines
#endif
