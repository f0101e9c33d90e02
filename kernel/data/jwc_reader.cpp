// Reading JWC drawing files and symbol files.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/data/text_lines.h"
#include "kernel/kdvcl1.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"

using namespace kd;

namespace {

constexpr int32_t kMaxTextBuffer = 64000;

int32_t fail(HWND owner, const char* text, const char* caption, int32_t result) {
  w32::MessageBoxA(owner, text, caption, w32::MB_OK);
  return result;
}

// Reads n records straight into a pool; missing bytes keep the pool's zeros.
void readSection(w32::ReadFile& f, HGLOBAL pool, int64_t bytes) {
  if (bytes <= 0) return;
  void* p = w32::GlobalLock(pool);
  if (!p) {
    w32::MessageBoxA(0, "Error File Struction", "vedivar.dll", w32::MB_OK);
    // Step over the section so that the later ones are read from their place.
    std::vector<char> skip(size_t(bytes < (1 << 20) ? bytes : (1 << 20)));
    while (bytes > 0) {
      size_t want = size_t(bytes < int64_t(skip.size()) ? bytes : int64_t(skip.size()));
      size_t got = f.read(skip.data(), want);
      if (got < want) break;
      bytes -= int64_t(got);
    }
    return;
  }
  f.read(p, size_t(bytes));
  w32::GlobalUnlock(pool);
}

}  // namespace

extern "C" {

KDAPI int32_t kd_open(KDHWND owner, void* header, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* names, const char* fileName) {
  if (!header || !headerImage || !intScales || !floatScales || !layerBlock || !names) return 90;
  DrawingHeader& d = *static_cast<DrawingHeader*>(header);
  w32::ReadFile f(fileName ? fileName : "");
  if (!fileName || !f.ok()) return fail(owner, fileName ? fileName : "", "Open Error", 90);

  uint8_t head[kHeaderImageSize];
  if (f.read(head, sizeof head) < sizeof head) return fail(owner, "P2", "Open Error", 95);
  if (std::memcmp(head, "jw_cad(c)data", 13) != 0)
    return fail(owner, "Illegal File", "Open Error", 99);

  if (head[22] == 'f') {
    d.floatScales = 1;
    if (f.read(floatScales, 64) < 64) return fail(owner, "P2", "Open Error2f", 95);
  } else {
    d.floatScales = 0;
    if (f.read(intScales, 32) < 32) return fail(owner, "P2", "Open Error2n", 95);
  }
  if (f.read(layerBlock, kLayerBlockSize) < size_t(kLayerBlockSize))
    return fail(owner, "P2", "Open Error3", 95);

  std::memcpy(d.memo1, head + 40, 32);
  d.memo1[32] = 0;
  std::memcpy(d.memo2, head + 72, 32);
  d.memo2[32] = 0;
  OwariClear(d.memo1);
  OwariClear(d.memo2);

  auto line = [&](int offset) {
    static thread_local char buf[200];
    std::memcpy(buf, head + offset, 199);
    buf[199] = 0;
    return buf;
  };
  std::string c1, c2;
  parseLineC(d, line(600), c1, c2);
  int64_t size = linearAddress(c2) - linearAddress(c1);
  // An end below the start is refused like an oversized buffer, leaving the
  // buffer bookkeeping as it was.
  if (size < 0) return 97;
  d.textNext = d.textUsed = int32_t(size > INT32_MAX ? INT32_MAX : size);
  if (size > kMaxTextBuffer) return 97;

  parseLineB(d, line(400));

  // Line A carries the counts. A negative count, or one whose records could
  // not fit in the whole file, is a damaged file: refuse it before the pools
  // are touched, so that no size comes from the file unchecked.
  DrawingHeader a = d;
  parseLineA(a, line(200));
  int64_t fileSize = f.size();
  auto bad = [&](int32_t count, int recSize) {
    return count < 0 || int64_t(count) * recSize > fileSize;
  };
  if (bad(a.lineCount, kLineRecSize) || bad(a.circleCount, kCircleRecSize) ||
      bad(a.textCount, kTextRecSize) || bad(a.pointCount, kPointRecSize))
    return fail(owner, "Illegal File", "Open Error", 99);
  d = a;

  kd_MemFree(&d);
  kd_MemAlloc(&d);
  // A pool that could not be allocated keeps no entities.
  if (!d.linePool) d.lineCount = 0;
  if (!d.circlePool) d.circleCount = 0;
  if (!d.textPool) d.textCount = 0;
  if (!d.pointPool) d.pointCount = 0;

  readSection(f, d.linePool, int64_t(a.lineCount) * kLineRecSize);
  readSection(f, d.circlePool, int64_t(a.circleCount) * kCircleRecSize);
  readSection(f, d.textPool, int64_t(a.textCount) * kTextRecSize);
  readSection(f, d.textBuffer, d.textUsed);

  if (d.textCount > 0) {
    if (TextRec* t = static_cast<TextRec*>(w32::GlobalLock(d.textPool))) {
      int32_t base = t[0].pos;
      for (int32_t i = 0; i < d.textCount; ++i)
        t[i].pos = int32_t(int64_t(t[i].pos) - base);  // wraps like the 32-bit field
      w32::GlobalUnlock(d.textPool);
    }
  }

  readSection(f, d.pointPool, int64_t(a.pointCount) * kPointRecSize);
  f.read(names, kNamesSize);
  std::memcpy(headerImage, head, kHeaderImageSize);
  return 0;
}

KDAPI int32_t kdvcl_open(KDHANDLE h, KDHWND owner, const char* fileName) {
  Locked in(h);
  if (!in) return 0;
  kd_open(owner, &in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
          &in->names, fileName);
  return 0;
}

KDAPI KDHGLOBAL kd_jwkRead(const char* fileName) {
  if (!fileName) return 0;
  w32::ReadFile f(fileName);
  if (!f.ok()) return 0;
  int64_t size = f.size();
  if (size < 0 || size > (int64_t(1) << 30)) return 0;
  w32::HGLOBAL block = w32::GlobalAlloc(w32::GHND, size_t(size));
  if (!block) return 0;
  void* p = w32::GlobalLock(block);
  f.read(p, size_t(size));
  w32::GlobalUnlock(block);
  return block;
}

}  // extern "C"
