// Symbol blocks (a symbol file read into a memory block) drawn through
// kd_jwkdisp on a small window.
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "kernel/kdvcl1.h"
#include "platform/gdi/gdi.h"
#include "platform/system/memory.h"

namespace {

struct State {
  oxfuzz::QuietHost quiet;
  w32::HWND wnd = w32::CreateWindowHost(oxfuzz::plainProc, 64, 48);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* s = new State;
  s->quiet.reset();
  // The block is exactly as large as the input, so that the sanitizer sees
  // any read past its end.
  w32::HGLOBAL block = w32::GlobalAlloc(w32::GHND, size ? size : 1);
  if (!block) return 0;
  if (size) {
    std::memcpy(w32::GlobalLock(block), data, size);
    w32::GlobalUnlock(block);
  }
  w32::HDC dc = w32::GetDC(s->wnd);
  kd_jwkdisp(s->wnd, dc, block);
  w32::ReleaseDC(s->wnd, dc);
  w32::GlobalFree(block);
  return 0;
}
