// Filling pixels: the portable form (surface.cpp) and, on x86-64, an AVX2
// form of its own (surface_x86.cpp) that gives the same pixels;
// tests/platform_gdi/surface_memory_test.cpp holds the two to it.
#pragma once
#include <cstddef>

#include "platform/gdi/surface.h"

namespace w32::fill {

void pixelsPortable(Pixel* p, size_t n, Pixel v);

#if defined(__x86_64__) && defined(__GNUC__)
#define OX_FILL_X86 1
// Stores of 32 bytes; only where the processor has AVX2 (hasAvx2()).
void pixelsAvx2(Pixel* p, size_t n, Pixel v);
bool hasAvx2();
#endif

}  // namespace w32::fill
