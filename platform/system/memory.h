// Movable global memory blocks, as the kernel's design uses them: a block is
// known by a 32-bit handle, pinned with GlobalLock (nesting) and released with
// GlobalUnlock. Blocks never actually move here; the lock count is kept so that
// misuse shows up in tests.
#pragma once
#include <cstddef>

#include "platform/system/w32types.h"

namespace w32 {

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);   // TRUE while the block is still locked
HGLOBAL GlobalFree(HGLOBAL h);  // 0 on success, the handle on failure
size_t GlobalSize(HGLOBAL h);
UINT GlobalLockCount(HGLOBAL h);
size_t GlobalCompact(DWORD minFree);

// Asks the system to back the whole 2 MiB stretches of a large block with
// huge pages: a block of tens of megabytes is then mapped in a few faults
// instead of thousands. Blocks under 4 MiB are left alone. Contents and
// addresses do not change; only how the memory is mapped.
void AdviseHugePages(void* p, size_t bytes);

// Test switch: the next n allocations fail (0 turns it off).
void SetAllocationFailures(int n);
// Number of blocks currently allocated (leak checks in tests).
size_t GlobalBlockCount();

}  // namespace w32
