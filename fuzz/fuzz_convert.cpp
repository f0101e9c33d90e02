// The whole conversion path on one drawing, as ox-convert and the application
// run it: open through the kernel control, select everything, build the
// picture, save it as EMF and WMF, read both back and play them onto a small
// surface, and export the drawing as DXF. Each input has a time budget
// (OX_FUZZ_BUDGET seconds, 10 by default): an input that takes longer is
// reported as a failure, since a small file must not cost minutes.
//
// As ox-convert does, the window is a small one (the selection works in
// drawing units and the picture is recorded on its own canvas) and the DXF
// template is given to the kernel directly. The files go to /dev/shm where
// there is one, and saves skip flushing to the disk: thousands of throwaway
// files are written a minute.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/core/metafile_builder.h"
#include "app/core/kdFrame.h"
#include "app/core/kernel_imports.h"
#include "app/core/settings_store.h"
#include "fuzz/fuzz_common.h"
#include "kernel/kdvcl1.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile.h"
#include "platform/system/file.h"

namespace {

// The kernel linked into this program, as the control's import table.
std::shared_ptr<const KernelApi> staticKernel() {
  return KernelApi::FromResolver(
      [](const char* name) -> void* {
#define KD_FUZZ_RESOLVE(n) \
  if (std::strcmp(name, #n) == 0) return reinterpret_cast<void*>(&n);
        KD_IMPORTED_FUNCTIONS(KD_FUZZ_RESOLVE)
#undef KD_FUZZ_RESOLVE
        return nullptr;
      },
      "the fuzzer");
}

struct State {
  oxfuzz::QuietHost quiet;
  oxfuzz::MemoryFile file;
  std::shared_ptr<const KernelApi> api = staticKernel();
  ox::TConvertSettings settings = ox::DefaultSettings("/nonexistent/");
  std::string dir;
  double budget = 10;
  State() {
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/oxfuzz-conv-XXXXXX"
                                                                 : "/tmp/oxfuzz-conv-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    if (const char* b = std::getenv("OX_FUZZ_BUDGET")) budget = std::atof(b);
    // Settings and registry of our own, not the user's.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    w32::SkipDiskFlushes();
  }
};

// Selects every entity, texts included.
void selectAll(KDHANDLE k, w32::HWND wnd) {
  kdvcl_selectExec(k, wnd);
  kdvcl_SetSelectArea(k, -3.0e38f, -3.0e38f, 3.0e38f, 3.0e38f);
  kdvcl_ResetSelect(k);
  kdvcl_AriaSelect(k, 1, 1);
}

void playBack(const std::string& path) {
  w32::Metafile mf;
  try {
    mf.LoadFromFile(path);
  } catch (const std::exception&) {
    std::abort();  // what we wrote must read again
  }
  w32::Surface s(64, 48, 0xFFFFFF);
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  w32::PlayEnhMetaFile(dc, mf, w32::RECT{0, 0, 64, 48});
  w32::DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* s = new State;
  const auto start = std::chrono::steady_clock::now();
  s->quiet.reset();
  s->file.set(data, size);
  {
    TkdFrame frame(s->api);
    frame.Resize(16, 16);
    frame.CreateHandle();
    frame.SetJWCFileName(s->file.path());
    frame.OpenJWC();
    KDHANDLE k = frame.KernelHandle();
    selectAll(k, frame.Handle());
    ox::TTextStyles styles{};
    for (int i = 1; i <= 10; ++i) frame.GetTextStyle(i, styles[size_t(i)]);
    int32_t scale = int32_t(frame.NowScale());
    w32::Metafile mf;
    ox::TBuildInfo info = ox::BuildMetafile(frame, styles, s->settings, scale, 100, mf);
    if (info.Built()) {
      for (bool enhanced : {true, false}) {
        std::string path = s->dir + (enhanced ? "/out.emf" : "/out.wmf");
        mf.SetEnhanced(enhanced);
        try {
          mf.SaveToFile(path);
        } catch (const std::exception&) {
          std::abort();  // a built picture always saves
        }
        playBack(path);
      }
    }
    if (kdvcl_SetDXFTemplateFolder(k, OX_DXF_TEMPLATE_DIR) != 1) std::abort();
    frame.ExportDXFTo(s->dir + "/out.dxf");
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (took > s->budget) {
    std::fprintf(stderr, "fuzz_convert: %.1f s for one input of %zu bytes (budget %.0f s)\n", took,
                 size, s->budget);
    std::abort();
  }
  return 0;
}
