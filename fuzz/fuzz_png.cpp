// Png pictures read from bytes; the pixel limit keeps a claimed size from
// taking more memory than the fuzzer allows. A picture that reads is written
// again by our encoder and must come back pixel for pixel.
#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  w32::ImageResult r = w32::ReadPng(data, size, uint64_t(1) << 22);
  if (!r.ok()) return 0;
  if (r.surface.pixels.size() != size_t(r.surface.width) * size_t(r.surface.height)) __builtin_trap();
  if (r.surface.pixels.size() > (size_t(1) << 20)) return 0;
  std::vector<uint8_t> again = w32::EncodePng(r.surface);
  w32::ImageResult back = w32::ReadPng(again.data(), again.size(), uint64_t(1) << 22);
  if (!back.ok() || back.surface.pixels != r.surface.pixels) __builtin_trap();
  return 0;
}
