// The one DIB decoder (platform/image/dib.h) through both of its callers: the
// bytes as a BMP file, and what follows the file header as a BITMAPINFO with
// its bits, split where the file header says the pixels start, and as a packed
// DIB. The pixel limit keeps a claimed size from taking more memory than the
// fuzzer allows; the raster back end's own limit is the default one.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace {

void checkSurface(const w32::Surface& s) {
  if (s.pixels.size() != size_t(s.width) * size_t(s.height)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  w32::ImageResult r = w32::ReadBmp(data, size, uint64_t(1) << 22);
  if (r.ok()) checkSurface(r.surface);
  if (size < 14 + 40) return 0;
  const uint8_t* info = data + 14;
  const size_t rest = size - 14;
  const uint32_t offBits = uint32_t(data[10]) | uint32_t(data[11]) << 8 | uint32_t(data[12]) << 16 |
                           uint32_t(data[13]) << 24;
  const size_t infoSize = std::clamp<size_t>(offBits >= 14 ? offBits - 14 : 0, 40, rest);
  // Claimed sizes beyond what the fuzzer allows are left to the BMP path.
  const int64_t w = int32_t(uint32_t(info[4]) | uint32_t(info[5]) << 8 | uint32_t(info[6]) << 16 |
                            uint32_t(info[7]) << 24);
  const int64_t h = int32_t(uint32_t(info[8]) | uint32_t(info[9]) << 8 | uint32_t(info[10]) << 16 |
                            uint32_t(info[11]) << 24);
  if (w * (h < 0 ? -h : h) > (int64_t(1) << 22)) return 0;
  w32::Surface s;
  if (w32::DecodeDib(reinterpret_cast<const w32::BITMAPINFO*>(info), infoSize, info + infoSize, rest - infoSize, s))
    checkSurface(s);
  w32::Surface packed;
  if (w32::DecodePackedDib(info, rest, packed)) checkSurface(packed);
  return 0;
}
