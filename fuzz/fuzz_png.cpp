// Png pictures read from bytes; the pixel limit keeps a claimed size from
// taking more memory than the fuzzer allows.
#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  w32::ImageResult r = w32::ReadPng(data, size, uint64_t(1) << 22);
  if (r.ok() && r.surface.pixels.size() != size_t(r.surface.width) * size_t(r.surface.height))
    __builtin_trap();
  return 0;
}
