// Pixel buffers: large ones mapped in huge pages, the last one kept.
#include "platform/gdi/surface.h"

#include "platform/system/memory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace w32 {

namespace {

#if defined(__linux__)
constexpr size_t kHuge = size_t(2) << 20;
// Below this a buffer comes from the heap: it would not fill a huge page.
constexpr size_t kMapped = 2 * kHuge;
// A freed buffer up to this size is kept for the next picture.
constexpr size_t kKept = size_t(32) << 20;

struct Mapped {
  std::mutex lock;
  std::unordered_map<void*, size_t> sizes;  // live buffers: their mapped size
  void* kept = nullptr;
  size_t keptSize = 0;
};

Mapped& mapped() {
  static Mapped* m = new Mapped;  // outlives every static surface
  return *m;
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

#if defined(__x86_64__) && defined(__GNUC__)
// Stores of 32 bytes fill a large picture three to four times as fast as
// the 16 of the code every x86-64 runs.
__attribute__((target("avx2"))) static void fillAvx2(Pixel* p, size_t n, Pixel v) {
  const __m256i x = _mm256_set1_epi32(int(v));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), x);
  for (; i < n; ++i) p[i] = v;
}
#endif

void FillPixelsLong(Pixel* p, size_t n, Pixel v) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return fillAvx2(p, n, v);
#endif
  std::fill(p, p + n, v);
}

void* AllocatePixels(size_t bytes) {
#if defined(__linux__)
  if (bytes >= kMapped) {
    const size_t size = roundUp(bytes);
    Mapped& m = mapped();
    void* p = nullptr;
    size_t got = 0;
    {
      std::lock_guard<std::mutex> g(m.lock);
      if (m.kept && m.keptSize >= size && m.keptSize <= 2 * size) {
        p = m.kept, got = m.keptSize;
        m.kept = nullptr, m.keptSize = 0;
      }
    }
    if (!p) {
      p = mapAligned(size);
      got = size;
    }
    if (!p) throw std::bad_alloc();
    try {
      std::lock_guard<std::mutex> g(m.lock);
      m.sizes[p] = got;
    } catch (...) {
      ::munmap(p, got);
      throw;
    }
    return p;
  }
#endif
  return ::operator new(bytes);
}

void FreePixels(void* p, size_t bytes) noexcept {
  if (!p) return;
#if defined(__linux__)
  if (bytes >= kMapped) {
    Mapped& m = mapped();
    void* drop = nullptr;
    size_t dropSize = 0;
    {
      std::lock_guard<std::mutex> g(m.lock);
      auto it = m.sizes.find(p);
      if (it == m.sizes.end()) return;  // never ours
      const size_t size = it->second;
      m.sizes.erase(it);
      if (size <= kKept) {
        drop = m.kept, dropSize = m.keptSize;
        m.kept = p, m.keptSize = size;
      } else {
        drop = p, dropSize = size;
      }
    }
    if (drop) ::munmap(drop, dropSize);
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace w32
