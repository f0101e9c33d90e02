// The SSE2 form of the area selection's search (selection_vector.h).
#include "kernel/interaction/selection_vector.h"

#if defined(OX_SELECT_X86)
#include <emmintrin.h>

namespace kd::selectloop {

int32_t nextInsideSse2(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                       const float* box) {
  // Both ends inside, the four comparisons of each at once (false for NaN).
  const __m128 low = _mm_setr_ps(box[0], box[1], box[0], box[1]);
  const __m128 high = _mm_setr_ps(box[2], box[3], box[2], box[3]);
  for (; i < n; ++i) {
    const LineRec& l = rec[i];
    if (!visible[l.layer]) continue;
    const __m128 e = _mm_loadu_ps(&l.x1);  // x1 y1 x2 y2
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(e, low), _mm_cmple_ps(e, high))) == 15) return i;
  }
  return n;
}

}  // namespace kd::selectloop
#endif
