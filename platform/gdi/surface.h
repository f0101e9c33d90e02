// A pixel surface: 32-bit pixels, row-major, top row first.
//
// A pixel is stored as 0x00RRGGBB (the byte order of a 32-bit DIB: B, G, R, X
// in memory), so rows can go to BMP, PNG or Cairo without swapping. COLORREF
// values (0x00BBGGRR) convert with toPixel / toColorRef.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/system/w32types.h"

namespace w32 {

using Pixel = uint32_t;

constexpr Pixel toPixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF toColorRef(Pixel p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;

  Surface() = default;
  Surface(int w, int h, Pixel fill = 0x00FFFFFF)
      : width(w < 0 ? 0 : w), height(h < 0 ? 0 : h),
        pixels(size_t(width) * size_t(height), fill) {}

  void resize(int w, int h, Pixel fill = 0x00FFFFFF) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(size_t(width) * size_t(height), fill);
  }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Pixel at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  Pixel& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  Pixel* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const Pixel* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

}  // namespace w32
