// A pixel surface: 32-bit pixels, row-major, top row first.
//
// A pixel is stored as 0x00RRGGBB (the byte order of a 32-bit DIB: B, G, R, X
// in memory), so rows can go to BMP, PNG or Cairo without swapping. COLORREF
// values (0x00BBGGRR) convert with toPixel / toColorRef.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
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

// Memory for pixel buffers. A buffer of a few megabytes and more is mapped on
// its own in 2 MiB pages where the system has them: filling it then costs a
// handful of page faults instead of one for every 4 KiB (a picture of
// 1500 x 1000 pixels touches 1 500 pages otherwise, which on a virtual
// machine takes longer than drawing it). The last such buffer freed is kept
// for the next one of at most its size, so pictures made one after another
// reuse memory already in place; smaller buffers come from the heap.
void* AllocatePixels(size_t bytes);
void FreePixels(void* p, size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePixels(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

using PixelBuffer = std::vector<Pixel, PixelAllocator<Pixel>>;

struct Surface {
  int width = 0;
  int height = 0;
  PixelBuffer pixels;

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
