// The area selection's search through the lines: its portable form
// (selection.cpp) and, on x86-64, an SSE2 form of its own (selection_x86.cpp)
// that finds the same lines; tests/kernel_interaction/selection_vector_test.cpp
// holds the two to it. selection.cpp calls the SSE2 form where there is one.
#pragma once
#include <cstdint>

#include "kernel/data/instance.h"

namespace kd::selectloop {

// The first line from rec[i] on (to n) on a layer `visible` marks with both
// ends inside box (min x, min y, max x, max y, the edges inside; an end
// that is no number is never inside); n when there is none.
int32_t nextInsidePortable(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                           const float* box);

#if defined(__x86_64__) && defined(__GNUC__)
#define OX_SELECT_X86 1
// The four comparisons of each line at once.
int32_t nextInsideSse2(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                       const float* box);
#endif

}  // namespace kd::selectloop
