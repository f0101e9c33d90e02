// The pixel walk of one-pixel lines on a surface, inline for the loops that
// draw many lines (LineTo, DrawLineSegments).
#pragma once
#include <algorithm>
#include <cstddef>

#include "platform/gdi/gdi_internal.h"

// The address sanitizer cannot see stores made by inline assembly: its
// builds take the plain loop, whose every store it checks.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_RASTER_ASM_STEP 0
#endif
#endif
#ifndef OX_RASTER_ASM_STEP
#define OX_RASTER_ASM_STEP 1
#endif
#else
#define OX_RASTER_ASM_STEP 0
#endif

namespace w32::gdi {

// n > 0 pixels from p, a step of maj each and of mn more whenever e, which
// runs below zero and grows by inc a pixel, reaches zero (then it loses lim).
inline void walkPixels(Pixel* p, int n, ptrdiff_t maj, ptrdiff_t mn, long long e, long long inc,
                       long long lim, const Paint& paint) {
  if (inc == 0) {  // horizontal or vertical
    if (maj == 1 || maj == -1) {
      Pixel* first = maj > 0 ? p : p - (n - 1);
      if (paint.a == 0) std::fill_n(first, n, paint.x);
      else
        for (int i = 0; i < n; ++i) first[i] = (first[i] & paint.a) ^ paint.x;
    } else if (paint.a == 0) {
      for (; n > 0; --n, p += maj) *p = paint.x;
    } else {
      for (; n > 0; --n, p += maj) *p = (*p & paint.a) ^ paint.x;
    }
    return;
  }
  // The step along the minor axis is taken without a branch: on lines at any
  // angle it is too irregular for the branch predictor (and compilers turn a
  // plain select back into a branch).
  if (paint.a == 0) {
    const Pixel c = paint.x;
#if OX_RASTER_ASM_STEP
    const ptrdiff_t both = maj + mn;
    Pixel* q;
    long long f;
    asm volatile(
        "1:\n\t"
        "movl %[c], (%[p])\n\t"
        "addq %[inc], %[e]\n\t"
        "leaq (%[p],%[both],4), %[q]\n\t"
        "leaq (%[p],%[maj],4), %[p]\n\t"
        "leaq (%[e],%[nlim]), %[f]\n\t"
        "cmovnsq %[q], %[p]\n\t"
        "cmovnsq %[f], %[e]\n\t"
        "decl %[n]\n\t"
        "jnz 1b\n\t"
        : [p] "+r"(p), [e] "+r"(e), [n] "+r"(n), [q] "=&r"(q), [f] "=&r"(f)
        : [c] "r"(c), [inc] "r"(inc), [both] "r"(both), [maj] "r"(maj), [nlim] "r"(-lim)
        : "cc", "memory");
#else
    do {
      *p = c;
      e += inc;
      const ptrdiff_t step = ~ptrdiff_t(e >> 63);  // all ones when the minor axis steps
      p += maj + (mn & step);
      e -= lim & step;
    } while (--n);
#endif
  } else {
    const Pixel a = paint.a, x = paint.x;
    do {
      *p = (*p & a) ^ x;
      e += inc;
      const ptrdiff_t step = ~ptrdiff_t(e >> 63);
      p += maj + (mn & step);
      e -= lim & step;
    } while (--n);
  }
}

// A line from (x0, y0) to (x1, y1), its last pixel left out, when both ends
// lie inside clip (which lies inside the surface); false, with nothing drawn,
// when they do not.
inline bool lineInside(Surface& s, const RECT& clip, int x0, int y0, int x1, int y1,
                       const Paint& paint) {
  if (!(x0 >= clip.left && x0 < clip.right && y0 >= clip.top && y0 < clip.bottom &&
        x1 >= clip.left && x1 < clip.right && y1 >= clip.top && y1 < clip.bottom))
    return false;
  const int dx = x1 - x0, dy = y1 - y0;
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const ptrdiff_t stride = s.width;
  Pixel* p = s.pixels.data() + ptrdiff_t(y0) * stride + x0;
  const ptrdiff_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -stride : stride;
  if (adx >= ady) {
    if (adx) walkPixels(p, adx, sx, sy, -(long long)adx, 2LL * ady, 2LL * adx, paint);
  } else {
    walkPixels(p, ady, sy, sx, -(long long)ady, 2LL * adx, 2LL * ady, paint);
  }
  return true;
}

}  // namespace w32::gdi
