// The line loops of the exchange copies: each in its portable form
// (streams.cpp) and, on x86-64, an SSE2 form of its own (streams_x86.cpp)
// that gives the same bytes; tests/kernel_interaction/streams_vector_test.cpp
// holds each pair to it. streams.cpp calls the SSE2 form where there is one.
#pragma once
#include <cstdint>

#include "kernel/data/instance.h"
#include "kernel/data/units.h"

namespace kd::streamloop {

// --- portable forms -----------------------------------------------------------

// Copies lines from rec[*i] on (to n) as exchange records (LineX) into dst,
// at most max of them: every line, or with `selectedOn` only the selected
// ones on the layers it marks. *i moves past the last line looked at; gives
// the number copied.
int32_t copyLinesPortable(const LineRec* rec, int32_t* i, int32_t n, int32_t max,
                          const uint8_t* selectedOn, const MMConverter& mm, uint8_t* dst);
// The box of the ends of the selected lines on the layers `visible` marks,
// from rec[i] on (to n), converted by mm: box = min x, min y, max x, max y.
// Gives the number of lines; the box is left as it was when there are none.
int32_t lineBoxPortable(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                        const MMConverter& mm, float* box);

// --- vector forms, x86-64 -------------------------------------------------------

#if defined(__x86_64__) && defined(__GNUC__)
#define OX_STREAMS_X86 1
int32_t copyLinesSse2(const LineRec* rec, int32_t* i, int32_t n, int32_t max,
                      const uint8_t* selectedOn, const MMConverter& mm, uint8_t* dst);
int32_t lineBoxSse2(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                    const MMConverter& mm, float* box);
#endif

}  // namespace kd::streamloop
