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

// n pixels of colour v from p on, with the widest stores the processor has.
void FillPixelsLong(Pixel* p, size_t n, Pixel v);
inline void FillPixels(Pixel* p, size_t n, Pixel v) {
  if (n < 64) {
    for (size_t i = 0; i < n; ++i) p[i] = v;
    return;
  }
  FillPixelsLong(p, n, v);
}

// Pixels a buffer grows by are left unset (default-initialised, not zeroed):
// whoever grows a buffer fills it, as Surface does, so a picture is written
// once, not cleared first and then filled.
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
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
  }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

using PixelBuffer = std::vector<Pixel, PixelAllocator<Pixel>>;

struct Surface {
  int width = 0;
  int height = 0;
  PixelBuffer pixels;

  Surface() = default;
  Surface(int w, int h, Pixel fill = 0x00FFFFFF)
      : width(w < 0 ? 0 : w), height(h < 0 ? 0 : h), pixels(size_t(width) * size_t(height)) {
    FillPixels(pixels.data(), pixels.size(), fill);
  }

  void resize(int w, int h, Pixel fill = 0x00FFFFFF) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.resize(size_t(width) * size_t(height));
    FillPixels(pixels.data(), pixels.size(), fill);
  }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Pixel at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  Pixel& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  Pixel* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const Pixel* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

}  // namespace w32
