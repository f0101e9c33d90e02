// Pixel buffers: large ones mapped in huge pages, the last one kept.
#include "platform/gdi/surface.h"
#include "platform/gdi/surface_vector.h"

#include "platform/system/memory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace w32 {

namespace {

#if defined(__linux__)
constexpr size_t kHuge = size_t(2) << 20;
// Below this a buffer comes from the heap: it would not fill a huge page.
constexpr size_t kMapped = 2 * kHuge;
// A freed buffer up to this size is kept for the next picture.
constexpr size_t kKept = size_t(32) << 20;

// The last large buffer freed, kept for the next picture. A live buffer's
// mapping is always its size rounded up to whole huge pages: a kept buffer
// given out for a smaller picture is cut to that size first.
struct Kept {
  std::mutex lock;
  void* block = nullptr;
  size_t size = 0;
};

Kept& kept() {
  static Kept* k = new Kept;  // outlives every static surface
  return *k;
}

size_t roundUp(size_t n) { return (n + kHuge - 1) & ~(kHuge - 1); }

// size bytes (a multiple of kHuge) on a kHuge boundary, or null.
void* mapAligned(size_t size) {
  void* raw = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  uintptr_t end = start + size + kHuge;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  AdviseHugePages(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

void fill::pixelsPortable(Pixel* p, size_t n, Pixel v) { std::fill(p, p + n, v); }

void FillPixelsLong(Pixel* p, size_t n, Pixel v) {
#if defined(OX_FILL_X86)
  if (fill::hasAvx2()) return fill::pixelsAvx2(p, n, v);
#endif
  fill::pixelsPortable(p, n, v);
}

void* AllocatePixels(size_t bytes) {
#if defined(__linux__)
  if (bytes >= kMapped) {
    const size_t size = roundUp(bytes);
    void* p = nullptr;
    size_t got = 0;
    {
      Kept& k = kept();
      std::lock_guard<std::mutex> g(k.lock);
      if (k.block && k.size >= size && k.size <= 2 * size) {
        p = k.block, got = k.size;
        k.block = nullptr, k.size = 0;
      }
    }
    if (p && got > size) ::munmap(static_cast<char*>(p) + size, got - size);
    if (!p) p = mapAligned(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
#endif
  return ::operator new(bytes);
}

void FreePixels(void* p, size_t bytes) noexcept {
  if (!p) return;
#if defined(__linux__)
  if (bytes >= kMapped) {
    const size_t size = roundUp(bytes);
    void* drop = p;
    size_t dropSize = size;
    if (size <= kKept) {
      Kept& k = kept();
      std::lock_guard<std::mutex> g(k.lock);
      drop = k.block, dropSize = k.size;
      k.block = p, k.size = size;
    }
    if (drop) ::munmap(drop, dropSize);
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace w32
