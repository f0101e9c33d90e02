// Drawing files through the kernel's reader. A drawing that was read is
// written back and read again (fuzz_jwc), or drawn on a small window
// (fuzz_jwc_draw and, from JWW seeds, fuzz_jww_draw, built from this file
// with OX_FUZZ_DRAW).
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_common.h"
#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"

namespace {

struct State {
  oxfuzz::QuietHost quiet;
  oxfuzz::MemoryFile file;
  w32::HWND wnd = w32::CreateWindowHost(oxfuzz::plainProc, 64, 48);
  std::string savePath;
  State() {
    // Memory-backed when there is one: every save syncs its file.
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/oxfuzz-jwc-XXXXXX"
                                                                 : "/tmp/oxfuzz-jwc-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    savePath = tmpl + "/out.jwc";
  }
};

State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State& s = state();
  s.quiet.reset();
  s.file.set(data, size);
  KDHANDLE k = kdvcl_Create(s.wnd, 100, 100, 100, 100);
  kdvcl_InitLine(k);
  kdvcl_initlayer(k);
  int32_t result;
  {
    kd::Locked in(k);
    result = kd_open(s.wnd, &in->hdr, in->headerImage, in->intScales, in->floatScales,
                     &in->layers, &in->names, s.file.path().c_str());
  }
  if (result != 0 && result != 90 && result != 95 && result != 97 && result != 99) std::abort();
  if (result == 0) {
#ifdef OX_FUZZ_DRAW
    kdvcl_dispadj_d(k, s.wnd);
    kdvcl_disp_d(k, s.wnd);
#else
    int32_t saved;
    {
      kd::Locked in(k);
      saved = kd_save(s.wnd, &in->hdr, in->headerImage, in->intScales, in->floatScales,
                      &in->layers, &in->names, s.savePath.c_str());
    }
    if (saved == 0) {
      // What the writer made must read again.
      KDHANDLE k2 = kdvcl_Create(s.wnd, 100, 100, 100, 100);
      int32_t again;
      {
        kd::Locked in(k2);
        again = kd_open(s.wnd, &in->hdr, in->headerImage, in->intScales, in->floatScales,
                        &in->layers, &in->names, s.savePath.c_str());
      }
      kdvcl_free(k2, 0);
      if (again != 0) std::abort();
    }
#endif
  }
  kdvcl_free(k, 0);
  return 0;
}
