/*
 * Keeps movable-memory blocks in one process-wide table of malloc'd buffers known by handles.
 * GlobalAlloc fills a slot and returns its handle, GlobalLock and GlobalUnlock count pins, and
 * GlobalFree releases the buffer and queues the handle for reuse. Every lookup goes through find,
 * which turns away handle 0, handles past the table and freed slots.
 */
#include "platform/system/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace w32 {
namespace {

struct Block {
  unsigned char* data = nullptr;
  size_t size = 0;
  UINT locks = 0;
  bool live = false;
};

// Handle h refers to blocks[h - 1]; freed slots are reused.
struct Table {
  std::vector<Block> blocks;
  std::vector<HGLOBAL> freeSlots;
  // Allocations still to refuse, set by SetAllocationFailures.
  int failNext = 0;
  size_t live = 0;
};

Table& table() {
  static Table t;
  return t;
}

Block* find(HGLOBAL h) {
  Table& t = table();
  if (h == 0 || h > t.blocks.size()) return nullptr;
  Block& b = t.blocks[h - 1];
  return b.live ? &b : nullptr;
}

}  // namespace

void AdviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (!p || bytes < 2 * kHuge) return;
  // Rounds the start up and the end down to 2 MiB boundaries: p at 1 MiB with 5 MiB gives begin 2
  // MiB, end 6 MiB, so 4 MiB is advised.
  uintptr_t begin = (uintptr_t(p) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (uintptr_t(p) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  Table& t = table();
  if (t.failNext > 0) {
    --t.failNext;
    return 0;
  }
  // Keep a zero-sized block addressable, as the system's allocator does.
  size_t real = bytes ? bytes : 1;
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, real) : std::malloc(real);
  if (!p) return 0;
  AdviseHugePages(p, real);
  HGLOBAL h;
  if (!t.freeSlots.empty()) {
    h = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    t.blocks.push_back({});
    h = HGLOBAL(t.blocks.size());
  }
  // The size kept is the one asked for, so a zero-byte block reports 0 though one byte is
  // allocated.
  t.blocks[h - 1] = Block{static_cast<unsigned char*>(p), bytes, 0, true};
  ++t.live;
  return h;
}

void* GlobalLock(HGLOBAL h) {
  Block* b = find(h);
  if (!b) return nullptr;
  ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = find(h);
  if (!b || b->locks == 0) return FALSE;
  --b->locks;
  // Unlocking a block that is not locked returns FALSE and leaves the count at 0.
  return b->locks ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block* b = find(h);
  // A freed or unknown handle comes back unchanged, and a second free never queues it twice.
  if (!b) return h;
  std::free(b->data);
  *b = Block{};
  Table& t = table();
  t.freeSlots.push_back(h);
  --t.live;
  return 0;
}

size_t GlobalSize(HGLOBAL h) {
  Block* b = find(h);
  return b ? b->size : 0;
}

UINT GlobalLockCount(HGLOBAL h) {
  Block* b = find(h);
  return b ? b->locks : 0;
}

size_t GlobalCompact(DWORD) { return size_t(1) << 30; }

void SetAllocationFailures(int n) { table().failNext = n < 0 ? 0 : n; }

size_t GlobalBlockCount() { return table().live; }

}  // namespace w32
